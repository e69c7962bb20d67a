#include "ApplicationUpdater.h"
#include "CrashReportDialog.h"
#include "ExportControl.h"
#include "Logger.h"
#include "MainWindow.h"
#include "MorvelCrashHandler.h"
#include "MorvelStartup.h"
#include "MorvelUtils.h"
#include "OrganisationIdentity.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "QuitSignalWatcher.h"
#include "SharedSettings.h"
#include "StoryStreamer.h"
#include "VideoFilesManager.h"
#include "VideoUtils.h"

#include <QFutureWatcher>
#include <QTime>
#include <QtConcurrent>

#include <cstdlib>

namespace {

const char kShowRunningApplication[] = "Show running application.";
constexpr int KShowRunningApplicationTimeoutMs = 5000;

// Built before main runs, removed at process exit.
Varnesk::MorvelCrashHandler crashHandler;

} // namespace

int main(int argc, char** argv)
{
    using namespace Varnesk;

    std::srand(static_cast<unsigned>(QTime::currentTime().msec()));
    // The video library's resource set (shaders, player pictures).
    Q_INIT_RESOURCE(video_wrapper);
    // The skin library's resource set (built-in skins, their pictures and font), before any
    // skin is made.
    Q_INIT_RESOURCE(kvskin);

    OstrelMorvelApp app(argc, argv, false, kOrganisationDomain, kOrganisationName, kMorvelApplicationName);

    if (!MorvelUtils::IsSupportedOSVersion(MorvelUtils::GetOSVersion())) {
        app.Initialize();
        const QString title =
            QCoreApplication::translate("QApplication", "UNABLE TO OPEN APPLICATION", "STR_FL_CR_000_14_1");
        bool parentGone = false;
        const int result = PopUpDialog::ShowDialog(
            nullptr, title,
            QCoreApplication::translate(
                "QApplication",
                "Ostrel Morvel could not be opened. Your operating system does not support the application.",
                "STR_FL_CR_000_14_2"),
            QCoreApplication::translate("QApplication", "OK", "STR_FL_CR_000_14_3"), QString(), parentGone);
        LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
        return 1;
    }

    const QString dumpPath = app.GetCrashReportFilePath();
    if (!dumpPath.isEmpty()) {
        app.Initialize();
        const QString logFolder = app.GetSettings() ? app.GetSettings()->AppLogsPath() : QString();
        CrashReportDialog dialog(dumpPath, logFolder, nullptr);
        QObject::connect(&dialog, &CrashReportDialog::finished, &app, &OstrelMorvelApp::quit);
        dialog.show();
        return app.exec();
    }

    if (app.IsRunning()) {
        app.SendMessage(kShowRunningApplication, KShowRunningApplicationTimeoutMs);
        return 0;
    }

    app.Initialize();
    // The story's soundtrack player loads its media back end on a worker meanwhile.
    StoryStreamer::WarmUpMultimedia();
    RemoveLeftoversOfEarlierRuns();
    ApplicationUpdater::RemoveInstallationLeftovers(QCoreApplication::applicationFilePath());
    // Asks for the version number only; no driver query stands behind it yet.
    VideoUtils::CheckOpenGLVersion(210);
    crashHandler.InstallCrashHandler();
    // The camera-file manager exists before any page; cleanupHandler() releases it when the loop ends.
    VideoFilesManager::Instance();

    int result = 0;
    {
        MainWindow window;
        app.SetActivationWindow(&window, true);
        // Logout, shutdown and kill close the window as its close button does, without asking.
        QuitSignalWatcher quitSignals;
        QObject::connect(&quitSignals, &QuitSignalWatcher::QuitRequested, &window, &MainWindow::CloseWithoutPrompt);

        QFutureWatcher<void> helperWatcher;
        helperWatcher.setFuture(QtConcurrent::run(SetupMorvelHelper, QCoreApplication::applicationFilePath()));
        SetupPluginsPath();
        window.Show();

        result = app.exec();

        if (!helperWatcher.isFinished())
            LOG_TRACE("Waiting for tandrel watcher to finish.");
        helperWatcher.waitForFinished();
        LOG_TRACE("Tandrel watcher finished.");
    }
    // An export job held by a device that stopped answering does not keep the process.
    ExportControl::SetExitCode(result);
    return result;
}
