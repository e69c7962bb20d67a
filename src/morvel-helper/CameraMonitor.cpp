/*
 * Launches the desktop program as a separate process when the device manager reports a camera.
 * Start connects the signal and begins monitoring; an arrival then checks the auto start setting
 * and, if it is on, starts the program from the folder chosen at construction. The settings
 * pointer is copied once, in the constructor, so the application's Initialize has to run before a
 * monitor is created; the application keeps owning the object.
 */
#include "CameraMonitor.h"

#include "Logger.h"
#include "MorvelTandrelApplication.h"
#include "SettingsFile.h"
#include "SharedSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>

namespace Varnesk {

const char CameraMonitor::KDesktopProgramExecutable[] = "korvane-ostrel-morvel";

CameraMonitor::CameraMonitor(MorvelTandrelApplication* application)
    : QObject(application)
    , _deviceManager(false)
    , _settings(application ? application->GetSettings() : nullptr)
    , _programFolder(QCoreApplication::applicationDirPath())
{
}

CameraMonitor::CameraMonitor(MorvelTandrelApplication* application, DiskService* diskService,
                             QString programFolder)
    : QObject(application)
    , _deviceManager(diskService, false)
    , _settings(application ? application->GetSettings() : nullptr)
    , _programFolder(std::move(programFolder))
{
}

CameraMonitor::~CameraMonitor() = default;

void CameraMonitor::Start()
{
    // Connected before monitoring starts, so that a camera reported during StartMonitoring is not
    // missed.
    connect(&_deviceManager, &DeviceManager::CameraConnected, this, &CameraMonitor::OnCameraConnected);
    _deviceManager.StartMonitoring();
}

void CameraMonitor::OnCameraConnected(Camera /*camera*/)
{
    // Read anew every time: the desktop program may have changed it since the last card.
    bool autoStart = true;
    if (_settings) {
        // Only reads here; a write would reach the disk with its folder, as the desktop
        // program's writes do.
        SettingsFile::Sync(*_settings);
        // A key that was never stored counts as on, just as a missing settings store does.
        autoStart = _settings->value(SharedSettingsKey::KAutoStart, true).toBool();
    }
    if (!autoStart) {
        LOG_MESSAGE("Morvel auto start skipped (according to configuration).");
        return;
    }
    StartDesktopProgram(_programFolder);
}

bool CameraMonitor::StartDesktopProgram(const QString& folder)
{
    const QString program = QDir(folder).filePath(KDesktopProgramExecutable);
    if (QProcess::startDetached(program, QStringList()))
        return true;
    LOG_WARNING("Failed to start Korvane Ostrel Morvel: " + program);
    return false;
}

} // namespace Varnesk
