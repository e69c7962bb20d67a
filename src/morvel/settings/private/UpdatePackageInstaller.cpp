#include "UpdatePackageInstaller.h"

#include "FileCommit.h"
#include "LeftoverFiles.h"
#include "Logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Varnesk {

const char* const UpdatePackageInstaller::KInstallFolderName = "Korvane Ostrel Morvel";
const char* const UpdatePackageInstaller::KProgramName = "korvane-ostrel-morvel";
const char* const UpdatePackageInstaller::KHelperName = "korvane-ostrel-tandrel";
const qint64 UpdatePackageInstaller::KMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;

namespace {

// The staged installation inside the staging folder, and the place the installed one is moved
// to when the file system cannot exchange two folders in one step (same file system, so both
// moves are renames).
const char* const KStagedName = "new";
const char* const KBackupName = "previous";
// The most mode bits an unpacked file or folder gets: no group or other write, no set-id or
// sticky bit.
const mode_t KModeMask = 0755;
const size_t KReadChunk = 1024 * 1024;

bool IsWritableFolder(const QString& path)
{
    return QFileInfo(path).isDir() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

bool Rename(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Creates a folder of mode 0755 whatever the umask; an existing folder (not a link) is fine.
bool MakeFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0755) == 0)
        return ::chmod(name.constData(), 0755) == 0;
    struct stat info;
    return errno == EEXIST && ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folders of a relative path below an existing base folder, one by one.
bool MakeFolders(const QString& base, const QString& relative)
{
    QString path = base;
    for (const QString& part : relative.split('/', Qt::SkipEmptyParts)) {
        path += '/' + part;
        if (!MakeFolder(path))
            return false;
    }
    return true;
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
    // Reads the archive from its own duplicate of the open file.
    explicit Archive(int fd)
    {
        int error = ZIP_ER_OPEN;
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own >= 0 && ::lseek(own, 0, SEEK_SET) == 0)
            _zip = zip_fdopen(own, ZIP_CHECKCONS, &error);
        if (!_zip && own >= 0)
            ::close(own);
        if (!_zip) {
            zip_error_t zipError;
            zip_error_init_with_code(&zipError, error);
            _error = QString::fromUtf8(zip_error_strerror(&zipError));
            zip_error_fini(&zipError);
        }
    }
    ~Archive()
    {
        if (_zip)
            zip_discard(_zip);
    }
    zip_t* Zip() const { return _zip; }
    QString Error() const { return _error; }

private:
    zip_t* _zip = nullptr;
    QString _error;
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
    if (parts.first() != UpdatePackageInstaller::KInstallFolderName)
        return QString("entry '%1' lies outside '%2'").arg(name, UpdatePackageInstaller::KInstallFolderName);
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
        // No group or other write bits, no set-id or sticky bits.
        entry.permissions = mode & KModeMask;
    }
    entry.size = stat.size > zip_uint64_t(UpdatePackageInstaller::KMaxUnpackedBytes)
                     ? UpdatePackageInstaller::KMaxUnpackedBytes + 1
                     : qint64(stat.size);
    return QString();
}

// Writes one file entry to target, never following or replacing what is there. Adds what it
// wrote to done and reports it.
bool ExtractFile(zip_t* zip, const Entry& entry, const QString& target, qint64& budget, qint64& done,
                 const std::function<void(qint64)>& report)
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
        for (zip_int64_t put = 0; ok && put < count;) {
            const ssize_t n = ::write(fd, buffer + put, size_t(count - put));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            put += n;
        }
        done += count;
        report(done);
    }
    ok = ok && written == entry.size;
    if (fd >= 0) {
        if (ok) {
            // Owner read and write always, so that the installation can be replaced again.
            const mode_t mode = entry.permissions ? ((entry.permissions | 0600) & KModeMask) : 0644;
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
    : _packagePath(packagePath)
    , _sha256(sha256.trimmed().toLower())
    , _executablePath(executablePath)
{
}

QString UpdatePackageInstaller::InstallFolder() const
{
    if (_executablePath.isEmpty())
        return QString();
    const QFileInfo program(QDir::cleanPath(QFileInfo(_executablePath).absoluteFilePath()));
    const QDir bin = program.dir();
    if (program.fileName() != KProgramName || bin.dirName() != "bin")
        return QString();
    const QFileInfo root(QFileInfo(bin.absolutePath()).path());
    if (root.fileName() != KInstallFolderName)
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
    return _error;
}

bool UpdatePackageInstaller::Fail(const QString& text)
{
    _error = text;
    LOG_ERROR("InstallUpdatePackage: " + text);
    return false;
}

bool UpdatePackageInstaller::StartInstalledProgram(const QString& program, const QStringList& applicationArguments)
{
    if (!QProcess::startDetached(program, applicationArguments.mid(1))) {
        LOG_ERROR("InstallUpdatePackage: could not start " + program);
        return false;
    }
    return true;
}

QString UpdatePackageInstaller::StagingFolderPrefix()
{
    return QString(".%1-update-").arg(KInstallFolderName);
}

QStringList UpdatePackageInstaller::RemoveLeftoverStagingFolders(const QString& executablePath)
{
    const QString installation = UpdatePackageInstaller(QString(), QString(), executablePath).InstallFolder();
    if (installation.isEmpty())
        return QStringList();
    return LeftoverFiles::RemoveOwnFolders(QFileInfo(installation).absolutePath(), StagingFolderPrefix());
}

void UpdatePackageInstaller::Report(Step step, qint64 done, qint64 total) const
{
    if (_progress)
        _progress(step, done, total);
}

bool UpdatePackageInstaller::VerifyHash(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Fail("could not read the package " + _packagePath);
    const qint64 total = info.st_size;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(int(KReadChunk), Qt::Uninitialized);
    qint64 done = 0;
    Report(Step::Verifying, 0, total);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), KReadChunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Fail("could not read the package " + _packagePath);
        if (count == 0)
            break;
        hash.addData(buffer.constData(), int(count));
        done += count;
        Report(Step::Verifying, done, total);
    }
    if (_sha256.isEmpty() || QString::fromLatin1(hash.result().toHex()) != _sha256)
        return Fail("the package's SHA-256 is not the one the update offered.");
    return true;
}

bool UpdatePackageInstaller::Unpack(int fd, const QString& stagingFolder)
{
    Archive archive(fd);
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
        if (total > KMaxUnpackedBytes)
            return Fail("refused package: the content is too large.");
        if (!entry.isDir)
            files.insert(entry.name);
        entries << entry;
    }
    for (const char* program : {KProgramName, KHelperName}) {
        if (!files.contains(QString("bin/") + program))
            return Fail(QString("refused package: bin/%1 is missing.").arg(program));
    }

    const QString staged = QDir(stagingFolder).filePath(KStagedName);
    if (!MakeFolder(staged))
        return Fail("could not crate temporary folder.");
    qint64 budget = KMaxUnpackedBytes;
    qint64 done = 0;
    Report(Step::Unpacking, 0, total);
    const std::function<void(qint64)> report = [this, total](qint64 unpacked) {
        Report(Step::Unpacking, unpacked, total);
    };
    QList<Entry> folders;
    for (const Entry& entry : entries) {
        if (entry.isDir) {
            if (!MakeFolders(staged, entry.name))
                return Fail("could not extract update content.");
            folders << entry;
            continue;
        }
        const QString target = QDir(staged).filePath(entry.name);
        if (!MakeFolders(staged, QFileInfo(entry.name).path()) ||
            !ExtractFile(archive.Zip(), entry, target, budget, done, report))
            return Fail("could not extract update content.");
    }
    // Folder modes last, so that a read-only folder of the package does not stop its own files.
    for (const Entry& entry : folders) {
        if (!entry.permissions)
            continue;
        const QString target = entry.name.isEmpty() ? staged : QDir(staged).filePath(entry.name);
        ::chmod(QFile::encodeName(target).constData(), (entry.permissions | 0700) & KModeMask);
    }
    for (const char* program : {KProgramName, KHelperName}) {
        const QFileInfo info(QDir(staged).filePath(QString("bin/") + program));
        if (!info.isFile() || info.isSymLink() || !info.isExecutable())
            return Fail(QString("refused package: bin/%1 is not an executable file.").arg(program));
    }
    return true;
}

bool UpdatePackageInstaller::Swap(const QString& staged, const QString& root, const QString& backup)
{
    const QByteArray stagedName = QFile::encodeName(staged);
    const QByteArray rootName = QFile::encodeName(root);
    // Every unpacked file and folder is on the disk before the installation takes its place,
    // and the parent's new entries are flushed after: a power cut never leaves a torn
    // installation under the installed path.
    if (!FileCommit::FlushTree(staged))
        return Fail("could not copy update content: the unpacked files cannot be flushed.");
    const QString parent = QFileInfo(root).absolutePath();
    // The staging folder's own entries too (the staged installation in it, it in the parent):
    // where the swap takes two renames, the installed program moves into the staging folder
    // first, and a staging folder lost to a power cut would take it along.
    const QString staging = QFileInfo(staged).absolutePath();
    if (!FileCommit::FlushFolder(staging) || !FileCommit::FlushFolder(parent))
        return Fail("could not copy update content: the staging folder cannot be flushed.");
    // One step: at every moment the installed path holds one whole installation.
    if (::renameat2(AT_FDCWD, stagedName.constData(), AT_FDCWD, rootName.constData(), RENAME_EXCHANGE) == 0) {
        FileCommit::FlushFolder(parent);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return Fail(QString("could not copy update content (error %1).").arg(errno));

    // The file system cannot exchange: two renames, the installed program put back on failure.
    if (!Rename(root, backup))
        return Fail("could not copy update content: the installed program cannot be moved.");
    if (!Rename(staged, root)) {
        const int error = errno;
        if (!Rename(backup, root))
            LOG_ERROR("InstallUpdatePackage: the installed program could not be put back from " + backup);
        return Fail(QString("could not copy update content (error %1).").arg(error));
    }
    FileCommit::FlushFolder(parent);
    return true;
}

bool UpdatePackageInstaller::Install()
{
    _error.clear();
    const QString root = InstallFolder();
    if (root.isEmpty())
        return Fail("the running program is not inside an installation folder.");
    if (!CanInstall())
        return Fail("the installation folder " + root + " cannot be replaced by this user.");

    // One open file from here on: the bytes hashed are the bytes unpacked.
    const int fd = ::open(QFile::encodeName(_packagePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail("could not read the package " + _packagePath);
    const bool installed = InstallFrom(fd, root);
    ::close(fd);
    return installed;
}

bool UpdatePackageInstaller::InstallFrom(int fd, const QString& root)
{
    if (!VerifyHash(fd))
        return false;

    const QString parent = QFileInfo(root).path();
    QTemporaryDir staging(QDir(parent).filePath(StagingFolderPrefix() + "XXXXXX"));
    if (!staging.isValid())
        return Fail("could not crate temporary folder.");
    if (!Unpack(fd, staging.path()))
        return false;

    const QString staged = QDir(staging.path()).filePath(KStagedName);
    const QString backup = QDir(staging.path()).filePath(KBackupName);
    Report(Step::Swapping, 0, 0);
    if (!Swap(staged, root, backup)) {
        // Keep the staging folder when it holds the only copy of the installed program.
        if (!QFileInfo(root).isDir() && QFileInfo(backup).isDir())
            staging.setAutoRemove(false);
        return false;
    }
    // The staging folder now holds the previous installation.
    Report(Step::RemovingPrevious, 0, 0);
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
