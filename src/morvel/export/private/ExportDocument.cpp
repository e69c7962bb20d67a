#include "ExportDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace Varnesk {

namespace {

// Name choice of every export in the process goes through this lock, so that two jobs
// never settle on the same free name.
QMutex& FreeNameLock()
{
    static QMutex lock;
    return lock;
}

// The names chosen by the documents of this process that are not in place yet: taken for the
// next choice as a file is. Guarded by FreeNameLock.
QSet<QString>& ChosenNames()
{
    static QSet<QString> names;
    return names;
}

// `first`, else numbered(1), numbered(2) and so on: the first name that no file (nor folder)
// holds and that is not in `taken`.
QString FirstFreeName(const QString& first, const std::function<QString(int)>& numbered, const QSet<QString>& taken)
{
    QString path = first;
    for (int n = 1; QFileInfo::exists(path) || taken.contains(path); ++n)
        path = numbered(n);
    return path;
}

QString KmlPath(const QString& dir, const QString& baseName, const QString& suffix, const QSet<QString>& taken)
{
    const QString stem = dir + QDir::separator() + baseName;
    return FirstFreeName(stem + QString("_%1.kml").arg(suffix),
                         [&stem, &suffix](int n) { return stem + QString("_%1(%2).kml").arg(suffix).arg(n); }, taken);
}

QString GpxPath(const QString& dir, const QString& baseName, const QSet<QString>& taken)
{
    const QString stem = dir + QDir::separator() + baseName;
    return FirstFreeName(stem + ".gpx", [&stem](int n) { return stem + QString("(%1).gpx").arg(n); }, taken);
}

} // namespace

std::unique_ptr<ExportDocument> ExportDocument::Kml(const QString& dir, const QString& baseName,
                                                    const QString& suffix)
{
    QMutexLocker locker(&FreeNameLock());
    return std::unique_ptr<ExportDocument>(new ExportDocument(KmlPath(dir, baseName, suffix, ChosenNames())));
}

std::unique_ptr<ExportDocument> ExportDocument::Gpx(const QString& dir, const QString& baseName)
{
    QMutexLocker locker(&FreeNameLock());
    return std::unique_ptr<ExportDocument>(new ExportDocument(GpxPath(dir, baseName, ChosenNames())));
}

QString ExportDocument::FreeKmlPath(const QString& dir, const QString& baseName, const QString& suffix)
{
    return KmlPath(dir, baseName, suffix, {});
}

QString ExportDocument::FreeGpxPath(const QString& dir, const QString& baseName)
{
    return GpxPath(dir, baseName, {});
}

ExportDocument::ExportDocument(const QString& path)
    : _path(path)
    , _commit(path)
{
    ChosenNames().insert(_path);
}

ExportDocument::~ExportDocument()
{
    _file.close();
    _commit.Discard();
    QMutexLocker locker(&FreeNameLock());
    ChosenNames().remove(_path);
}

bool ExportDocument::Open(QString* error)
{
    if (!_commit.Create(error))
        return false;
    _file.setFileName(_commit.PartialPath());
    if (_file.open(QIODevice::WriteOnly))
        return true;
    *error = _file.errorString();
    _commit.Discard();
    return false;
}

bool ExportDocument::Commit(QString* error, const std::function<bool()>& mayRename)
{
    return _commit.Commit(FileCommit::Mode::KeepExisting, error, mayRename);
}

} // namespace Varnesk
