#include "CameraMonitor.h"
#include "Logger.h"
#include "MorvelTandrelApplication.h"
#include "OrganisationIdentity.h"
#include "SharedSettings.h"

#include <QStringList>

namespace {

const char KApplicationName[] = "Korvane Ostrel Tandrel";

// Turns the process into a background element without a taskbar entry or menu. Nothing
// to do on Linux: a process that shows no window has neither.
void MakeBackgroundProcess()
{
}

} // namespace

int main(int argc, char** argv)
{
    using namespace Varnesk;

    MorvelTandrelApplication app(argc, argv, KOrganisationDomain, KOrganisationName, KApplicationName);
    if (app.IsRunning())
        return 0;

    app.Initialize();
    LOG_TRACE(QCoreApplication::arguments().join(' '));

    // No window ever opens: nothing may end the event loop but the system.
    QCoreApplication::setQuitLockEnabled(false);
    qputenv("QT_MAC_DISABLE_FOREGROUND_APPLICATION_TRANSFORM", "1");
    MakeBackgroundProcess();

    auto* monitor = new CameraMonitor(&app);
    monitor->Start();

    const int result = app.exec();

    // The monitor and its device manager go while the logger still exists.
    delete monitor;
    return result;
}
