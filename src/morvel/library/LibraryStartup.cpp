#include "LibraryStartup.h"

#include "DeviceManager.h"
#include "KVMoviHeader.h"
#include "LibraryVideoAccess.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <limits>

namespace Varnesk {
namespace LibraryStartup {

namespace {
// How long a self-test run leaves a modal pop-up open before it closes it.
constexpr int KSelfTestDialogMs = 300;
} // namespace

DbManager::MovieCreationTimeReader CameraMovieCreationTimeReader()
{
    return [](const QString& path, quint32& creationTime) {
        KVMoviHeader header;
        const bool read = VideoFilesManager::Instance()->GetMovieHeader(path, header);
        LibraryVideoAccess::Release(path);
        if (!read || !header.IsValid())
            return false;
        const qint64 seconds = header.GetCreationTime();
        if (seconds <= 0 || seconds > std::numeric_limits<quint32>::max())
            return false;
        creationTime = static_cast<quint32>(seconds);
        return true;
    };
}

QSharedPointer<DeviceManager> CreateDeviceManager()
{
    QSharedPointer<DeviceManager> manager(new DeviceManager(false));
    manager->SetLibraryPath(OstrelMorvelApp::Instance()->GetSettings()->LibraryPath());
    return manager;
}

bool IsSelfTest()
{
    return QCoreApplication::arguments().contains("--self-test");
}

void ShowLibraryLoadError(QWidget* window)
{
    // Nobody is there to answer the box in a self-test run: reject it once it is up.
    QTimer closer;
    if (IsSelfTest()) {
        closer.setInterval(KSelfTestDialogMs);
        QObject::connect(&closer, &QTimer::timeout, []() {
            if (PopUpDialog* dialog = PopUpDialog::ActivePopUp())
                dialog->reject();
        });
        closer.start();
    }
    const QString title = window ? window->windowTitle() : QString();
    bool parentGone = false;
    const int result =
        PopUpDialog::ShowDialog(window, title,
                                QCoreApplication::translate("QApplication",
                                                            "Unexpected error happened while loading media library.",
                                                            "28d7070e-b633-4206-a6b9-55050321cc65"),
                                QCoreApplication::translate("QApplication", "OK", "STR_FL_CR_000_14_3"), QString(),
                                parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
}

} // namespace LibraryStartup
} // namespace Varnesk
