#pragma once

#include "Camera.h"
#include "DeviceManager.h"

#include <QObject>
#include <QString>

class QSettings;

namespace Varnesk {

class DiskService;
class MorvelTandrelApplication;

// Starts the desktop program whenever a camera card is attached, unless the user switched
// auto start off in the desktop program's settings.
class CameraMonitor : public QObject
{
    Q_OBJECT
public:
    // Watches the machine's disks and starts the desktop program that lies beside the
    // helper's own executable.
    explicit CameraMonitor(MorvelTandrelApplication* application);
    // Watches through the given disk service (taken over) and starts the desktop program
    // found in programFolder.
    CameraMonitor(MorvelTandrelApplication* application, DiskService* diskService, QString programFolder);
    ~CameraMonitor() override;

    // Connects to the device manager's camera arrivals, then starts watching.
    void Start();

    // Starts the desktop program of the folder detached, with no arguments; false (and
    // logged) when it could not be started.
    static bool StartDesktopProgram(const QString& folder);

    static const char KDesktopProgramExecutable[];

public slots:
    void OnCameraConnected(Camera camera);

private:
    DeviceManager _deviceManager;
    QSettings* _settings = nullptr;
    QString _programFolder;
};

} // namespace Varnesk
