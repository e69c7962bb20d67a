/*
 * Checks MediaFile, the value that stands for a recording on a camera card or in the library,
 * against files the tests build: movies, photos, photo series and damaged files. Tests write onto
 * a fresh card folder, build the media from the path and compare it with the fixture's values or
 * with outside tools. A second theme is sharing: copies of a media work on one record, whether
 * they passed through a thread, a queued signal, a QVariant or a LibraryMedia. VideoFilesManager
 * holds the movies open behind this, so main() creates it before the tests and releases it after
 * them, while the application object still exists.
 */
#include "MediaFile.h"

#include "LogCapture.h"
#include "CameraCardFixture.h"
#include "GifFixture.h"
#include "ImageExifReader.h"
#include "LibraryMedia.h"
#include "MovieFixture.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtEndian>
#include <QtTest>

#include <functional>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ExifJpegFixture;
using VarneskTest::GifBytes;

Q_DECLARE_METATYPE(ExifJpegFixture)

// Writes one recording of a row onto the card: its file name and its full path.
using RecordingBuilder = std::function<void(CameraCardFixture& card, const QString& name, const QString& path)>;
// Allows brokenRecordings_data() to keep the function that builds each file in a data column of
// its own.
Q_DECLARE_METATYPE(RecordingBuilder)

namespace {

const QString KFolder = "100KVCAM";

// The highlight count expected of an untouched fixture movie. Only highlights in use count, so
// unused entries among the defaults are left out; tests that add a manual highlight expect this
// number plus one.
int InUseHighlights()
{
    int count = 0;
    for (const auto& highlight : CameraMp4Fixture::DefaultHighlights())
        count += highlight.InUse() ? 1 : 0;
    return count;
}

// Returns exiftool's values for one file, or an empty object when the program fails, which the
// caller has to check. Without -G the keys carry no group: it is "Make" here, not "EXIF:Make".
QJsonObject Exiftool(const QString& path)
{
    QByteArray output;
    if (VarneskTest::RunProcess("exiftool", {"-n", "-json", path}, &output) != 0)
        return {};
    return QJsonDocument::fromJson(output).array().at(0).toObject();
}

// A photo of another maker without a taken time.
ExifJpegFixture OtherPhoto()
{
    ExifJpegFixture photo;
    photo.make = QByteArray("Velotrax\0", 9);
    photo.model = QByteArray("VT-9\0", 5);
    // The photo has an id although it is not the camera's. As a single photo it reports this id,
    // but in a series it must not add it, which photoSeries() checks.
    photo.imageUniqueId = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    return photo;
}

// Qt's JPEG writer adds no EXIF, so these bytes are a whole, decodable picture about which an EXIF
// reader finds nothing.
QByteArray PlainJpeg()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Keeps the first size bytes of the file. It is opened for reading and writing because WriteOnly
// alone would empty it on opening.
bool Truncate(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(size);
}

// Offset of the first top-level box of the given type; -1 when there is none.
qint64 TopLevelBox(const QString& path, const QByteArray& type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // An MP4 file is a chain of boxes, each starting with 4 bytes of size, high byte first and
    // header included, and 4 bytes of type. A first box of size 32 at offset 0 thus puts the next
    // one at 32.
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(8);
        const quint32 size = qFromBigEndian<quint32>(header.constData());
        if (header.mid(4, 4) == type)
            return at;
        // Sizes 0 (up to the end of the file) and 1 (a longer size field follows) are not
        // followed; with 0 the loop would also stay in place for good. The type is compared first,
        // so a box with such a size can still be found itself.
        if (size < 8)
            return -1;
        at += size;
    }
    return -1;
}

// Carries a media through a queued signal, as the finder and the library do.
class Courier : public QObject
{
    Q_OBJECT
public:
    MediaFile received;
signals:
    // Spelled with its namespace because copiesShareOneRecord() connects with SIGNAL() and SLOT(),
    // which compare parameter types as text.
    void Send(Varnesk::MediaFile media);
public slots:
    void OnReceive(Varnesk::MediaFile media) { received = media; }
};

} // namespace

class TestMediaFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void videoValues_data();
    void videoValues();
    void photoValuesMatchExiftool_data();
    void photoValuesMatchExiftool();
    void photoSeries_data();
    void photoSeries();
    void brokenRecordings_data();
    void brokenRecordings();
    void copiesShareOneRecord();
    void identityAndHash();
    void comparisons();
    void deleteFiles_data();
    void deleteFiles();
    void deleteNeverRemovesTheCurrentFolder();
    void libraryMedia();

private:
    QString NewCard();

    QTemporaryDir m_root;
    // Raised by each NewCard(), so every test and data row gets a folder of its own and file names
    // such as M0010001.MP4 can be used again without meeting earlier files.
    int m_cards = 0;
    QString m_library;
};

QString TestMediaFile::NewCard()
{
    const QString path = m_root.filePath(QString("card%1").arg(++m_cards));
    QDir().mkpath(path);
    return path;
}

void TestMediaFile::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_library = m_root.filePath("library");
    OstrelMorvelSettings settings;
    // The library path has to be set before OriginalsPath() and LogsPath() are asked for.
    // deleteFiles() builds its own settings object and relies on finding this library with both
    // folders in place.
    settings.SetLibraryPath(m_library);
    settings.sync();
    QVERIFY(QDir().mkpath(settings.OriginalsPath()));
    QVERIFY(QDir().mkpath(settings.LogsPath()));
    // The type must be registered under this very name, and its id must be the one MediaFile
    // publishes.
    QCOMPARE(QMetaType::type("MediaFile"), MediaFile::MetaTypeId);
    QVERIFY(QMetaType::type("MediaFileList") != QMetaType::UnknownType);
}

void TestMediaFile::videoValues_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("type");
    QTest::newRow("normal") << QByteArray("normal") << int(MFTVideo);
    QTest::newRow("slow motion") << QByteArray("slow_motion") << int(MFTSlowMotion);
    QTest::newRow("time lapse") << QByteArray("time_lapse") << int(MFTTimeLapse);
    QTest::newRow("cinematic") << QByteArray("cinematic") << int(MFTTimeCinema);
    QTest::newRow("night lapse is 8, not 4") << QByteArray("night_lapse") << int(MFTNightLapse);
    // Everything is still read; only the type makes it unusable.
    QTest::newRow("unknown mode") << QByteArray("party_mode") << int(MFTInvalid);
}

void TestMediaFile::videoValues()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, type);
    CameraCardFixture card(NewCard());
    const QUuid id = QUuid::createUuid();
    QString error;
    QVERIFY2(card.AddVideo(KFolder, "M0010001.MP4", CameraCardFixture::VideoOptions(mode, id), &error),
             qPrintable(error));
    const QString path = QDir(card.Folder(KFolder)).filePath("M0010001.MP4");

    const MediaFile media(path, true, true);
    QCOMPARE(int(media.GetType()), type);
    // An unknown mode makes the media invalid without making it corrupt: the two flags are
    // independent, and file, size, ids, highlights, date and duration are still filled in.
    QCOMPARE(media.IsValid(), type != MFTInvalid);
    QCOMPARE(media.IsVideo(), type != MFTInvalid);
    QVERIFY(media.IsKV());
    QVERIFY(!media.IsCorrupt());
    QCOMPARE(media.GetFileID(), path);
    QCOMPARE(media.GetFiles(), QStringList{path});
    QCOMPARE(media.GetSize(), QFileInfo(path).size());
    QCOMPARE(media.GetKVIDs(), QSet<QUuid>{id});
    QCOMPARE(int(media.GetHighlightsCount()), InUseHighlights());

    const QJsonObject probe = VarneskTest::ProbeMovie(path);
    const QJsonObject format = probe.value("format").toObject();
    // The expected date and duration come from probing the file, not from the fixture's options,
    // so they hold whatever the fixture chose to write.
    const QDateTime created =
        QDateTime::fromString(format.value("tags").toObject().value("creation_time").toString(), Qt::ISODateWithMs);
    QVERIFY(created.isValid());
    QCOMPARE(media.GetFootageDateTime(), created);
    // The comparison above is one of moments and would pass for UTC as well, so the local time
    // spec is checked by itself.
    QCOMPARE(media.GetFootageDateTime().timeSpec(), Qt::LocalTime);
    QVERIFY2(qAbs(media.GetDuration() - format.value("duration").toString().toDouble()) < 0.05,
             qPrintable(QString::number(media.GetDuration())));

    QCOMPARE(media.GetThumbnail().height(), 144);
    // A preview on request needs a usable media.
    if (media.IsValid()) {
        QCOMPARE(media.GetThumbnail(0.9).height(), 144);
        // Guards against an argument that is ignored: the preview on request has to be a different
        // picture from the stored thumbnail.
        QVERIFY(media.GetThumbnail(0.9) != media.GetThumbnail());
    } else {
        // The type alone stands in the way here, since the same file has just delivered its stored
        // thumbnail.
        QVERIFY(media.GetThumbnail(0.9).isNull());
    }
}

void TestMediaFile::photoValuesMatchExiftool_data()
{
    QTest::addColumn<ExifJpegFixture>("photo");
    QTest::addColumn<bool>("embeddedThumbnail");
    QTest::newRow("camera photo, Intel") << CameraCardFixture::CameraPhoto(1, ExifJpegFixture::Intel) << true;
    QTest::newRow("camera photo, Motorola") << CameraCardFixture::CameraPhoto(2, ExifJpegFixture::Motorola) << true;
    ExifJpegFixture bare = CameraCardFixture::CameraPhoto(3);
    bare.thumbnail = QImage();
    QTest::newRow("no embedded thumbnail") << bare << false;
    // One more digit in the model makes the photo another camera's. It stays a valid photo with
    // its embedded thumbnail; just IsKV() turns false.
    ExifJpegFixture modelNumber = CameraCardFixture::CameraPhoto(4);
    modelNumber.model = "Korvane Ostrel 2";
    QTest::newRow("other model") << modelNumber << true;
    QTest::newRow("other maker, no date") << OtherPhoto() << false;
}

void TestMediaFile::photoValuesMatchExiftool()
{
    QFETCH(ExifJpegFixture, photo);
    QFETCH(bool, embeddedThumbnail);
    CameraCardFixture card(NewCard());
    QVERIFY(card.AddPhoto(KFolder, "IMG_0001.JPG", photo));
    const QString path = QDir(card.Folder(KFolder)).filePath("IMG_0001.JPG");
    const QJsonObject tool = Exiftool(path);
    QVERIFY(!tool.isEmpty());

    // Set up before the media is built, because the message about the missing thumbnail is written
    // during construction.
    LogCapture log;
    const MediaFile media(path, true, true);
    QCOMPARE(media.GetType(), MFTPhoto);
    QVERIFY(media.IsValid());
    QVERIFY(!media.IsCorrupt());
    QCOMPARE(media.GetDuration(), 0.0f);
    QCOMPARE(media.IsKV(), tool.value("Make").toString() == "Korvane"
                               && tool.value("Model").toString() == "Korvane Ostrel");
    const QString toolId = tool.value("ImageUniqueID").toString();
    QCOMPARE(media.GetKVIDs(), QSet<QUuid>{QUuid(toolId)});

    const QString toolDate = tool.value("DateTimeOriginal").toString();
    if (toolDate.isEmpty()) {
        // No taken time: the file's own date stands in.
        QVERIFY(media.GetFootageDateTime().isValid());
        // The file was written moments ago, so its date must be near the current time; 600 seconds
        // leave room for a slow machine.
        QVERIFY(qAbs(media.GetFootageDateTime().secsTo(QDateTime::currentDateTime())) < 600);
    } else {
        // The digits in EXIF are read as UTC, so the date is turned back to UTC before its text is
        // compared; in local time it would differ by the zone's offset.
        QCOMPARE(media.GetFootageDateTime().toUTC().toString("yyyy:MM:dd hh:mm:ss"), toolDate);
    }

    const ImageExifReader reader(media.GetFiles().first());
    double longitude = 0, latitude = 0;
    QCOMPARE(reader.GetGPSCoordinates(longitude, latitude), tool.contains("GPSLatitude"));
    if (tool.contains("GPSLatitude")) {
        QVERIFY(qAbs(latitude - tool.value("GPSLatitude").toDouble()) < 1e-6);
        QVERIFY(qAbs(longitude - tool.value("GPSLongitude").toDouble()) < 1e-6);
    }

    QCOMPARE(media.GetThumbnail().height(), 144);
    // Both kinds of photo end up with a thumbnail 144 pixels high, so the log is what shows
    // whether the embedded one was used or the whole picture had to be decoded.
    QCOMPARE(log.Contains("No thumbnail found. Loading whole image as thumbnail."), !embeddedThumbnail);

    // Without the thumbnail at build time it is loaded on request, from EXIF only.
    const MediaFile lazy(path, false);
    QVERIFY(lazy.GetThumbnail().isNull());
    // The media is const and LoadThumbnail() is not, so it is called on a temporary copy. The
    // result reaches lazy because both share one record.
    MediaFile(lazy).LoadThumbnail();
    QCOMPARE(lazy.GetThumbnail().isNull(), !embeddedThumbnail);
}

void TestMediaFile::photoSeries_data()
{
    // Kinds of member: 0 camera photo, 1 another maker's photo without date, 2 no EXIF.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("kept");
    // Photo number whose taken time the series takes; 0 none; -1 the first member file's date.
    QTest::addColumn<int>("dateFrom");

    // The files are given as 2, 1, 3 but must be kept as 1, 2, 3, and the date comes from photo 1,
    // the first after sorting, not the first given.
    QTest::newRow("continuous, out of order")
        << QStringList{"C0010002.JPG", "C0010001.JPG", "C0010003.JPG"} << QList<int>{0, 0, 0}
        << int(MFTPhotoContinuous) << QStringList{"C0010001.JPG", "C0010002.JPG", "C0010003.JPG"} << 1;
    // The member without EXIF is dropped, so the series and its date begin with photo 2.
    QTest::newRow("burst whose first file is not the camera's")
        << QStringList{"I0020001.JPG", "I0020002.JPG", "I0020003.JPG"} << QList<int>{2, 0, 0}
        << int(MFTPhotoBurst) << QStringList{"I0020002.JPG", "I0020003.JPG"} << 2;
    // The names have the form of a continuous series, but with no photo of the camera among them
    // the type is invalid and no member is kept.
    QTest::newRow("no camera member")
        << QStringList{"C0030001.JPG", "C0030002.JPG"} << QList<int>{1, 2} << int(MFTInvalid) << QStringList{}
        << -1;
}

void TestMediaFile::photoSeries()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, kinds);
    QFETCH(int, type);
    QFETCH(QStringList, kept);
    QFETCH(int, dateFrom);
    CameraCardFixture card(NewCard());
    const QDir folder(card.Folder(KFolder));
    QStringList paths;
    QSet<QUuid> ids;
    for (int i = 0; i < names.count(); ++i) {
        // A name is a letter, three digits of series and four of photo number: C0010002.JPG gives
        // "0002", so 2. The fixture makes id and date from that number.
        const int number = names[i].mid(4, 4).toInt();
        const ExifJpegFixture photo = CameraCardFixture::CameraPhoto(number);
        if (kinds[i] == 0) {
            QVERIFY(card.AddPhoto(KFolder, names[i], photo));
            ids.insert(QUuid(QString::fromLatin1(photo.imageUniqueId)));
        } else if (kinds[i] == 1) {
            QVERIFY(card.AddPhoto(KFolder, names[i], OtherPhoto()));
        } else {
            QVERIFY(card.AddFile(KFolder, names[i], PlainJpeg()));
        }
        paths << folder.filePath(names[i]);
    }

    const MediaFile series(paths, true, true);
    // A series is known by the part its names share, so C0010002.JPG leads to the folder path
    // followed by C001, without number or suffix.
    QCOMPARE(series.GetFileID(), folder.filePath(names.first().left(4)));
    QCOMPARE(int(series.GetType()), type);
    QCOMPARE(series.IsValid(), type != MFTInvalid);
    QCOMPARE(series.IsPhotoCluster(), type != MFTInvalid);
    QCOMPARE(series.IsKV(), type != MFTInvalid);
    // A series from which no member is left counts as corrupt as well as invalid.
    QCOMPARE(series.IsCorrupt(), type == MFTInvalid);
    QStringList keptPaths;
    for (const QString& name : kept)
        keptPaths << folder.filePath(name);
    QCOMPARE(series.GetFiles(), keptPaths);
    QCOMPARE(series.GetSubMediaFileList().count(), kept.count());
    for (const MediaFile& member : series.GetSubMediaFileList()) {
        QCOMPARE(member.GetType(), MFTPhoto);
        QVERIFY(member.GetThumbnail().isNull()); // members are built without thumbnails
    }
    QCOMPARE(series.GetKVIDs(), ids);
    if (dateFrom == 0) {
        QVERIFY(!series.GetFootageDateTime().isValid());
    } else if (dateFrom < 0) {
        // A member without a taken time still lends the series its file's date.
        QVERIFY(qAbs(series.GetFootageDateTime().secsTo(QFileInfo(paths.first()).lastModified())) <= 2);
    } else {
        const QByteArray expected = CameraCardFixture::CameraPhoto(dateFrom).dateTimeOriginal;
        QCOMPARE(series.GetFootageDateTime().toUTC().toString("yyyy:MM:dd hh:mm:ss").toLatin1(), expected);
    }
}

void TestMediaFile::brokenRecordings_data()
{
    QTest::addColumn<RecordingBuilder>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("text file named as a movie")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString&) {
               QVERIFY(card.AddFile(KFolder, name, "not a movie at all\n"));
           })
        << "M1230001.MP4" << int(MFTInvalid) << false << false;
    // Half of the file is gone and with it the index, which this movie has behind its data. The
    // next row puts the index first, to cover the opposite case.
    QTest::newRow("camera movie cut before its index")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString& path) {
               QVERIFY(card.AddVideo(KFolder, name));
               QVERIFY(Truncate(path, QFileInfo(path).size() / 2));
           })
        << "M1230002.MP4" << int(MFTInvalid) << false << false;
    QTest::newRow("camera movie cut after its index")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString& path) {
               CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions();
               options.moovFirst = true;
               QVERIFY(card.AddVideo(KFolder, name, options));
               const qint64 mdat = TopLevelBox(path, "mdat");
               QVERIFY(mdat > 0);
               // Keeps 8 bytes from the start of the box, which is its header alone: the index is
               // whole, but none of the data it points to is left.
               QVERIFY(Truncate(path, mdat + 8));
           })
        << "M1230003.MP4" << int(MFTInvalid) << false << false;
    // Read but without a preview: the type stays, without thumbnail or date, and unprobed.
    QTest::newRow("camera movie without previews")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString&) {
               CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions();
               options.previewTrack = false;
               QVERIFY(card.AddVideo(KFolder, name, options));
           })
        << "M1230008.MP4" << int(MFTVideo) << false << false;
    // Holds one second of sound and no picture. It is a readable movie, yet without video it gets
    // no type, though it is not marked corrupt.
    QTest::newRow("movie without video from elsewhere")
        << RecordingBuilder([](CameraCardFixture&, const QString&, const QString& path) {
               QVERIFY(VarneskTest::MakeMovie(path,
                                              {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"}));
           })
        << "MOV_0004.MP4" << int(MFTInvalid) << false << false;
    // Corrupt and usable are not opposites: the type stays a video and the thumbnail is still
    // found, although no decoder takes the movie.
    QTest::newRow("camera movie no decoder takes")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString& path) {
               QVERIFY(card.AddVideo(KFolder, name));
               QVERIFY(CameraMp4Fixture::HideCodecs(path));
           })
        << "M1230005.MP4" << int(MFTVideo) << true << true;
    QTest::newRow("photo with lower-case suffix")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString&) {
               QVERIFY(card.AddPhoto(KFolder, name, CameraCardFixture::CameraPhoto(6)));
           })
        << "IMG_0006.jpg" << int(MFTPhoto) << false << true;
    // Unlike an unreadable movie, which is invalid but not corrupt, a photo file without EXIF is
    // reported as both.
    QTest::newRow("photo without EXIF")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString&) {
               QVERIFY(card.AddFile(KFolder, name, PlainJpeg()));
           })
        << "IMG_0007.JPG" << int(MFTInvalid) << true << false;
    // Whatever size a GIF claims, in a photo's name it is no photo.
    QTest::newRow("GIF named as a photo")
        << RecordingBuilder([](CameraCardFixture& card, const QString& name, const QString&) {
               QVERIFY(card.AddFile(KFolder, name, GifBytes(QSize(32256, 256), QRect(6000, 0, 2703, 256))));
           })
        << "IMG_0008.JPG" << int(MFTInvalid) << true << false;
}

void TestMediaFile::brokenRecordings()
{
    QFETCH(RecordingBuilder, make);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, corrupt);
    QFETCH(bool, thumbnail);
    CameraCardFixture card(NewCard());
    const QString path = QDir(card.Folder(KFolder)).filePath(name);
    make(card, name, path);
    // A failed QVERIFY inside a builder leaves just that lambda. Without this check the test would
    // go on with a file that was not made as intended.
    if (QTest::currentTestFailed())
        return;

    const MediaFile media(path, true, true);
    QCOMPARE(int(media.GetType()), type);
    QCOMPARE(media.IsValid(), type != MFTInvalid);
    QCOMPARE(media.IsCorrupt(), corrupt);
    // Even an unusable recording keeps its path and its id, so it can still be listed or deleted.
    // Compare the unknown suffix in identityAndHash(), which keeps nothing.
    QCOMPARE(media.GetFiles(), QStringList{path});
    QCOMPARE(media.GetFileID(), path);
    QCOMPARE(!media.GetThumbnail().isNull(), thumbnail);
    // Applies to the movie without previews, whose date stays unset along with the thumbnail.
    if (media.IsVideo() && !thumbnail)
        QVERIFY(!media.GetFootageDateTime().isValid());
}

void TestMediaFile::copiesShareOneRecord()
{
    CameraCardFixture card(NewCard());
    const QDir folder(card.Folder(KFolder));
    QVERIFY(card.AddVideo(KFolder, "M0010001.MP4"));
    const QString video = folder.filePath("M0010001.MP4");

    // Highlight count: a copy made on another thread and one that went through a queued
    // signal both see the change made through a third.
    MediaFile media(video, true, true, "SN-1", "001", "0001", "20240101_000000", QDateTime());
    MediaFile pooled = QtConcurrent::run([media] { return MediaFile(media); }).result();
    Courier courier;
    connect(&courier, SIGNAL(Send(Varnesk::MediaFile)), &courier, SLOT(OnReceive(Varnesk::MediaFile)),
            Qt::QueuedConnection);
    emit courier.Send(media);
    // The queued signal is delivered by the event loop, which QTRY_VERIFY keeps running until the
    // courier holds a valid media.
    QTRY_VERIFY(courier.received.IsValid());
    KVTag tag;
    // The highlight goes into the movie through the manager, without the media being told. The
    // count in the record changes when UpdateHighlightsCount() is called, here on a copy of a copy
    // and on another thread.
    QVERIFY(VideoFilesManager::Instance()->CreateManualHighlight(video, 0.8f, tag));
    QtConcurrent::run([pooled]() mutable { pooled.UpdateHighlightsCount(); }).waitForFinished();
    QCOMPARE(int(media.GetHighlightsCount()), InUseHighlights() + 1);
    QCOMPARE(int(courier.received.GetHighlightsCount()), InUseHighlights() + 1);

    // Session values.
    const QDateTime created(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC);
    courier.received.UpdateSessionImportDate("20240304_050607");
    pooled.SetSessionCreatedDate(created);
    QCOMPARE(media.GetSessionImportDate(), QString("20240304_050607"));
    QCOMPARE(media.GetSessionCreatedDate(), created);
    QCOMPARE(media.GetImportCameraSerialNumber(), QString("SN-1"));
    // The media was built with the import date 20240101_000000. Updating the session's import date
    // through one copy must replace this one too, while the serial number stays.
    QCOMPARE(media.GetImportDate(), QString("20240304_050607"));

    // Thumbnail.
    QVERIFY(card.AddPhoto(KFolder, "IMG_0001.JPG", CameraCardFixture::CameraPhoto(1)));
    const MediaFile photo(folder.filePath("IMG_0001.JPG"));
    MediaFile photoCopy = photo;
    QVERIFY(!photo.GetThumbnail().isNull());
    photoCopy.UnLoadThumbnail();
    // Unloading through one copy takes the picture from all of them, so code that holds a copy
    // cannot count on its thumbnail staying.
    QVERIFY(photo.GetThumbnail().isNull());
    MediaFile(photo).LoadThumbnail();
    QCOMPARE(photoCopy.GetThumbnail().height(), 144);

    // Series members.
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString("I0050%1.JPG").arg(i, 3, 10, QChar('0'));
        // Numbers 11 to 13 give the three photos different ids, so the count of ids can show below
        // that a removed member took its id with it.
        QVERIFY(card.AddPhoto(KFolder, name, CameraCardFixture::CameraPhoto(10 + i)));
        paths << folder.filePath(name);
    }
    const MediaFile series(paths);
    const MediaFile seriesCopy = QVariant::fromValue(series).value<MediaFile>();
    MediaFile(seriesCopy).RemoveSubMediaFile(series.GetSubMediaFileList().at(1));
    QCOMPARE(series.GetFiles(), (QStringList{paths[0], paths[2]}));
    QCOMPARE(series.GetKVIDs().count(), 2);
    QCOMPARE(series.GetSubMediaFileList().count(), 2);

    // Returns whether something was removed: false while all files exist, true once a member's
    // file is gone.
    QVERIFY(!seriesCopy.RemoveMissingSubMedia());
    QVERIFY(QFile::remove(paths[0]));
    QVERIFY(seriesCopy.RemoveMissingSubMedia());
    QCOMPARE(series.GetFiles(), QStringList{paths[2]});
    QVERIFY(QFile::remove(paths[2]));
    QVERIFY(seriesCopy.RemoveMissingSubMedia());
    QVERIFY(series.GetFiles().isEmpty());
    // With its last member gone the series is invalid but keeps its type and id, so a list can
    // still find and remove the entry.
    QVERIFY(!series.IsValid());
    QCOMPARE(series.GetType(), MFTPhotoBurst);
    QCOMPARE(series.GetFileID(), folder.filePath("I005"));
}

void TestMediaFile::identityAndHash()
{
    CameraCardFixture card(NewCard());
    const QDir folder(card.Folder(KFolder));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(card.AddPhoto(KFolder, QString("C00400%1.JPG").arg(i, 2, 10, QChar('0')), CameraCardFixture::CameraPhoto(i)));
    const MediaFile first({folder.filePath("C0040001.JPG"), folder.filePath("C0040002.JPG")});
    const MediaFile second({folder.filePath("C0040003.JPG"), folder.filePath("C0040001.JPG")});
    QVERIFY(first.GetFiles() != second.GetFiles());
    // The id decides equality, not the files: both series are C004, though one holds photos 1 and
    // 2 and the other 1 and 3.
    QVERIFY(first == second);
    // Equal media must hash alike, or a QSet or QHash would miss an entry that == finds.
    QCOMPARE(qHash(first), qHash(second));
    // Built from a single path, the photo has its full path as id, so it differs from the series
    // it could belong to.
    QVERIFY(first != MediaFile(folder.filePath("C0040001.JPG")));

    const MediaFile none;
    QVERIFY(!none.IsValid());
    QCOMPARE(none.GetType(), MFTInvalid);
    QCOMPARE(qHash(none), qHash(QString("MediaFile")));
    // An unknown suffix keeps nothing at all.
    const MediaFile other(folder.filePath("MOV_0001.mov"));
    QVERIFY(other.GetFiles().isEmpty());
    QVERIFY(other.GetFileID().isEmpty());
    // The check looks at the last letters without asking for a dot, so "clipMP4" counts as a
    // video, and upper case counts as well as lower.
    QVERIFY(IsVideoFile("clip.mp4") && IsVideoFile("clipMP4") && !IsVideoFile("clip.mov"));
    QVERIFY(IsPhotoFile("a.jpg") && !IsPhotoFile("a.jpeg"));
}

void TestMediaFile::comparisons()
{
    CameraCardFixture card(NewCard());
    const QDir folder(card.Folder(KFolder));
    for (const QString name : {"M0010002.MP4", "M0010010.MP4", "M0020003.MP4", "MOV_0004.MP4"})
        QVERIFY(card.AddVideo(KFolder, name));
    const auto video = [&](const QString& name, const QString& serial) {
        return MediaFile(folder.filePath(name), true, false, serial);
    };
    const MediaFile second = video("M0010002.MP4", "SN1");
    const MediaFile tenth = video("M0010010.MP4", "SN1");
    // M0010002 and M0010010 share session 001, so their counters decide: 2 before 10 gives -1.
    QCOMPARE(MediaFile::CompareBySessionOrder(second, tenth), -1);
    QCOMPARE(MediaFile::CompareBySessionOrder(tenth, second), 1);
    QCOMPARE(MediaFile::CompareBySessionOrder(second, second), 0);
    // From here on 0 means that no order is known, not that the recordings are equal: another
    // camera, another session or a name without a session gives no answer, and a sort needs a
    // second criterion.
    QCOMPARE(MediaFile::CompareBySessionOrder(second, video("M0010010.MP4", "SN2")), 0);
    QCOMPARE(MediaFile::CompareBySessionOrder(second, video("M0020003.MP4", "SN1")), 0);
    QCOMPARE(MediaFile::CompareBySessionOrder(second, video("MOV_0004.MP4", "SN1")), 0);

    ExifJpegFixture old = CameraCardFixture::CameraPhoto(1);
    old.dateTimeOriginal = "2014:06:01 12:00:00";
    ExifJpegFixture later = CameraCardFixture::CameraPhoto(2);
    later.dateTimeOriginal = "2017:06:01 12:00:00";
    QVERIFY(card.AddPhoto(KFolder, "IMG_0011.JPG", old));
    QVERIFY(card.AddPhoto(KFolder, "IMG_0012.JPG", CameraCardFixture::CameraPhoto(3)));
    QVERIFY(card.AddPhoto(KFolder, "IMG_0013.JPG", later));
    const MediaFile photo2014(folder.filePath("IMG_0011.JPG"));
    const MediaFile photo2016(folder.filePath("IMG_0012.JPG"));
    const MediaFile photo2017(folder.filePath("IMG_0013.JPG"));
    QCOMPARE(MediaFile::CompareBySessionOrder(second, photo2016), 0);
    // 2014 lies before the earliest date accepted, 1 May 2015, so the two photos cannot be ranked
    // and the result is 0.
    QCOMPARE(MediaFile::CompareByFootageDate(photo2014, photo2016), 0);
    // Runs the other way from the session order: the later recording comes first, so 2016 against
    // 2017 gives 1.
    QCOMPARE(MediaFile::CompareByFootageDate(photo2016, photo2017), 1);
    QCOMPARE(MediaFile::CompareByFootageDate(photo2017, photo2016), -1);
    QVERIFY(!MediaFile::IsDateValid(QDateTime(QDate(2015, 4, 30), QTime(23, 59), Qt::LocalTime)));
    // The first moment of 1 May 2015 in local time is already valid; a minute before it is not.
    QVERIFY(MediaFile::IsDateValid(QDateTime(QDate(2015, 5, 1), QTime(0, 0), Qt::LocalTime)));

    QVERIFY(MediaFile::GreaterThanByFileCounters(photo2017, photo2016));
    QVERIFY(!MediaFile::GreaterThanByFileCounters(photo2016, photo2017));
    // A media without a file has no counter, and the answer is then false.
    QVERIFY(!MediaFile::GreaterThanByFileCounters(photo2017, MediaFile()));
    QVERIFY(MediaFile::GreaterThanByFileCounters(tenth, second));
}

void TestMediaFile::deleteFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("folderRemoved");
    QTest::newRow("photo already gone") << "gone" << true << true;
    QTest::newRow("video held by the manager") << "held" << true << true;
    QTest::newRow("video the manager never opened") << "released" << true << true;
    QTest::newRow("photo beside other files") << "neighbour" << true << false;
    QTest::newRow("photo that cannot be removed") << "stuck-photo" << false << false;
    QTest::newRow("video that cannot be removed") << "stuck-video" << false << false;
    QTest::newRow("photo right in Originals") << "originals" << true << false;
}

// Builds an import folder and a log folder of the same name, puts one recording in, brings it into
// the state of the row and deletes it. Checked are the file, the import folder, for movies the log
// folder too, and that the Originals and Logs folders themselves survive.
void TestMediaFile::deleteFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, result);
    QFETCH(bool, folderRemoved);
    const OstrelMorvelSettings settings;
    const QString importFolder = kind == "originals"
                                     ? settings.OriginalsPath()
                                     : QDir(settings.OriginalsPath()).filePath("import-" + kind);
    const QString logsFolder = QDir(settings.LogsPath()).filePath("import-" + kind);
    QVERIFY(QDir().mkpath(importFolder));
    QVERIFY(QDir().mkpath(logsFolder));
    CameraCardFixture card(NewCard());
    QVERIFY(card.AddVideo(KFolder, "M0010001.MP4"));
    QVERIFY(card.AddPhoto(KFolder, "IMG_0001.JPG", CameraCardFixture::CameraPhoto(1)));
    const QDir cardFolder(card.Folder(KFolder));

    QString path;
    if (kind == "held" || kind == "released" || kind == "stuck-video") {
        path = QDir(importFolder).filePath("M0010001.MP4");
        if (kind == "stuck-video") // a folder of that name: no one can unlink it as a file
            QVERIFY(QDir().mkpath(path + "/inside"));
        else
            QVERIFY(QFile::copy(cardFolder.filePath("M0010001.MP4"), path));
        QFile log(QDir(logsFolder).filePath("M0010001.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
    } else {
        path = QDir(importFolder).filePath("IMG_0001.JPG");
        if (kind == "stuck-photo")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else
            QVERIFY(QFile::copy(cardFolder.filePath("IMG_0001.JPG"), path));
        if (kind == "neighbour")
            QVERIFY(QFile::copy(cardFolder.filePath("IMG_0001.JPG"), QDir(importFolder).filePath("IMG_0002.JPG")));
    }
    MediaFile media(path);
    // Asking the manager about the file makes sure that it holds the movie when Delete() is
    // called.
    if (kind == "held")
        QVERIFY(VideoFilesManager::Instance()->IsKVFile(path));
    // A true result shows that building the media had already made the manager hold the movie; it
    // is let go here, so Delete() meets a file the manager does not have.
    if (kind == "released")
        QVERIFY(VideoFilesManager::Instance()->ReleaseMovieFile(path));
    // Removed after the media was built. Delete() must take a file that is already gone as deleted
    // and still clear away the empty folder.
    if (kind == "gone")
        QVERIFY(QFile::remove(path));

    LogCapture capture;
    QCOMPARE(media.Delete(), result);
    QCOMPARE(QFileInfo::exists(path), !result);
    // The import folder goes when its last file does. A second photo, a recording that could not
    // be removed, or being Originals itself keeps it.
    QCOMPARE(QFileInfo::exists(importFolder), !folderRemoved);
    QVERIFY(QFileInfo::exists(settings.OriginalsPath()));
    QVERIFY(QFileInfo::exists(settings.LogsPath()));
    if (kind == "held" || kind == "released") {
        QVERIFY(!QFileInfo::exists(logsFolder));
        // The manager no longer holds the file.
        QVERIFY(!VideoFilesManager::Instance()->ReleaseMovieFile(path));
    }
    if (kind == "stuck-video")
        QVERIFY(capture.Contains("Failed to remove video file: " + path));
    if (kind == "stuck-photo")
        QVERIFY(capture.Contains("Failed to remove image file: " + path));
    // The media keeps its path even after a successful Delete(), so whoever lists it has to drop
    // the entry.
    QCOMPARE(media.GetFiles(), QStringList{path});
}

void TestMediaFile::deleteNeverRemovesTheCurrentFolder()
{
    QTemporaryDir empty;
    const QString before = QDir::currentPath();
    // To Qt an empty path means the current folder, and a media without files has no other path to
    // offer. Making an empty folder the current one turns a wrong removal into one that would
    // succeed and be noticed.
    QVERIFY(QDir::setCurrent(empty.path()));
    QVERIFY(MediaFile().Delete());
    // Noted now and verified after the return to the old folder, because a failing QVERIFY leaves
    // the function at once and later tests would run in a folder that no longer exists.
    const bool stillThere = QFileInfo::exists(empty.path());
    QDir::setCurrent(before);
    QVERIFY(stillThere);
}

void TestMediaFile::libraryMedia()
{
    QCOMPARE(QMetaType::type("LibraryMedia"), LibraryMedia::MetaID);
    QVERIFY(QMetaType::type("LibraryMediaList") != QMetaType::UnknownType);

    CameraCardFixture card(NewCard());
    QVERIFY(card.AddVideo(KFolder, "M0010001.MP4"));
    const QString path = QDir(card.Folder(KFolder)).filePath("M0010001.MP4");
    const MediaFile media(path);
    QVERIFY(media.IsValid());

    QVERIFY(!LibraryMedia().IsValid());
    QVERIFY(!LibraryMedia().GetMediaFile().IsValid());
    // Both parts are needed: a valid media without an id is as invalid as an id without a media.
    QVERIFY(!LibraryMedia(media, QString()).IsValid());
    QVERIFY(!LibraryMedia(MediaFile(), "{id}").IsValid());
    const LibraryMedia stored(media, "{6f1c0e9a-0000-4000-8000-000000000001}");
    QVERIFY(stored.IsValid());
    QCOMPARE(stored.GetDatabaseID(), QString("{6f1c0e9a-0000-4000-8000-000000000001}"));

    // Equality ignores the database id: lists find entries by their media.
    const LibraryMedia sameMedia(MediaFile(path), "{another}");
    QVERIFY(stored == sameMedia);
    LibraryMediaList list{sameMedia};
    // The entry in the list has another id than the one passed in, so it is found through the
    // media alone.
    QVERIFY(list.removeOne(stored));
    QVERIFY(stored != LibraryMedia());

    // The media inside shares its record with the one it was built from.
    const LibraryMedia copy = QVariant::fromValue(stored).value<LibraryMedia>();
    KVTag tag;
    QVERIFY(VideoFilesManager::Instance()->CreateManualHighlight(path, 0.4f, tag));
    // The update is made on the media inside a copy that went through QVariant, and must show in
    // the media first built and in the stored entry.
    copy.GetMediaFile().UpdateHighlightsCount();
    QCOMPARE(int(media.GetHighlightsCount()), InUseHighlights() + 1);
    QCOMPARE(int(stored.GetMediaFile().GetHighlightsCount()), InUseHighlights() + 1);
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    // A GUI application, since the media under test work with pictures; it is created before the
    // manager and outlives it.
    QGuiApplication app(argc, argv);
    VideoFilesManager::Instance();
    TestMediaFile test;
    const int result = QTest::qExec(&test, argc, argv);
    // Called once qExec() has returned, as the tests use the manager up to the last one. The
    // result of qExec() is 0 when all tests passed and becomes the exit code.
    VideoFilesManager::Release();
    return result;
}

#include "tst_mediafile.moc"
