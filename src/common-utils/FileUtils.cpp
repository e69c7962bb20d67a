#include "FileUtils.h"

#include "Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <sys/stat.h>

namespace Varnesk {

namespace {

// Gives the owner read and write access (and search access to a folder) before a retry.
// Never follows a symbolic link and leaves the group and other bits alone.
void GrantOwnerAccess(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return;
    mode_t mode = info.st_mode & 07777;
    mode |= S_IRUSR | S_IWUSR;
    if (S_ISDIR(info.st_mode))
        mode |= S_IXUSR;
    ::chmod(native.constData(), mode);
}

} // namespace

bool FileUtils::RemoveNonEmptyDir(const QString& path, bool recursive)
{
    const QFileInfo target(path);
    if (!target.exists() && !target.isSymLink())
        return true;

    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool ok = (!entry.isDir() || entry.isSymLink() || !recursive)
                            ? RemoveFile(entry.absoluteFilePath())
                            : RemoveNonEmptyDir(entry.absoluteFilePath(), recursive);
        if (!ok) {
            qDebug().noquote() << "Failed to remove " + entry.absoluteFilePath();
            return false;
        }
    }
    return dir.rmdir(dir.absolutePath());
}

bool FileUtils::RemoveFile(const QString& path)
{
    QFile file(path);
    if (file.remove())
        return true;
    GrantOwnerAccess(path);
    if (file.remove())
        return true;
    LOG_WARNING(QString("RemoveFile failed, path %1, error code: %2").arg(path).arg(file.error()));
    return false;
}

bool FileUtils::IsDirEmpty(const QDir& dir)
{
    if (!dir.exists())
        return true;
    // Every file counts except ".DS_Store", whatever its name looks like: a non-recursive
    // removal must never meet a file this test did not see. Sub-folders count only when
    // their names hold a ".", as the camera's folders never do.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == ".DS_Store")
            continue;
        if (entry.isDir() && !entry.isSymLink() && !name.contains('.'))
            continue;
        return false;
    }
    return true;
}

bool FileUtils::IsPathUnder(const QString& root, const QString& path)
{
    QString base = QDir::fromNativeSeparators(root);
    const QString file = QDir::fromNativeSeparators(path);
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    if (base.isEmpty() || !file.startsWith(base))
        return false;
    // The prefix must end at a component boundary: the root itself, or a "/" after it.
    return file.size() == base.size() || base == "/" || file.at(base.size()) == '/';
}

QString FileUtils::PlainSuffix(const QString& path, const QString& fallback)
{
    QString suffix;
    for (const QChar c : QFileInfo(path).suffix()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            suffix += c;
    }
    return suffix.isEmpty() ? fallback : suffix;
}

} // namespace Varnesk
