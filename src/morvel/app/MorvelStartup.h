#pragma once

#include <QString>

namespace Varnesk {

// The helper program's executable beside the given executable.
QString MorvelHelperPath(const QString& executablePath);
// Registers the helper program to start at log-in and starts it. Runs on the global pool.
void SetupMorvelHelper(const QString& executablePath);

// The "plugins" folder beside the executable's folder; empty when there is none.
QString PluginsFolder(const QString& applicationDirPath);
// Adds that folder, when it exists, to the plug-in search paths.
void SetupPluginsPath();

} // namespace Varnesk
