#include "ApplicationUpdater.h"
#include "CrashReportDialog.h"
#include "ExportControl.h"
#include "JobGuard.h"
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
#include <QTimer>
#include <QtConcurrent>

#include <cstdlib>

namespace {

const char KShowRunningApplication[] = "Show running application.";
constexpr int KShowRunningApplicationTimeoutMs = 5000;
// How long a self-test run shows the box about a running copy before it closes it.
constexpr int KSelfTestBoxMs = 300;

// Built before main runs, removed at process exit.
Varnesk::MorvelCrashHandler crashHandler;

// Tells the user that the running copy, named by its process, was not brought to the front
// (it is still starting, does not answer, or has no window), so that this start does not end
// without a word. Returns the exit code.
int TellRunningCopyNotShown(Varnesk::OstrelMorvelApp& app)
{
    using namespace Varnesk;
    qint64 pid = 0;
    QString program;
    app.RunningProcess(&pid, &program);
    if (program.isEmpty())
        program = QCoreApplication::applicationName();
    const QString process = pid > 0 ? QString::number(pid) : QString("?");
    LOG_WARNING(QString("Another copy runs (process %1, %2) and did not come to the front; this start ends.")
                    .arg(process, program));
    const QString title = QCoreApplication::translate("QApplication", "OSTREL MORVEL IS ALREADY RUNNING",
                                                      "46507758-9C65-48E6-9072-0D346BF435B2");
    const QString text =
        QCoreApplication::translate("QApplication",
                                    "Ostrel Morvel is already running (%1, process %2), but its window could not be "
                                    "brought to the front. Close that copy, or end process %2, then start Ostrel "
                                    "Morvel again.",
                                    "08D59D84-8B99-4CB0-8BD3-FE0D114AC2B0")
            .arg(program, process);
    PopUpDialog box(nullptr, title, text, QCoreApplication::translate("QApplication", "OK", "STR_FL_CR_000_14_3"),
                    QString(), PopUpDialog::DI_None);
    // Window lists and task bars name the box by it.
    box.setWindowTitle(title);
    // Nobody is there to answer the box in a self-test run: it is rejected once it is up.
    QTimer closer;
    closer.setSingleShot(true);
    closer.setInterval(KSelfTestBoxMs);
    QObject::connect(&closer, &QTimer::timeout, &box, &QDialog::reject);
    if (QCoreApplication::arguments().contains("--self-test"))
        closer.start();
    const int result = box.exec();
    LOG_ACTION(QString("Dialog title: '%1', response: %2")
                   .arg(title, result == QDialog::Accepted ? "accepted" : "rejected"));
    return 1;
}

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

    OstrelMorvelApp app(argc, argv, false, KOrganisationDomain, KOrganisationName, KMorvelApplicationName);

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
        bool shown = false;
        if (app.SendMessage(KShowRunningApplication, KShowRunningApplicationTimeoutMs, &shown) && shown)
            return 0;
        // A copy that ended meanwhile leaves the identity to this start; one that runs on is named.
        if (!app.Reclaim()) {
            app.Initialize();
            return TellRunningCopyNotShown(app);
        }
    }

    app.Initialize();
    // The sound output device is looked up on a worker meanwhile.
    StoryStreamer::WarmUpSound();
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
        JobGuard::End(helperWatcher, JobGuard::Wait);
        LOG_TRACE("Tandrel watcher finished.");
    }
    // An export job held by a device that stopped answering does not keep the process.
    ExportControl::SetExitCode(result);
    return result;
}
