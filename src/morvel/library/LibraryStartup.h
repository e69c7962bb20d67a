#pragma once

#include <QSharedPointer>

class QString;
class QWidget;

namespace Varnesk {

class DeviceManager;

// The pieces the main window puts together for the library at start.
namespace LibraryStartup {

// The device manager of the window, not yet monitoring, told where the library lies.
QSharedPointer<DeviceManager> CreateDeviceManager();

// The modal library-load error. Under --self-test it closes by itself.
void ShowLibraryLoadError(QWidget* window);

// Tells the user, without holding up the start, that the library folder at `path` is not
// there and is left alone. Under --self-test it closes by itself.
void ShowLibraryFolderMissing(QWidget* window, const QString& path);

bool IsSelfTest();

} // namespace LibraryStartup
} // namespace Varnesk
