#pragma once

#include <QDir>
#include <QString>

namespace Varnesk {

// Removal of files and folders and the emptiness test of a folder. Any thread.
class FileUtils
{
public:
    // Removes the folder and its entries; without recursion only plain files are removed
    // and the first sub-folder fails the call. A missing path counts as removed.
    static bool RemoveNonEmptyDir(const QString& path, bool recursive);
    // Removes one file (or symbolic link); retries once after giving the owner write access.
    static bool RemoveFile(const QString& path);
    // True when the folder is missing or holds nothing but ".DS_Store" and sub-folders
    // without a "." in their names.
    static bool IsDirEmpty(const QDir& dir);
    // True when path is root itself or lies below it; whole path components are compared,
    // so "/media/KV_CAM2/a" is not under "/media/KV_CAM".
    static bool IsPathUnder(const QString& root, const QString& path);
    // The suffix of path as the name of a copy takes it: its ASCII letters and digits only;
    // `fallback` when that leaves nothing.
    static QString PlainSuffix(const QString& path, const QString& fallback);
};

} // namespace Varnesk
