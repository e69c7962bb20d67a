#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct zip; // libzip's archive

namespace Varnesk {

// Installs a downloaded program package over the running installation.
//
// An installation is the folder "Korvane Ostrel Morvel" whose bin folder holds the program
// ("korvane-ostrel-morvel") and the helper ("korvane-ostrel-tandrel"); a package is a zip
// archive with that folder at its top. Installing checks the package against its SHA-256,
// checks every entry of the archive (inside the top folder, no links or special files, a
// bounded size, both programs present), unpacks it into a staging folder beside the
// installation, and swaps the two folders in one step: on any failure the installed program
// stays as it was and the staging folder is removed. The package is opened once: the file
// whose hash was checked is the file that is unpacked, even when the path is replaced
// meanwhile. Files and folders are created without group or other write bits and without
// set-id bits, whatever the archive says. Install may run on any thread.
class UpdatePackageInstaller
{
public:
    static const char* const KInstallFolderName;
    static const char* const KProgramName;
    static const char* const KHelperName;
    // The most an unpacked package may hold, in bytes.
    static const qint64 KMaxUnpackedBytes;

    // The steps of an installation, in their order.
    enum class Step { Verifying, Unpacking, Swapping, RemovingPrevious };
    // Called on the installing thread: the step and how far it got (bytes hashed or unpacked;
    // 0 of 0 for the two last steps).
    using ProgressFunction = std::function<void(Step step, qint64 done, qint64 total)>;

    UpdatePackageInstaller(const QString& packagePath, const QString& sha256, const QString& executablePath);

    // A staging folder is "<prefix>XXXXXX" beside the installation folder. One that is left
    // over (the process ended during an installation) holds nothing that is still needed.
    static QString StagingFolderPrefix();
    // Removes the staging folders of this user beside the installation of `executablePath`:
    // only a run of this program stages an update, so while this run holds the single-instance
    // lock they are what a killed install left. Gives the removed paths.
    static QStringList RemoveLeftoverStagingFolders(const QString& executablePath);

    void SetProgressFunction(ProgressFunction progress) { _progress = std::move(progress); }

    // The folder of the installation the executable belongs to; empty when the executable is
    // not ".../Korvane Ostrel Morvel/bin/korvane-ostrel-morvel".
    QString InstallFolder() const;
    // True when the executable belongs to an installation that the user may replace: the
    // installation folder and its parent are writable.
    bool CanInstall() const;
    // Verifies, stages and swaps; true when the new program stands at the old place.
    bool Install();
    // Starts the installed program detached with the running program's arguments
    // (QCoreApplication::arguments(): the first, the program's own name, is left out). False
    // when it could not be started.
    static bool StartInstalledProgram(const QString& program, const QStringList& applicationArguments);
    // Why the last Install failed (for the log).
    QString ErrorText() const;

    // The check every entry of an open package archive passes before anything is unpacked:
    // an error text, empty when the entry may be unpacked; relativeName is then its path
    // below the installation folder ("" for the folder itself) and isFolder its kind.
    static QString CheckArchiveEntry(zip* archive, quint64 index, QString* relativeName, bool* isFolder);

private:
    bool Fail(const QString& text);
    bool VerifyHash(int fd);
    bool Unpack(int fd, const QString& stagingFolder);
    bool InstallFrom(int fd, const QString& root);
    bool Swap(const QString& staged, const QString& root, const QString& backup);
    void Report(Step step, qint64 done, qint64 total) const;

    QString _packagePath;
    QString _sha256;
    QString _executablePath;
    QString _error;
    ProgressFunction _progress;
};

} // namespace Varnesk
