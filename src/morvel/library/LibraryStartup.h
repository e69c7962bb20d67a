#pragma once

#include <QSharedPointer>

class QWidget;

namespace Varnesk {

class DeviceManager;

// The pieces the main window puts together for the library at start.
namespace LibraryStartup {

// The device manager of the window, not yet monitoring, told where the library lies.
QSharedPointer<DeviceManager> CreateDeviceManager();

// The modal library-load error. Under --self-test it closes by itself.
void ShowLibraryLoadError(QWidget* window);

bool IsSelfTest();

} // namespace LibraryStartup
} // namespace Varnesk
