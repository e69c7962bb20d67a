#include "LeftoverFiles.h"

#include "Logger.h"
#include "ScratchFolders.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSettings>

#include <algorithm>

#include <unistd.h>

namespace Varnesk {

namespace {

// The settings key of the unfinished files: "<process tag>\t<path>" each.
const char KUnfinishedFilesKey[] = "unfinished-files";
// The settings key of the folders made by exports, in the same form.
const char KMadeFoldersKey[] = "made-folders";
// A folder without its lock may be one whose run has not taken the lock yet.
constexpr qint64 KUnlockedFolderGraceSeconds = 60;

// One read-change-write of the list at a time within the process; QSettings keeps processes
// apart.
QMutex s_listMutex;

bool OwnedByUser(const QFileInfo& info)
{
    return info.ownerId() == uint(::getuid());
}

} // namespace

std::unique_ptr<QLockFile> LeftoverFiles::LockFolder(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(ScratchFolders::KFolderLockName));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        LOG_WARNING(QString("LeftoverFiles::LockFolder: cannot lock %1").arg(folder));
        return nullptr;
    }
    return lock;
}

QString LeftoverFiles::ProcessTag(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces; the start time is the 20th field after it.
    const int close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (close < 0 || fields.size() < 20)
        return QString();
    return QString("%1 %2").arg(pid).arg(QString::fromLatin1(fields.at(19)));
}

namespace {

void Remember(const char* key, const QString& path)
{
    const QString entry = LeftoverFiles::ProcessTag(QCoreApplication::applicationPid()) + "\t" + path;
    QMutexLocker locker(&s_listMutex);
    QSettings settings;
    QStringList list = settings.value(key).toStringList();
    list.append(entry);
    settings.setValue(key, list);
    // On the disk with its folder before the hidden file is made: a power cut must not keep a
    // hidden file (its folder flushed by a neighbour's commit) and lose its entry here. A lost
    // forget or clean-up only has the next start look once more at a path that is gone.
    SettingsFile::Sync(settings);
}

void Forget(const char* key, const QString& path)
{
    const QString entry = LeftoverFiles::ProcessTag(QCoreApplication::applicationPid()) + "\t" + path;
    QMutexLocker locker(&s_listMutex);
    QSettings settings;
    QStringList list = settings.value(key).toStringList();
    if (list.removeAll(entry) == 0)
        return;
    if (list.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, list);
    settings.sync();
}

// The entries of `key` whose run is gone are taken out of the list and returned as paths;
// those of running processes stay. Called under s_listMutex.
QStringList TakeEntriesOfEndedRuns(QSettings& settings, const char* key)
{
    const QStringList list = settings.value(key).toStringList();
    QStringList kept;
    QStringList ended;
    for (const QString& entry : list) {
        const QString tag = entry.section('\t', 0, 0);
        const QString path = entry.section('\t', 1);
        const qint64 pid = tag.section(' ', 0, 0).toLongLong();
        if (path.isEmpty())
            continue;
        if (pid > 0 && LeftoverFiles::ProcessTag(pid) == tag)
            kept << entry;
        else
            ended << path;
    }
    if (kept.size() != list.size()) {
        if (kept.isEmpty())
            settings.remove(key);
        else
            settings.setValue(key, kept);
        settings.sync();
    }
    return ended;
}

} // namespace

void LeftoverFiles::RememberUnfinishedFile(const QString& path)
{
    Remember(KUnfinishedFilesKey, path);
}

void LeftoverFiles::ForgetUnfinishedFile(const QString& path)
{
    Forget(KUnfinishedFilesKey, path);
}

void LeftoverFiles::RememberMadeFolder(const QString& path)
{
    Remember(KMadeFoldersKey, path);
}

void LeftoverFiles::ForgetMadeFolder(const QString& path)
{
    Forget(KMadeFoldersKey, path);
}

QStringList LeftoverFiles::RemoveLeftovers(const QString& parent, const QStringList& prefixes)
{
    QStringList removed;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList folders =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        const bool named = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                       [&folder](const QString& prefix) { return folder.fileName().startsWith(prefix); });
        if (!named || !OwnedByUser(folder))
            continue;
        const QString lockPath = QDir(folder.filePath()).filePath(ScratchFolders::KFolderLockName);
        if (!QFileInfo::exists(lockPath) && folder.lastModified().secsTo(now) < KUnlockedFolderGraceSeconds)
            continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        // Held by a living process: in use by a running instance.
        if (!lock.tryLock(0))
            continue;
        // The folder goes with the lock: let go of it first.
        lock.unlock();
        if (QDir(folder.filePath()).removeRecursively())
            removed << folder.filePath();
        else
            LOG_WARNING(QString("LeftoverFiles::RemoveLeftovers: could not remove %1").arg(folder.filePath()));
    }

    QMutexLocker locker(&s_listMutex);
    QSettings settings;
    // Those of exports that still run stay remembered.
    for (const QString& path : TakeEntriesOfEndedRuns(settings, KUnfinishedFilesKey)) {
        // With the file go the hidden copies made beside it under its name (".<name>-XXXXXX.<suffix>",
        // as a step that rewrites it whole does).
        const QFileInfo file(path);
        QFileInfoList files{file};
        files += file.dir().entryInfoList({"." + file.completeBaseName() + "-??????." + file.suffix()},
                                          QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& one : files) {
            if (!one.isFile() || one.isSymLink() || !OwnedByUser(one))
                continue;
            if (QFile::remove(one.filePath()))
                removed << one.filePath();
            else
                LOG_WARNING(QString("LeftoverFiles::RemoveLeftovers: could not remove %1").arg(one.filePath()));
        }
    }
    // Only an empty folder is removed (rmdir refuses any other): one that holds a finished
    // movie, or anything the user put there, stays as it is.
    for (const QString& path : TakeEntriesOfEndedRuns(settings, KMadeFoldersKey)) {
        const QFileInfo folder(path);
        if (!folder.isDir() || folder.isSymLink() || !OwnedByUser(folder))
            continue;
        if (QDir().rmdir(folder.absoluteFilePath()))
            removed << path;
    }
    for (const QString& path : removed)
        LOG_MESSAGE(QString("Removed what an earlier run left: %1").arg(path));
    return removed;
}

QStringList LeftoverFiles::RemoveOwnFolders(const QString& parent, const QString& prefix)
{
    QStringList removed;
    const QFileInfoList folders =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (!folder.fileName().startsWith(prefix) || !OwnedByUser(folder))
            continue;
        if (QDir(folder.filePath()).removeRecursively()) {
            removed << folder.filePath();
            LOG_MESSAGE(QString("Removed what an earlier run left: %1").arg(folder.filePath()));
        } else {
            LOG_WARNING(QString("LeftoverFiles::RemoveOwnFolders: could not remove %1").arg(folder.filePath()));
        }
    }
    return removed;
}

} // namespace Varnesk
