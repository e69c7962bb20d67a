// An update package as the installer takes it: the input is the downloaded package file,
// whose SHA-256 the manifest states, installed over a scratch installation in a folder of its
// own ("<scratch>/root/Korvane Ostrel Morvel" with both programs). The whole installation
// runs: the hash check, every entry's check, the size cap, duplicate entries and file/folder
// clashes, both programs required, the unpacking into the staging folder, its modes, and the
// swap. Whatever the package holds, nothing is written outside the scratch folder, nothing
// below it is a link or has a mode bit beyond 0755, no staging folder is left, and the
// installation is either the old one, untouched, or a new one with both programs.

#include "FuzzSupport.h"

#include "private/UpdatePackageInstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

using Varnesk::UpdatePackageInstaller;

namespace VarneskFuzz {

namespace {

const QByteArray KOldProgram = "#!/bin/sh\n# installed before\n";

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every path below the folder (links not followed), with lstat's mode.
void CheckTree(const QString& folder)
{
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QByteArray path = QFile::encodeName(walk.next());
        struct stat status = {};
        Check(::lstat(path.constData(), &status) == 0, "a path below the scratch folder cannot be read");
        Check(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode), "a link or special file below the scratch folder");
        Check((status.st_mode & 07777 & ~mode_t(0755)) == 0, "a mode bit beyond 0755 below the scratch folder");
    }
}

} // namespace

int PackageInput(const uint8_t* data, size_t size)
{
    ::umask(022);
    const QString scratch = WorkFolder() + "/package";
    const QString root = scratch + "/root";
    const QString installation = root + "/" + UpdatePackageInstaller::KInstallFolderName;
    const QString program = installation + "/bin/" + UpdatePackageInstaller::KProgramName;
    const QString helper = installation + "/bin/" + UpdatePackageInstaller::KHelperName;
    const QString package = scratch + "/package.zip";
    QDir(scratch).removeRecursively();
    const QByteArray oldProgram = KOldProgram;
    if (!QDir().mkpath(installation + "/bin")
        || !WriteFile(program, reinterpret_cast<const uint8_t*>(oldProgram.constData()), size_t(oldProgram.size()))
        || !WriteFile(helper, reinterpret_cast<const uint8_t*>(oldProgram.constData()), size_t(oldProgram.size()))
        || !WriteFile(package, data, size))
        return 0;
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QStringList work = Entries(WorkFolder());

    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
    UpdatePackageInstaller installer(package, sha256, program);
    const bool installed = installer.Install();

    Check(Entries(WorkFolder()) == work, "an installation wrote beside the scratch folder");
    Check(Entries(scratch) == QStringList({"package.zip", "root"}), "an installation wrote outside the installation");
    Check(Entries(root) == QStringList{UpdatePackageInstaller::KInstallFolderName},
          "an installation left a staging folder or wrote beside the installation");
    CheckTree(scratch);
    QFile installedProgram(program);
    QFile installedHelper(helper);
    Check(installedProgram.open(QIODevice::ReadOnly) && installedHelper.open(QIODevice::ReadOnly),
          "an installation without both programs");
    if (!installed) {
        Check(installedProgram.readAll() == KOldProgram && installedHelper.readAll() == KOldProgram,
              "a failed installation changed the installed programs");
        Check(Entries(installation + "/bin") == QStringList({UpdatePackageInstaller::KProgramName,
                                                             UpdatePackageInstaller::KHelperName}),
              "a failed installation changed the installation");
    }
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::PackageInput)
