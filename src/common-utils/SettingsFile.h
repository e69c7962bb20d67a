#pragma once

class QSettings;

namespace Varnesk {

// The file behind a QSettings store, kept through a power cut. QSettings writes its changes
// into a new file beside the old one, flushes it and renames it over the old one, but never
// flushes the folder: until the folder is on the disk, the rename is not, and a power cut can
// bring back the file as it was before the user's last changes.
namespace SettingsFile {

// QSettings::sync() and, when that wrote the file, a flush of the file's folder (one a sync
// only reads costs nothing more). False, logged, when the settings could not be written or
// their folder not flushed.
bool Sync(QSettings& settings);

// Removes the lock QSettings takes beside its file ("<file>.lock") when QLockFile sees it
// stale: its process is gone, it was taken before the machine's last start, or it is older
// than QLockFile's stale time; the lock of a process at work stays. For the start of a
// program that opens the store. True when one was removed.
bool RemoveStaleLock(const QSettings& settings);

} // namespace SettingsFile

} // namespace Varnesk
