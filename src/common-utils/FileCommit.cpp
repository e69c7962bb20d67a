#include "FileCommit.h"

#include "Logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRandomGenerator>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace Varnesk {

namespace {

std::atomic<FileCommit::Hook> sRemember{nullptr};
std::atomic<FileCommit::Hook> sForget{nullptr};

// The tests' observer. It is called outside the lock, so that an observer that holds one step
// (a test that stops a writer right before its rename) holds no other thread's flushes; the
// calls under way are counted so that replacing it waits for them.
struct ObserverState
{
    std::mutex mutex;
    std::condition_variable idle;
    std::shared_ptr<const FileCommit::Observer> observer; // (mutex)
    int calls = 0;                                        // (mutex) calls under way
};

ObserverState& Observers()
{
    static ObserverState state;
    return state;
}

void Observe(const QString& event)
{
    ObserverState& state = Observers();
    std::shared_ptr<const FileCommit::Observer> observer;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.observer)
            return;
        observer = state.observer;
        ++state.calls;
    }
    (*observer)(event);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        --state.calls;
    }
    state.idle.notify_all();
}

// The hidden files of this process not committed or discarded yet.
std::mutex& UnfinishedMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString>& Unfinished()
{
    static QSet<QString> paths;
    return paths;
}

void SetUnfinished(const QString& path, bool unfinished)
{
    std::lock_guard<std::mutex> lock(UnfinishedMutex());
    if (unfinished)
        Unfinished().insert(path);
    else
        Unfinished().remove(path);
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// fsync of the file or folder at path, opened for reading only (enough on Linux).
bool Flush(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    int result = ::fsync(fd);
    while (result != 0 && errno == EINTR)
        result = ::fsync(fd);
    ::close(fd);
    if (result != 0)
        return false;
    Observe(QString(folder ? "flush-folder %1" : "flush %1").arg(path));
    return true;
}

} // namespace

FileCommit::FileCommit(const QString& destination)
    : _destination(QFileInfo(destination).absoluteFilePath())
{
}

FileCommit::~FileCommit()
{
    Discard();
}

bool FileCommit::Fail(const QString& reason, QString* error)
{
    if (error)
        *error = reason;
    Discard();
    return false;
}

bool FileCommit::Create(QString* error)
{
    Discard();
    const QFileInfo target(_destination);
    const QString suffix = target.suffix().isEmpty() ? QString() : "." + target.suffix();
    const QString stem = target.absoluteDir().filePath("." + target.completeBaseName() + "-");
    const Hook remember = sRemember.load();
    const Hook forget = sForget.load();
    static const char KNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int lastError = EEXIST;
    for (int attempt = 0; attempt < 100 && lastError == EEXIST; ++attempt) {
        QString name = stem;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(KNameCharacters[QRandomGenerator::global()->bounded(int(sizeof KNameCharacters) - 1)]);
        name += suffix;
        // Remembered before it exists: a run killed right after the file is made still leaves
        // it to the next start.
        if (remember)
            remember(name);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            _partial = name;
            _remembered = remember != nullptr;
            SetUnfinished(_partial, true);
            return true;
        }
        lastError = errno;
        if (remember && forget)
            forget(name);
    }
    if (error)
        *error = ErrnoText(lastError);
    return false;
}

bool FileCommit::Commit(Mode mode, QString* error, const std::function<bool()>& mayRename)
{
    if (_partial.isEmpty())
        return Fail("nothing was written", error);
    const QFileInfo target(_destination);
    const QFileDevice::Permissions permissions =
        target.exists() ? QFile::permissions(_destination)
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                              | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(_partial, permissions);
    // The data first: a rename that reaches the disk before the data would leave an empty or
    // torn file under the final name after a power cut.
    if (!FlushFile(_partial))
        return Fail("cannot flush " + _partial + ": " + ErrnoText(errno), error);
    if (mayRename && !mayRename())
        return Fail("not put in place", error);

    const QByteArray from = QFile::encodeName(_partial);
    const QByteArray to = QFile::encodeName(_destination);
    if (mode == Mode::KeepExisting) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            // A file system that cannot refuse an existing name in the rename itself is asked first.
            if (errno != EINVAL && errno != ENOSYS)
                return Fail(ErrnoText(errno), error);
            if (target.exists() || target.isSymLink())
                return Fail(ErrnoText(EEXIST), error);
            if (::rename(from.constData(), to.constData()) != 0)
                return Fail(ErrnoText(errno), error);
        }
    } else if (::rename(from.constData(), to.constData()) != 0) {
        return Fail(ErrnoText(errno), error);
    }
    Observe(QString("rename %1 -> %2").arg(_partial, _destination));
    const QString renamed = _partial;
    SetUnfinished(renamed, false);
    _partial.clear();
    if (_remembered) {
        _remembered = false;
        if (const Hook forget = sForget.load())
            forget(renamed);
    }
    // The new entry itself: without it the folder may still name the old file after a power cut.
    // The file is in place whatever comes of this.
    if (!FlushFolder(target.absolutePath()))
        LOG_WARNING("FileCommit: cannot flush the folder " + target.absolutePath() + ": " + ErrnoText(errno));
    return true;
}

void FileCommit::Discard()
{
    if (_partial.isEmpty())
        return;
    const QFileInfo partial(_partial);
    if (partial.exists() || partial.isSymLink())
        QFile::remove(_partial);
    SetUnfinished(_partial, false);
    if (_remembered) {
        _remembered = false;
        if (const Hook forget = sForget.load())
            forget(_partial);
    }
    _partial.clear();
}

bool FileCommit::FlushFile(const QString& path)
{
    return Flush(path, false);
}

bool FileCommit::FlushFolder(const QString& path)
{
    return Flush(path, true);
}

bool FileCommit::FlushTree(const QString& folder)
{
    bool flushed = true;
    // Files and sub-folders first, each folder after what it holds is on the disk.
    QStringList folders;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir())
            folders.prepend(path);
        else if (info.isFile())
            flushed = FlushFile(path) && flushed;
    }
    for (const QString& path : folders)
        flushed = FlushFolder(path) && flushed;
    return FlushFolder(folder) && flushed;
}

void FileCommit::DiscardAllUnfinished()
{
    QSet<QString> paths;
    {
        std::lock_guard<std::mutex> lock(UnfinishedMutex());
        paths.swap(Unfinished());
    }
    const Hook forget = sForget.load();
    for (const QString& path : paths) {
        QFile::remove(path);
        if (forget)
            forget(path);
    }
}

void FileCommit::SetUnfinishedFileHooks(Hook remember, Hook forget)
{
    sRemember = remember;
    sForget = forget;
}

void FileCommit::SetObserver(Observer observer)
{
    ObserverState& state = Observers();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.observer = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
    // The calls of the one before end first: what it uses may go once this returns.
    state.idle.wait(lock, [&state] { return state.calls == 0; });
}

} // namespace Varnesk
