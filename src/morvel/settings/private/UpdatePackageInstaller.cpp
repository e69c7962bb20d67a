#include "UpdatePackageInstaller.h"

#include "Logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Varnesk {

const char* const UpdatePackageInstaller::kInstallFolderName = "Korvane Ostrel Morvel";
const char* const UpdatePackageInstaller::kProgramName = "korvane-ostrel-morvel";
const char* const UpdatePackageInstaller::kHelperName = "korvane-ostrel-tandrel";
const qint64 UpdatePackageInstaller::kMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;

namespace {

// The staged installation inside the staging folder, and the place the installed one is moved
// to while the staged one takes its place (same file system, so both moves are renames).
const char* const kStagedName = "new";
const char* const kBackupName = "previous";

bool IsWritableFolder(const QString& path)
{
    return QFileInfo(path).isDir() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

bool Rename(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// One entry of the archive, checked.
struct Entry
{
    zip_uint64_t index = 0;
    QString name; // relative to the top folder, "" for the top folder itself
    bool isDir = false;
    mode_t permissions = 0; // 0: none stored
    qint64 size = 0;
};

class Archive
{
public:
    explicit Archive(const QString& path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip) {
            zip_error_t zipError;
            zip_error_init_with_code(&zipError, error);
            m_error = QString::fromUtf8(zip_error_strerror(&zipError));
            zip_error_fini(&zipError);
        }
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    zip_t* Zip() const { return m_zip; }
    QString Error() const { return m_error; }

private:
    zip_t* m_zip = nullptr;
    QString m_error;
};

// Checks one entry's name, type and size; fills entry. Returns an error text, empty when fine.
QString CheckEntry(zip_t* zip, zip_uint64_t index, Entry& entry)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
        return QString("entry %1 cannot be read").arg(index);
    const QByteArray rawName(stat.name);
    const QString name = QString::fromUtf8(rawName);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return QString("entry '%1' is encrypted").arg(name);
    if (rawName.isEmpty() || rawName.startsWith('/'))
        return QString("entry '%1' is not a relative path").arg(name);

    entry.index = index;
    entry.isDir = rawName.endsWith('/');
    QStringList parts = name.split('/');
    if (entry.isDir)
        parts.removeLast();
    for (const QString& part : parts) {
        if (part.isEmpty() || part == "." || part == "..")
            return QString("entry '%1' leaves its folder").arg(name);
    }
    if (parts.first() != UpdatePackageInstaller::kInstallFolderName)
        return QString("entry '%1' lies outside '%2'").arg(name, UpdatePackageInstaller::kInstallFolderName);
    if (parts.size() == 1 && !entry.isDir)
        return QString("entry '%1' is not a folder").arg(name);
    parts.removeFirst();
    entry.name = parts.join('/');

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const mode_t mode = attributes >> 16;
        const mode_t type = mode & S_IFMT;
        if (type != 0 && type != (entry.isDir ? S_IFDIR : S_IFREG))
            return QString("entry '%1' is a link or a special file").arg(name);
        // Read, write and execute bits only: no set-id or sticky bits.
        entry.permissions = mode & 0777;
    }
    entry.size = stat.size > zip_uint64_t(UpdatePackageInstaller::kMaxUnpackedBytes)
                     ? UpdatePackageInstaller::kMaxUnpackedBytes + 1
                     : qint64(stat.size);
    return QString();
}

// Writes one file entry to target, never following or replacing what is there.
bool ExtractFile(zip_t* zip, const Entry& entry, const QString& target, qint64& budget)
{
    zip_file_t* in = zip_fopen_index(zip, entry.index, 0);
    if (!in)
        return false;
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    bool ok = fd >= 0;
    qint64 written = 0;
    char buffer[64 * 1024];
    while (ok) {
        const zip_int64_t count = zip_fread(in, buffer, sizeof buffer);
        if (count < 0) {
            ok = false;
            break;
        }
        if (count == 0)
            break;
        written += count;
        budget -= count;
        if (budget < 0 || written > entry.size) {
            ok = false;
            break;
        }
        for (zip_int64_t done = 0; ok && done < count;) {
            const ssize_t n = ::write(fd, buffer + done, size_t(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n;
        }
    }
    ok = ok && written == entry.size;
    if (fd >= 0) {
        if (ok) {
            // Owner read and write always, so that the installation can be replaced again.
            const mode_t mode = entry.permissions ? (entry.permissions | 0600) : 0644;
            ok = ::fchmod(fd, mode) == 0;
        }
        ok = (::close(fd) == 0) && ok;
    }
    zip_fclose(in);
    return ok;
}

} // namespace

UpdatePackageInstaller::UpdatePackageInstaller(const QString& packagePath, const QString& sha256,
                                               const QString& executablePath)
    : m_packagePath(packagePath)
    , m_sha256(sha256.trimmed().toLower())
    , m_executablePath(executablePath)
{
}

QString UpdatePackageInstaller::InstallFolder() const
{
    if (m_executablePath.isEmpty())
        return QString();
    const QFileInfo program(QDir::cleanPath(QFileInfo(m_executablePath).absoluteFilePath()));
    const QDir bin = program.dir();
    if (program.fileName() != kProgramName || bin.dirName() != "bin")
        return QString();
    const QFileInfo root(QFileInfo(bin.absolutePath()).path());
    if (root.fileName() != kInstallFolderName)
        return QString();
    return root.absoluteFilePath();
}

bool UpdatePackageInstaller::CanInstall() const
{
    const QString root = InstallFolder();
    return !root.isEmpty() && IsWritableFolder(root) && IsWritableFolder(QFileInfo(root).path());
}

QString UpdatePackageInstaller::ErrorText() const
{
    return m_error;
}

bool UpdatePackageInstaller::Fail(const QString& text)
{
    m_error = text;
    LOG_ERROR("InstallUpdatePackage: " + text);
    return false;
}

bool UpdatePackageInstaller::VerifyHash()
{
    QFile package(m_packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return Fail("could not read the package " + m_packagePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&package))
        return Fail("could not read the package " + m_packagePath);
    if (m_sha256.isEmpty() || QString::fromLatin1(hash.result().toHex()) != m_sha256)
        return Fail("the package's SHA-256 is not the one the update offered.");
    return true;
}

bool UpdatePackageInstaller::Unpack(const QString& stagingFolder)
{
    Archive archive(m_packagePath);
    if (!archive.Zip())
        return Fail("could not extract update content: " + archive.Error());

    const zip_int64_t count = zip_get_num_entries(archive.Zip(), 0);
    QList<Entry> entries;
    QSet<QString> files;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        const QString error = CheckEntry(archive.Zip(), zip_uint64_t(i), entry);
        if (!error.isEmpty())
            return Fail("refused package: " + error);
        total += entry.size;
        if (total > kMaxUnpackedBytes)
            return Fail("refused package: the content is too large.");
        if (!entry.isDir)
            files.insert(entry.name);
        entries << entry;
    }
    for (const char* program : {kProgramName, kHelperName}) {
        if (!files.contains(QString("bin/") + program))
            return Fail(QString("refused package: bin/%1 is missing.").arg(program));
    }

    const QString staged = QDir(stagingFolder).filePath(kStagedName);
    if (!QDir().mkpath(staged))
        return Fail("could not crate temporary folder.");
    qint64 budget = kMaxUnpackedBytes;
    QList<Entry> folders;
    for (const Entry& entry : entries) {
        const QString target = entry.name.isEmpty() ? staged : QDir(staged).filePath(entry.name);
        if (entry.isDir) {
            if (!QDir().mkpath(target))
                return Fail("could not extract update content.");
            folders << entry;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).path()) || !ExtractFile(archive.Zip(), entry, target, budget))
            return Fail("could not extract update content.");
    }
    // Folder modes last, so that a read-only folder of the package does not stop its own files.
    for (const Entry& entry : folders) {
        if (!entry.permissions)
            continue;
        const QString target = entry.name.isEmpty() ? staged : QDir(staged).filePath(entry.name);
        ::chmod(QFile::encodeName(target).constData(), entry.permissions | 0700);
    }
    for (const char* program : {kProgramName, kHelperName}) {
        const QFileInfo info(QDir(staged).filePath(QString("bin/") + program));
        if (!info.isFile() || info.isSymLink() || !info.isExecutable())
            return Fail(QString("refused package: bin/%1 is not an executable file.").arg(program));
    }
    return true;
}

bool UpdatePackageInstaller::Install()
{
    m_error.clear();
    const QString root = InstallFolder();
    if (root.isEmpty())
        return Fail("the running program is not inside an installation folder.");
    if (!CanInstall())
        return Fail("the installation folder " + root + " cannot be replaced by this user.");
    if (!VerifyHash())
        return false;

    const QString parent = QFileInfo(root).path();
    QTemporaryDir staging(QDir(parent).filePath(QString(".%1-update-XXXXXX").arg(kInstallFolderName)));
    if (!staging.isValid())
        return Fail("could not crate temporary folder.");
    if (!Unpack(staging.path()))
        return false;

    const QString staged = QDir(staging.path()).filePath(kStagedName);
    const QString backup = QDir(staging.path()).filePath(kBackupName);
    if (!Rename(root, backup))
        return Fail("could not copy update content: the installed program cannot be moved.");
    if (!Rename(staged, root)) {
        const int error = errno;
        if (!Rename(backup, root)) {
            // Keep the staging folder: it holds the only copy of the installed program now.
            staging.setAutoRemove(false);
            LOG_ERROR("InstallUpdatePackage: the installed program could not be put back from " + backup);
        }
        return Fail(QString("could not copy update content (error %1).").arg(error));
    }
    // The staging folder, the previous installation inside it, goes when the object ends.
    if (!staging.remove())
        LOG_WARNING("InstallUpdatePackage: could not remove " + staging.path());
    LOG_MESSAGE("InstallUpdatePackage: update successfully completed");
    return true;
}

QString UpdatePackageInstaller::CheckArchiveEntry(zip* archive, quint64 index, QString* relativeName, bool* isFolder)
{
    Entry entry;
    const QString error = CheckEntry(archive, zip_uint64_t(index), entry);
    if (error.isEmpty()) {
        *relativeName = entry.name;
        *isFolder = entry.isDir;
    }
    return error;
}

} // namespace Varnesk
