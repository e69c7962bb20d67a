#include "SettingsView.h"

#include "DeviceManager.h"
#include "FirmwareUpdater.h"
#include "Logger.h"

namespace Varnesk {

SettingsView::SettingsView(QSharedPointer<DeviceManager> deviceManager,
                           QSharedPointer<FirmwareUpdater> firmwareUpdater, MainWindow* window)
    : ContentView(true, nullptr)
    , m_deviceManager(deviceManager)
    , m_firmwareUpdater(firmwareUpdater)
    , m_window(window)
{
    setObjectName("SettingsView");
    // Connected before the main window connects, so the page hears of a camera first.
    connect(m_deviceManager.data(), SIGNAL(CameraConnected(Camera)), this, SLOT(OnCameraConnected(Camera)));
    connect(m_deviceManager.data(), SIGNAL(CameraDisconnected(Camera)), this, SLOT(OnCameraDisconnected(Camera)));
}

QString SettingsView::GetViewName()
{
    return "Settings";
}

bool SettingsView::IsWorkInProgress() const
{
    return false;
}

void SettingsView::CheckForAppUpdate()
{
    LOG_TRACE("SettingsView: no application update check yet");
}

void SettingsView::OnCameraConnected(Camera camera)
{
    Q_UNUSED(camera);
}

void SettingsView::OnCameraDisconnected(Camera camera)
{
    Q_UNUSED(camera);
}

} // namespace Varnesk
