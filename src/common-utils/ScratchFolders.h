#pragma once

namespace Varnesk {

// The private working folders that exports make in the system's temporary folder: their names
// begin with KStoryExportFolderPrefix, and each holds a lock file (KFolderLockName) for as long
// as its run uses it. The start's leftover cleaner removes those whose lock no process holds.
namespace ScratchFolders {
constexpr char KStoryExportFolderPrefix[] = "story-export-";
constexpr char KFolderLockName[] = ".in-use.lock";
} // namespace ScratchFolders

} // namespace Varnesk
