/*
 * Fills a volume folder with DCIM content for tests: camera videos, photos and plain files.
 * AddVideo passes its options to CachedVideo, which writes a video at the first request and keeps
 * its path in a process-wide cache, and then copies that file, so a test may change its copy
 * freely. The Add methods find their target through Folder, which creates the folder as a side
 * effect.
 */
#include "CameraCardFixture.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace VarneskTest {

namespace {

// Videos already written in this process, by their options, to be copied from.
QString CachedVideo(const CameraMp4Fixture::Options& options, QString* error)
{
    static QMutex guard;
    static QTemporaryDir cacheDir;
    static QHash<QString, QString> written;
    // Options equal in these six values share one file; without a preview track the count enters
    // as 0.
    const QString key = QString("%1-%2-%3-%4-%5-%6")
                            .arg(QString::fromLatin1(options.videoMode), options.fileId.toString())
                            .arg(options.seconds)
                            .arg(options.creationTime)
                            .arg(options.moovFirst)
                            .arg(options.previewTrack ? options.previewCount : 0);
    // Held while the video is written too, so two threads asking for one key cannot both write it.
    QMutexLocker locker(&guard);
    const auto it = written.constFind(key);
    if (it != written.constEnd())
        return it.value();
    // Numbered by the entries so far. Nothing is removed, so a stored video's name is not reused;
    // a failed write adds no entry and leaves its number to the next.
    const QString path = cacheDir.filePath(QString("video-%1.MP4").arg(written.size()));
    if (!CameraMp4Fixture::Write(path, options, nullptr, error))
        return QString();
    written.insert(key, path);
    return path;
}

} // namespace

CameraCardFixture::CameraCardFixture(const QString& volumePath)
    : m_volume(volumePath)
{
}

QString CameraCardFixture::Folder(const QString& folder) const
{
    const QString path = QDir(m_volume).filePath("DCIM/" + folder);
    QDir().mkpath(path);
    return path;
}

CameraMp4Fixture::Options CameraCardFixture::VideoOptions(const QByteArray& mode, const QUuid& id)
{
    CameraMp4Fixture::Options options;
    options.videoMode = mode;
    options.seconds = 1;
    options.previewCount = 2;
    // A negative version makes Write leave out the sensor atom.
    options.sensorVersion = -1;
    if (!id.isNull())
        options.fileId = id;
    return options;
}

ExifJpegFixture CameraCardFixture::CameraPhoto(int number, ExifJpegFixture::ByteOrder order)
{
    ExifJpegFixture photo;
    photo.byteOrder = order;
    photo.make = "Korvane";
    photo.model = "Korvane Ostrel";
    // Photo 75 gets 10:01:15. The time starts again at 10:00:00 with number 3600, while the
    // 12-digit end of the id below stays distinct.
    photo.dateTimeOriginal = QString("2016:07:14 10:%1:%2")
                                 .arg(number / 60 % 60, 2, 10, QChar('0'))
                                 .arg(number % 60, 2, 10, QChar('0'))
                                 .toLatin1();
    photo.imageUniqueId = QString("0f8fad5b-d9cb-469f-a165-%1").arg(number, 12, 10, QChar('0')).toLatin1();
    photo.latitude = {{52, 1}, {22, 1}, {quint32(1200 + number), 100}};
    photo.latitudeRef = "S";
    photo.longitude = {{4, 1}, {53, 1}, {24, 1}};
    photo.longitudeRef = "W";
    QImage thumbnail(32, 24, QImage::Format_RGB32);
    thumbnail.fill(QColor::fromHsv(number * 37 % 360, 200, 200));
    photo.thumbnail = thumbnail;
    return photo;
}

QByteArray CameraCardFixture::CamInfo(const QByteArray& serialNumber, const QByteArray& firmwareVersion)
{
    return "{\n    \"CameraSerialNumber\": \"" + serialNumber + "\",\n    \"ApplicationVersion\": \"" + firmwareVersion
           + "\"\n}\n";
}

bool CameraCardFixture::AddVideo(const QString& folder, const QString& name,
                                 const CameraMp4Fixture::Options& options, QString* error) const
{
    const QString source = CachedVideo(options, error);
    if (source.isEmpty())
        return false;
    const QString target = QDir(Folder(folder)).filePath(name);
    // QFile::copy does not overwrite, so a file of an earlier call must go first.
    QFile::remove(target);
    return QFile::copy(source, target);
}

bool CameraCardFixture::AddPhoto(const QString& folder, const QString& name, const ExifJpegFixture& photo) const
{
    return photo.Save(QDir(Folder(folder)).filePath(name));
}

bool CameraCardFixture::AddFile(const QString& folder, const QString& name, const QByteArray& content) const
{
    QFile file(QDir(Folder(folder)).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace VarneskTest
