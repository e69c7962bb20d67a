#pragma once

#include <QString>
#include <QStringList>

namespace Varnesk {

// The helper program's executable beside the given executable.
QString MorvelHelperPath(const QString& executablePath);
// Registers the helper program to start at log-in and starts it. Runs on the global pool.
void SetupMorvelHelper(const QString& executablePath);

// Removes what a killed earlier run of this user left: the export's temporary folders and
// unfinished files (see LeftoverFiles) and the update's staging folders beside the
// installation the executable belongs to. For the run that holds the single-instance lock.
// Gives the removed paths.
QStringList RemoveLeftoversOfEarlierRuns();

// The "plugins" folder beside the executable's folder; empty when there is none.
QString PluginsFolder(const QString& applicationDirPath);
// Adds that folder, when it exists, to the plug-in search paths.
void SetupPluginsPath();

} // namespace Varnesk
