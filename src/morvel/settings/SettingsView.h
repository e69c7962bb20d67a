#pragma once

#include "Camera.h"
#include "ContentView.h"

#include <QSharedPointer>

namespace Varnesk {

class DeviceManager;
class FirmwareUpdater;
class MainWindow;

// The SETTINGS page. For now an empty page that follows the attached cameras and starts
// no update check.
class SettingsView : public ContentView
{
    Q_OBJECT
public:
    SettingsView(QSharedPointer<DeviceManager> deviceManager, QSharedPointer<FirmwareUpdater> firmwareUpdater,
                 MainWindow* window);

    QString GetViewName() override;
    bool IsWorkInProgress() const override;

    void CheckForAppUpdate();

public slots:
    void OnCameraConnected(Camera camera);
    void OnCameraDisconnected(Camera camera);

private:
    QSharedPointer<DeviceManager> m_deviceManager;
    QSharedPointer<FirmwareUpdater> m_firmwareUpdater;
    MainWindow* m_window;
};

} // namespace Varnesk
