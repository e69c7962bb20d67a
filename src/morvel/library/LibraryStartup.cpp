#include "LibraryStartup.h"

#include "DeviceManager.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace Varnesk {
namespace LibraryStartup {

namespace {
// How long a self-test run leaves a modal pop-up open before it closes it.
constexpr int KSelfTestDialogMs = 300;
} // namespace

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
