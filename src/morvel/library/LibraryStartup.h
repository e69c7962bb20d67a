#pragma once

#include "DbManager.h"

#include <QSharedPointer>

class QWidget;

namespace Varnesk {

class DeviceManager;

// The pieces the main window puts together for the library at start.
namespace LibraryStartup {

// Reads the creation time of a camera video's movie header for the database migration.
DbManager::MovieCreationTimeReader CameraMovieCreationTimeReader();

// The device manager of the window, not yet monitoring, told where the library lies.
QSharedPointer<DeviceManager> CreateDeviceManager();

// The modal library-load error. Under --self-test it closes by itself.
void ShowLibraryLoadError(QWidget* window);

bool IsSelfTest();

} // namespace LibraryStartup
} // namespace Varnesk
