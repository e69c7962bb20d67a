/*
 * Checks what ImageExifReader returns for JPEG files that the tests write themselves, with known
 * tags, positions, thumbnails and claimed sizes. A typical test fills an ExifJpegFixture, saves it
 * into a temporary folder, builds a reader on the path and compares the values; one test also
 * holds the reader against the exiftool program, which must be installed. Log messages count as
 * results too: initTestCase() makes a Logger on a memory buffer the global one, and tests call
 * NewLog() before an action to drop older text and after it to see what that action wrote.
 */
#include "ImageExifReader.h"
#include "ExifJpegFixture.h"
#include "Logger.h"
#include "PeakMemory.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using Varnesk::ImageExifReader;
using Varnesk::Logger;
using VarneskTest::ExifJpegFixture;

// Lets a whole fixture travel in a test data column, since addColumn() and QFETCH pass values
// through QVariant, which needs the type declared.
Q_DECLARE_METATYPE(ExifJpegFixture)

namespace {

// Gives a photo that IsKVPhoto() accepts; tests then change single fields of it. Its latitude is
// 52 + 22/60 + 12/3600 = 52.37 degrees and its longitude 4 + 53/60 + 24/3600 = 4.89, both negative
// through the S and W references. The altitude is 1234/10 = 123.4 m with reference 1, below sea
// level, which thumbnails() expects back as -123.4.
ExifJpegFixture CameraPhoto(ExifJpegFixture::ByteOrder order)
{
    ExifJpegFixture photo;
    photo.byteOrder = order;
    photo.make = "Korvane";
    photo.model = "Korvane Ostrel";
    photo.dateTimeOriginal = "2016:07:14 10:20:30";
    photo.imageUniqueId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    photo.latitude = {{52, 1}, {22, 1}, {1200, 100}};
    photo.latitudeRef = "S";
    photo.longitude = {{4, 1}, {53, 1}, {24, 1}};
    photo.longitudeRef = "W";
    photo.altitude = {{1234, 10}};
    photo.altitudeRef = 1;
    return photo;
}

// A photo of another maker, written the way the EXIF standard asks (texts end in NUL).
ExifJpegFixture OtherPhoto(ExifJpegFixture::ByteOrder order)
{
    ExifJpegFixture photo;
    photo.byteOrder = order;
    // The length is given so that the NUL becomes part of the value: 8 letters and the NUL make 9
    // bytes. Without a length QByteArray would stop at the NUL. The 5, 20 and 39 below are
    // likewise one more than the visible text.
    photo.make = QByteArray("Velotrax\0", 9);
    photo.model = QByteArray("VT-9\0", 5);
    photo.dateTimeOriginal = QByteArray("2019:02:03 04:05:06\0", 20);
    photo.imageUniqueId = QByteArray("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}\0", 39);
    photo.latitude = {{48, 1}, {51, 1}, {2412, 100}};
    photo.latitudeRef = "N";
    photo.longitude = {{2, 1}, {21, 1}, {78901, 10000}};
    photo.longitudeRef = "E";
    photo.altitude = {{3512, 100}};
    photo.altitudeRef = 0;
    return photo;
}

// Takes off one NUL at most, so any further NUL in a text would still show up as a difference from
// exiftool's output. Texts stored without one, and the null text of a missing tag, come back
// unchanged.
QString WithoutTrailingNul(QString text)
{
    if (text.endsWith(QChar('\0')))
        text.chop(1);
    return text;
}

} // namespace

class TestImageExifReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void agreesWithExiftool_data();
    void agreesWithExiftool();
    void cameraPhotoTest_data();
    void cameraPhotoTest();
    void uniqueIds_data();
    void uniqueIds();
    void footageDates_data();
    void footageDates();
    void positions_data();
    void positions();
    void thumbnails();
    void readPicture_data();
    void readPicture();
    void photosWithoutExif_data();
    void photosWithoutExif();

private:
    QString Save(const ExifJpegFixture& photo, const QString& name);
    QString NewLog();

    QTemporaryDir m_dir;
    // Shared with the Logger, which gets it as its output device, while NewLog() reads the
    // collected bytes directly.
    QSharedPointer<QBuffer> m_logBuffer;
    // Owned by this class, although Logger::_global points to it as well; cleanupTestCase()
    // deletes it.
    Logger* m_logger = nullptr;
    // How much of the buffer NewLog() has handed out, counted in bytes and not in characters of
    // the decoded text.
    qint64 m_logRead = 0;
};

void TestImageExifReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_logBuffer.reset(new QBuffer);
    m_logger = new Logger(m_logBuffer.staticCast<QIODevice>(), nullptr);
    Logger::_global = m_logger;
}

void TestImageExifReader::cleanupTestCase()
{
    // Cleared before the delete, so that the global does not point to a destroyed logger.
    Logger::_global = nullptr;
    delete m_logger;
}

// Returns the path of the written file, or an empty string when the fixture could not be saved.
// Rows that use the same name, such as "id" or "date", share one path, so a path stands for the
// photo saved there last.
QString TestImageExifReader::Save(const ExifJpegFixture& photo, const QString& name)
{
    const QString path = m_dir.filePath(name + ".jpg");
    if (!photo.Save(path))
        return QString();
    return path;
}

// Returns the text logged since the previous call and moves the mark to the end. With 100 bytes
// handed out and 160 in the buffer it returns the last 60 and sets the mark to 160. Calling it and
// dropping the result starts a fresh stretch of log.
QString TestImageExifReader::NewLog()
{
    const QByteArray all = m_logBuffer->data();
    const QString text = QString::fromUtf8(all.mid(int(m_logRead)));
    m_logRead = all.size();
    return text;
}

void TestImageExifReader::agreesWithExiftool_data()
{
    QTest::addColumn<ExifJpegFixture>("photo");
    for (auto order : {ExifJpegFixture::Intel, ExifJpegFixture::Motorola}) {
        const char* name = order == ExifJpegFixture::Intel ? "Intel" : "Motorola";
        QTest::addRow("%s, camera photo, south-west, below sea level", name) << CameraPhoto(order);
        QTest::addRow("%s, other maker, north-east", name) << OtherPhoto(order);

        ExifJpegFixture bare = CameraPhoto(order);
        bare.dateTimeOriginal.clear();
        bare.imageUniqueId.clear();
        bare.latitude.clear();
        bare.latitudeRef.clear();
        bare.longitude.clear();
        bare.longitudeRef.clear();
        bare.altitude.clear();
        // Absence needs a number other than 0 and 1 here, because in EXIF 0 is a reference of its
        // own, above sea level.
        bare.altitudeRef = -1;
        QTest::addRow("%s, no date, id or position", name) << bare;
    }
}

void TestImageExifReader::agreesWithExiftool()
{
    QFETCH(ExifJpegFixture, photo);
    const QString path = Save(photo, QTest::currentDataTag());
    QVERIFY(!path.isEmpty());
    QByteArray output;
    // With -n exiftool prints plain numbers instead of formatted texts, and -G puts the group in
    // front of each key, as in EXIF:Make. The Composite keys join a value with its reference, so
    // they carry the sign for south, west and below sea level that the reader must produce too.
    QCOMPARE(VarneskTest::RunProcess("exiftool", {"-n", "-json", "-G", path}, &output), 0);
    const QJsonObject tool = QJsonDocument::fromJson(output).array().at(0).toObject();
    QVERIFY(!tool.isEmpty());

    const ImageExifReader reader(path);
    // exiftool shows texts without their terminating NUL.
    QCOMPARE(WithoutTrailingNul(reader.ReadEntry(EXIF_TAG_MAKE)), tool.value("EXIF:Make").toString());
    QCOMPARE(WithoutTrailingNul(reader.ReadEntry(EXIF_TAG_MODEL)), tool.value("EXIF:Model").toString());
    QCOMPARE(reader.IsKVPhoto(), tool.value("EXIF:Make").toString() == "Korvane"
                                     && tool.value("EXIF:Model").toString() == "Korvane Ostrel");

    const QString toolDate = tool.value("EXIF:DateTimeOriginal").toString();
    // An invalid QDateTime formats to an empty string and a missing key gives an empty string, so
    // this line also covers the row without a date.
    QCOMPARE(reader.GetFootageDateTime().toString("yyyy:MM:dd hh:mm:ss"), toolDate);
    QCOMPARE(reader.GetFootageDateTime().isValid(), !toolDate.isEmpty());
    const QString toolId = tool.value("EXIF:ImageUniqueID").toString();
    QCOMPARE(reader.GetUUid(), toolId.isEmpty() ? QUuid() : QUuid(toolId));
    QCOMPARE(reader.GetUUid().isNull(), toolId.isEmpty());

    // 1000 is no possible latitude or longitude, so a coordinate the reader reports but does not
    // write cannot pass as a real one.
    double longitude = 1000.0, latitude = 1000.0, altitude = 1000.0;
    const bool hasPosition = tool.contains("Composite:GPSLatitude") && tool.contains("Composite:GPSLongitude");
    QCOMPARE(reader.GetGPSCoordinates(longitude, latitude), hasPosition);
    QCOMPARE(reader.GetGPSAltitude(altitude), tool.contains("Composite:GPSAltitude"));
    if (hasPosition) {
        QVERIFY(std::abs(latitude - tool.value("Composite:GPSLatitude").toDouble()) < 1e-9);
        QVERIFY(std::abs(longitude - tool.value("Composite:GPSLongitude").toDouble()) < 1e-9);
        // Each row that has a position has an altitude as well, so it can be compared in the same
        // branch.
        QVERIFY(std::abs(altitude - tool.value("Composite:GPSAltitude").toDouble()) < 1e-9);
    }
}

void TestImageExifReader::cameraPhotoTest_data()
{
    QTest::addColumn<QByteArray>("make");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<bool>("camera");
    QTest::newRow("camera") << QByteArray("Korvane") << QByteArray("Korvane Ostrel") << true;
    QTest::newRow("model number appended") << QByteArray("Korvane") << QByteArray("Korvane Ostrel 2") << false;
    // The match is on the exact stored text: the eighth byte, a NUL, is enough to make the photo
    // count as another maker's.
    QTest::newRow("make stored with its NUL") << QByteArray("Korvane\0", 8) << QByteArray("Korvane Ostrel") << false;
    QTest::newRow("other case") << QByteArray("KORVANE") << QByteArray("Korvane Ostrel") << false;
    QTest::newRow("no model") << QByteArray("Korvane") << QByteArray() << false;
}

void TestImageExifReader::cameraPhotoTest()
{
    QFETCH(QByteArray, make);
    QFETCH(QByteArray, model);
    QFETCH(bool, camera);
    ExifJpegFixture photo = CameraPhoto(ExifJpegFixture::Motorola);
    photo.make = make;
    photo.model = model;
    const ImageExifReader reader(Save(photo, "make"));
    // The size is passed so that a NUL inside the value is kept. ReadEntry() must return the text
    // as stored, NUL included, which is why agreesWithExiftool() has to strip it.
    QCOMPARE(reader.ReadEntry(EXIF_TAG_MAKE), QString::fromLatin1(make.constData(), make.size()));
    // A missing tag must give a null string, not merely an empty one, so callers can tell absence
    // by isNull().
    QCOMPARE(reader.ReadEntry(EXIF_TAG_MODEL).isNull(), model.isEmpty());
    QCOMPARE(reader.IsKVPhoto(), camera);
}

void TestImageExifReader::uniqueIds_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QUuid>("id");
    const QUuid id("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    QTest::newRow("hyphens") << QByteArray("0f8fad5b-d9cb-469f-a165-70867728950e") << id;
    // 36 characters of id, two braces and the NUL make 39 bytes. Upper case, braces and the NUL
    // must not change the id that is read.
    QTest::newRow("braces and NUL") << QByteArray("{0F8FAD5B-D9CB-469F-A165-70867728950E}\0", 39) << id;
    // The same digits as the id above, but without hyphens the text is not taken as an id and the
    // result is null.
    QTest::newRow("32 digits without hyphens") << QByteArray("0f8fad5bd9cb469fa16570867728950e") << QUuid();
    QTest::newRow("not an id") << QByteArray("IMG_0042") << QUuid();
    QTest::newRow("missing") << QByteArray() << QUuid();
}

void TestImageExifReader::uniqueIds()
{
    QFETCH(QByteArray, stored);
    QFETCH(QUuid, id);
    ExifJpegFixture photo = CameraPhoto(ExifJpegFixture::Intel);
    photo.imageUniqueId = stored;
    QCOMPARE(ImageExifReader(Save(photo, "id")).GetUUid(), id);
}

void TestImageExifReader::footageDates_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QDateTime>("date");
    // EXIF stores this date without a time zone; the reader is expected to take the digits as UTC.
    const QDateTime date(QDate(2016, 7, 14), QTime(10, 20, 30), Qt::UTC);
    QTest::newRow("camera clock") << QByteArray("2016:07:14 10:20:30") << date;
    QTest::newRow("with the standard's NUL") << QByteArray("2016:07:14 10:20:30\0", 20) << date;
    QTest::newRow("ISO form") << QByteArray("2016-07-14T10:20:30") << QDateTime();
    // Has the 19 characters of a real date with spaces in place of the digits, so a check of
    // length or colons alone would let it through.
    QTest::newRow("blank date of an unset clock") << QByteArray("    :  :     :  :  ") << QDateTime();
    QTest::newRow("missing") << QByteArray() << QDateTime();
}

void TestImageExifReader::footageDates()
{
    QFETCH(QByteArray, stored);
    QFETCH(QDateTime, date);
    ExifJpegFixture photo = CameraPhoto(ExifJpegFixture::Motorola);
    photo.dateTimeOriginal = stored;
    const QDateTime read = ImageExifReader(Save(photo, "date")).GetFootageDateTime();
    QCOMPARE(read.isValid(), date.isValid());
    if (date.isValid()) {
        QCOMPARE(read, date);
        // Checked apart from the comparison above, because QDateTime compares moments: the same
        // moment in local time would count as equal there.
        QCOMPARE(read.timeSpec(), Qt::UTC);
    }
}

void TestImageExifReader::positions_data()
{
    using R = QVector<ExifJpegFixture::Rational>;
    // Held as a plain int and cast to ByteOrder in positions(), so 0 and 1 have to remain the
    // enum's values for Intel and Motorola.
    QTest::addColumn<int>("byteOrder");
    QTest::addColumn<R>("latitude");
    QTest::addColumn<QByteArray>("latitudeRef");
    QTest::addColumn<R>("longitude");
    QTest::addColumn<QByteArray>("longitudeRef");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("expectedLatitude");
    QTest::addColumn<double>("expectedLongitude");

    // Seconds as hundredths: a rational read in the wrong byte order no longer divides out.
    const R south = {{52, 1}, {22, 1}, {1200, 100}};
    const R west = {{4, 1}, {53, 1}, {24, 1}};
    for (int order : {0, 1}) {
        const char* name = order == 0 ? "Intel" : "Motorola";
        QTest::addRow("%s, south and west", name) << order << south << QByteArray("S") << west << QByteArray("W")
                                                  << true << -52.37 << -4.89;
        QTest::addRow("%s, north and east", name) << order << south << QByteArray("N") << west << QByteArray("E")
                                                  << true << 52.37 << 4.89;
        QTest::addRow("%s, no references", name) << order << south << QByteArray() << west << QByteArray()
                                                 << true << 52.37 << 4.89;
        // The latitude lacks its seconds, so the call reports failure, yet the longitude is still
        // written. A false result therefore does not mean that both out-parameters are untouched.
        // The 0.0 is not looked at.
        QTest::addRow("%s, latitude of two rationals", name)
            << order << R{{52, 1}, {22, 1}} << QByteArray("S") << west << QByteArray("W") << false << 0.0 << -4.89;
        // The latitude is complete here, but with no longitude neither value may be written.
        // Together with the row above this fixes the order: longitude first, and latitude once
        // that was found.
        QTest::addRow("%s, no longitude", name)
            << order << south << QByteArray("S") << R{} << QByteArray() << false << 0.0 << 0.0;
    }
}

void TestImageExifReader::positions()
{
    using R = QVector<ExifJpegFixture::Rational>;
    QFETCH(int, byteOrder);
    QFETCH(R, latitude);
    QFETCH(QByteArray, latitudeRef);
    QFETCH(R, longitude);
    QFETCH(QByteArray, longitudeRef);
    QFETCH(bool, found);
    QFETCH(double, expectedLatitude);
    QFETCH(double, expectedLongitude);

    ExifJpegFixture photo = CameraPhoto(ExifJpegFixture::ByteOrder(byteOrder));
    photo.latitude = latitude;
    photo.latitudeRef = latitudeRef;
    photo.longitude = longitude;
    photo.longitudeRef = longitudeRef;
    const ImageExifReader reader(Save(photo, "position"));

    const double untouched = 1000.0;
    double lon = untouched, lat = untouched;
    QCOMPARE(reader.GetGPSCoordinates(lon, lat), found);
    if (found) {
        // On a mismatch 12 decimals are printed, since a difference near the tolerance of 1e-9
        // would not show in the default format.
        QVERIFY2(std::abs(lat - expectedLatitude) < 1e-9, qPrintable(QString::number(lat, 'f', 12)));
        QVERIFY2(std::abs(lon - expectedLongitude) < 1e-9, qPrintable(QString::number(lon, 'f', 12)));
    } else {
        // A coordinate that was not found leaves its out-parameter alone.
        QCOMPARE(lat, untouched);
        if (longitude.isEmpty())
            QCOMPARE(lon, untouched);
        else
            QVERIFY(std::abs(lon - expectedLongitude) < 1e-9);
    }
}

// Rewrites the first baseline frame header of the JPEG bytes to claim another picture size.
static bool ClaimFrameSize(QByteArray& jpeg, const QSize& claimed)
{
    // 0xFFC0 marks a baseline frame header. After the marker come two bytes of length, one of
    // sample precision, then height and width as two bytes each, high byte first.
    const int frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    // The nine bytes up to the end of the width must exist, and the precision must be 8 bits;
    // otherwise the match is refused and the bytes stay as they were.
    if (frame < 0 || frame + 9 > jpeg.size() || quint8(jpeg.at(frame + 4)) != 8)
        return false;
    // A height of 6000 is 0x1770 and is written as 0x17, 0x70. The fields hold 16 bits, so 65535
    // is the largest side that can be claimed. The compressed data behind the header is not
    // touched.
    jpeg[frame + 5] = char(claimed.height() >> 8);
    jpeg[frame + 6] = char(claimed.height() & 0xff);
    jpeg[frame + 7] = char(claimed.width() >> 8);
    jpeg[frame + 8] = char(claimed.width() & 0xff);
    return true;
}

void TestImageExifReader::thumbnails()
{
    ExifJpegFixture photo = CameraPhoto(ExifJpegFixture::Motorola);
    QVERIFY(ImageExifReader(Save(photo, "no-thumbnail")).GetThumbnail().isNull());

    photo.thumbnail = QImage(160, 120, QImage::Format_RGB32);
    photo.thumbnail.fill(QColor(200, 40, 40));
    const QImage thumbnail = ImageExifReader(Save(photo, "thumbnail")).GetThumbnail();
    // Thumbnails come back 144 pixels high with their proportions kept: 160 * 144 / 120 = 192.
    QCOMPARE(thumbnail.size(), QSize(192, 144));
    const QColor centre = thumbnail.pixelColor(96, 72);
    // JPEG is lossy, so the colour is checked within wide limits instead of against 200, 40, 40.
    QVERIFY(centre.red() > 150 && centre.green() < 90 && centre.blue() < 90);

    // A thumbnail claiming a large picture within the bounds is decoded at the grids'
    // height, not whole (8000 x 6000 pixels would be 192 MB).
    {
        QByteArray jpeg = photo.Jpeg();
        QVERIFY(ClaimFrameSize(jpeg, QSize(8000, 6000)));
        const QString path = m_dir.filePath("large-thumbnail.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(jpeg);
        file.close();
        // Built before the measurement starts, so that the growth counted below belongs to
        // GetThumbnail() and not to reading the file.
        const ImageExifReader reader(path);
        VarneskTest::PeakMemory peak;
        QVERIFY(peak.Start());
        QCOMPARE(reader.GetThumbnail().size(), QSize(192, 144));
        QVERIFY2(peak.GrowthKb() < 64 * 1024, qPrintable(QString("grew by %1 kB").arg(peak.GrowthKb())));
    }

    // A thumbnail whose frame header claims a huge picture is not decoded: the decoder would
    // allocate all of it (gigabytes) before finding out that a few bytes follow. Nor is a thin
    // strip, which scaled to the thumbnail height would be as wide as a huge picture.
    // The first two are past the bound of every outside picture, the strip past the thumbnail's own.
    const QString beyondBound = "Picture of %1 x %2 pixels not decoded";
    const QString beyondThumbnail = "Exif thumbnail of %1 x %2 pixels not decoded";
    // The strip of 8000 x 2 pixels needs just 64,000 bytes and has no side beyond the general
    // limit. Scaled to a height of 144 it would be 8000 * 144 / 2 = 576,000 pixels wide, or about
    // 332 MB, which is why thumbnails have a bound of their own.
    const QList<QPair<QSize, QString>> claims = {
        {QSize(20000, 120), beyondBound}, {QSize(160, 20000), beyondBound}, {QSize(8000, 2), beyondThumbnail}};
    for (const auto& [claimed, message] : claims) {
        QByteArray jpeg = photo.Jpeg();
        QVERIFY(ClaimFrameSize(jpeg, claimed)); // the thumbnail's frame header comes first
        const QString path = m_dir.filePath("huge-thumbnail.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(jpeg);
        file.close();
        NewLog();
        QVERIFY(ImageExifReader(path).GetThumbnail().isNull());
        QVERIFY(NewLog().contains(message.arg(claimed.width()).arg(claimed.height())));
    }

    // Altitude below sea level and a zero denominator, on the same photo family.
    double metres = 0.0;
    QVERIFY(ImageExifReader(Save(photo, "thumbnail")).GetGPSAltitude(metres));
    QCOMPARE(metres, -123.4);
    photo.altitude = {{5, 0}};
    photo.altitudeRef = -1;
    // 5/0 counts as found and comes out as positive infinity, so a caller that needs a finite
    // height has to test for it. False is kept for a photo without an altitude, as the last check
    // shows.
    QVERIFY(ImageExifReader(Save(photo, "zero")).GetGPSAltitude(metres));
    QVERIFY(std::isinf(metres) && metres > 0);
    photo.altitude.clear();
    QVERIFY(!ImageExifReader(Save(photo, "no-altitude")).GetGPSAltitude(metres));
}

void TestImageExifReader::photosWithoutExif_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("logged");
    QByteArray plainJpeg;
    QBuffer buffer(&plainJpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage(32, 24, QImage::Format_RGB32).save(&buffer, "JPEG");
    // With empty content no file is written. The reader must then find nothing and also stay
    // silent, unlike for a file that exists but holds no EXIF.
    QTest::newRow("missing file") << "missing.jpg" << QByteArray() << false;
    QTest::newRow("JPEG without EXIF") << "plain.jpg" << plainJpeg << true;
    QTest::newRow("not a picture") << "notes.jpg" << QByteArray("no pixels in here\n") << true;
    // libexif keeps an empty record for an Exif segment cut short: nothing to log, nothing found.
    QTest::newRow("cut-off EXIF") << "cut.jpg" << CameraPhoto(ExifJpegFixture::Intel).Jpeg().left(40) << false;
}

void TestImageExifReader::photosWithoutExif()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, logged);
    const QString path = m_dir.filePath(name);
    // The block closes the file at its end, which flushes QFile's buffer before the reader opens
    // the path.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    NewLog();
    const ImageExifReader reader(path);
    QCOMPARE(NewLog().contains("Failed to get exif data for image: " + path), logged);
    QVERIFY(reader.ReadEntry(EXIF_TAG_MAKE).isNull());
    QVERIFY(!reader.IsKVPhoto());
    QVERIFY(reader.GetUUid().isNull());
    QVERIFY(reader.GetThumbnail().isNull());
    QVERIFY(!reader.GetFootageDateTime().isValid());
    double a = 0, b = 0;
    QVERIFY(!reader.GetGPSCoordinates(a, b));
    QVERIFY(!reader.GetGPSAltitude(a));
}

void TestImageExifReader::readPicture_data()
{
    QTest::addColumn<QSize>("claimed"); // invalid: the real size
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected"); // invalid: nothing decoded
    QTest::newRow("whole") << QSize() << 0 << QSize(320, 200);
    QTest::newRow("scaled") << QSize() << 100 << QSize(160, 100);
    // The claimed width of 16384 is the largest accepted; the result is 16384 * 100 / 200 = 8192
    // pixels wide. A height of 0, as in the first row, asks for no scaling.
    QTest::newRow("at the limit, scaled") << QSize(16384, 200) << 100 << QSize(8192, 100);
    QTest::newRow("too wide") << QSize(16385, 200) << 0 << QSize();
    // At 4 bytes a pixel this would be 38.4 MB, far below the byte limit, so it is the length of
    // the side that gets it refused.
    QTest::newRow("too high") << QSize(320, 30000) << 144 << QSize();
    // 256 MiB at 4 bytes a pixel, whatever size it is scaled to.
    QTest::newRow("at the byte limit, scaled") << QSize(16384, 4096) << 128 << QSize(512, 128);
    // One more row of 16384 pixels adds 65,536 bytes to the exact 256 MiB of the row before. The
    // bound applies to the claimed size, so scaling to 128 does not help.
    QTest::newRow("one row past the byte limit") << QSize(16384, 4097) << 128 << QSize();
}

void TestImageExifReader::readPicture()
{
    QFETCH(QSize, claimed);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    ExifJpegFixture photo = CameraPhoto(ExifJpegFixture::Intel);
    photo.picture = QImage(320, 200, QImage::Format_RGB32);
    photo.picture.fill(QColor(30, 160, 60));
    QByteArray jpeg = photo.Jpeg();
    if (claimed.isValid())
        QVERIFY(ClaimFrameSize(jpeg, claimed)); // no thumbnail: the picture's own header
    const QString path = m_dir.filePath("picture.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(jpeg);
    file.close();

    NewLog();
    const QImage picture = ImageExifReader::ReadPicture(path, height);
    if (expected.isValid()) {
        QCOMPARE(picture.size(), expected);
    } else {
        QVERIFY(picture.isNull());
        // The message names the claimed size, so a row that expects nothing decoded has to claim
        // one; with QSize() the text looked for would say -1 x -1.
        QVERIFY(NewLog().contains(QString("Picture of %1 x %2 pixels not decoded: %3")
                                      .arg(claimed.width()).arg(claimed.height()).arg(path)));
    }
}

// Runs without a GUI application: QImage works without one, so the test needs no display.
QTEST_GUILESS_MAIN(TestImageExifReader)

#include "tst_imageexifreader.moc"
