#pragma once

#include <QString>

struct zip; // libzip's archive

namespace Varnesk {

// Installs a downloaded program package over the running installation.
//
// An installation is the folder "Korvane Ostrel Morvel" whose bin folder holds the program
// ("korvane-ostrel-morvel") and the helper ("korvane-ostrel-tandrel"); a package is a zip
// archive with that folder at its top. Installing checks the package against its SHA-256,
// checks every entry of the archive (inside the top folder, no links or special files, a
// bounded size, both programs present), unpacks it into a staging folder beside the
// installation, and swaps the two folders by renaming them: on any failure the installed
// program stays as it was and the staging folder is removed.
class UpdatePackageInstaller
{
public:
    static const char* const kInstallFolderName;
    static const char* const kProgramName;
    static const char* const kHelperName;
    // The most an unpacked package may hold, in bytes.
    static const qint64 kMaxUnpackedBytes;

    UpdatePackageInstaller(const QString& packagePath, const QString& sha256, const QString& executablePath);

    // The folder of the installation the executable belongs to; empty when the executable is
    // not ".../Korvane Ostrel Morvel/bin/korvane-ostrel-morvel".
    QString InstallFolder() const;
    // True when the executable belongs to an installation that the user may replace: the
    // installation folder and its parent are writable.
    bool CanInstall() const;
    // Verifies, stages and swaps; true when the new program stands at the old place.
    bool Install();
    // Why the last Install failed (for the log).
    QString ErrorText() const;

    // The check every entry of an open package archive passes before anything is unpacked:
    // an error text, empty when the entry may be unpacked; relativeName is then its path
    // below the installation folder ("" for the folder itself) and isFolder its kind.
    static QString CheckArchiveEntry(zip* archive, quint64 index, QString* relativeName, bool* isFolder);

private:
    bool Fail(const QString& text);
    bool VerifyHash();
    bool Unpack(const QString& stagingFolder);

    QString m_packagePath;
    QString m_sha256;
    QString m_executablePath;
    QString m_error;
};

} // namespace Varnesk
