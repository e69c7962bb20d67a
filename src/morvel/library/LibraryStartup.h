#pragma once

#include "DbManager.h"

#include <QSharedPointer>
#include <QString>

class QString;
class QWidget;

namespace Varnesk {

class DeviceManager;

// The pieces the main window puts together for the library at start.
namespace LibraryStartup {

// The device manager of the window, not yet monitoring, told where the library lies.
QSharedPointer<DeviceManager> CreateDeviceManager();

// The modal library-load error, with the database's problem and path where it is known.
// Under --self-test it closes by itself.
void ShowLibraryLoadError(QWidget* window, DbManager::OpenProblem problem = DbManager::OpenProblem::None,
                          const QString& databasePath = QString());
// The message of that error.
QString LibraryLoadErrorText(DbManager::OpenProblem problem, const QString& databasePath);

// Tells the user, without holding up the start, that the library folder at `path` is not
// there and is left alone. Under --self-test it closes by itself.
void ShowLibraryFolderMissing(QWidget* window, const QString& path);

// Tells the user that nothing is saved into the library database at `databasePath`: at the
// start (`atStart`, the file or its folder is read-only) or when a save of the story failed.
// Does not hold up the program. Under --self-test it closes by itself.
void ShowLibraryNotSaved(QWidget* window, const QString& databasePath, bool atStart);

bool IsSelfTest();

} // namespace LibraryStartup
} // namespace Varnesk
