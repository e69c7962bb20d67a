// The GPS and sensor-data export: GPX tracks and KML documents checked against subset schemas
// of the two standards with xmllint and read back value by value, JSON dumps read back by
// python3's strict parser, the free file names, and the progress dialog (offscreen) with a
// stand-in file manager on a private session bus.
#include "CameraMp4Fixture.h"
#include "CommitEvents.h"
#include "ExifJpegFixture.h"
#include "FileCommit.h"
#include "FuseFolder.h"
#include "ImportTestSupport.h"
#include "LogCapture.h"
#include "MediaFile.h"
#include "OstrelMorvelSettings.h"
#include "ProgressDialog.h"
#include "SensorDataExporter.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "TmpfsVolume.h"
#include "VideoFilesManager.h"
#include "WindowManagerClose.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <future>
#include <memory>
#include <mutex>

#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraMp4Fixture;
using VarneskTest::ExifJpegFixture;
using VarneskTest::SensorFix;
using VarneskTest::SensorRecord;

namespace {

constexpr double KNaN = std::numeric_limits<double>::quiet_NaN();
const int KTimeoutMs = VarneskTest::ScaledMs(30000);
constexpr int KLongRideFixes = 20000;
const char KDay[] = "20260101";

// Stands in for the desktop's file manager: records what it is asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> calls;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        calls << uris;
    }
};

// Stands in for the desktop's URL opener.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

SensorRecord Fix(double time, qint32 mode, double latitude, double longitude, double altitude, double speed = 0,
                 double track = 0)
{
    SensorFix fix;
    fix.time = time;
    fix.fixMode = mode;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.altitude = altitude;
    fix.speed = speed;
    fix.track = track;
    return SensorRecord::Fix(fix);
}

bool WriteVideo(const QString& path, const QList<SensorRecord>& records, int sensorVersion = 2)
{
    CameraMp4Fixture::Options options;
    options.seconds = 1;
    options.previewCount = 2;
    options.sensorVersion = sensorVersion;
    options.sensorRecords = records;
    QString error;
    if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

// The GNSS samples the track tests export, one time stamp each, in stored order.
QList<SensorRecord> TrackRecords()
{
    return {SensorRecord::Time(0),    Fix(1700000000.75, 3, 52.37312, 0.00005, 12.5),
            SensorRecord::Time(100),  Fix(1700000001, 2, -33.5, 151.25, 40),
            SensorRecord::Time(200),  Fix(1700000002, 1, KNaN, KNaN, KNaN),
            SensorRecord::Time(300),  Fix(1700000003, 3, 52, 4.5, KNaN),
            SensorRecord::Time(400),  Fix(0, 3, 10, 20, 1234567),
            SensorRecord::Time(500),  Fix(1e300, 3, 1, 2, 3),
            SensorRecord::Time(600),  Fix(253402300799.5, 3, -1, -2, -3),
            SensorRecord::Time(700),  Fix(253402300800.0, 2, 0.5, 0.25, 7),
            // A receiver without a fix at 0,0, the clock held: no place. A 2D fix at 0,0
            // and a no-fix sample off 0,0 are positions.
            SensorRecord::Time(800),  Fix(1700000010, 0, 0, 0, 0),
            SensorRecord::Time(900),  Fix(1700000010, 1, 0, 0, 5),
            SensorRecord::Time(1000), Fix(1700000012, 2, 0, 0, 9),
            SensorRecord::Time(1100), Fix(1700000013, 1, 0, 7.5, 3)};
}

bool WritePhoto(const QString& path, ExifJpegFixture::ByteOrder order, bool position, bool altitude,
                bool belowSeaLevel = false)
{
    ExifJpegFixture photo;
    photo.byteOrder = order;
    photo.make = "Korvane";
    photo.model = "Korvane Ostrel";
    photo.dateTimeOriginal = "2024:01:05 12:00:00";
    photo.imageUniqueId = "0f8fad5b-d9cb-469f-a165-000000000001";
    if (position) {
        photo.latitude = {{52, 1}, {22, 1}, {1632, 100}};
        photo.latitudeRef = "N";
        photo.longitude = {{4, 1}, {53, 1}, {24, 1}};
        photo.longitudeRef = "W";
    }
    if (altitude) {
        photo.altitude = {{125, 10}};
        photo.altitudeRef = belowSeaLevel ? 1 : 0;
    }
    return photo.Save(path);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// xmllint's verdict on a document against one of the subset schemas; empty when valid.
QString SchemaErrors(const QString& document, const QString& schema)
{
    QProcess lint;
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start("xmllint", {"--noout", "--schema",
                           VarneskTest::TestEnvironment::SourceDir() + "/tests/export/schemas/" + schema, document});
    if (!lint.waitForFinished(KTimeoutMs))
        return "xmllint did not finish";
    const QString output = QString::fromUtf8(lint.readAll());
    return lint.exitCode() == 0 ? QString() : output;
}

// One GPX track point: "lat lon ele [time]".
QStringList GpxPoints(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    QStringList points;
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("trkpt")) {
            current = reader.attributes().value("lat") + " " + reader.attributes().value("lon");
        } else if (reader.isStartElement()
                   && (reader.name() == QLatin1String("ele") || reader.name() == QLatin1String("time"))) {
            current += " " + reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("trkpt")) {
            points << current;
        }
    }
    return reader.hasError() ? QStringList{reader.errorString()} : points;
}

// The points document's placemarks: "[when ]coordinates".
QStringList KmlPlacemarks(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    QStringList placemarks;
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Placemark"))
            current.clear();
        else if (reader.isStartElement() && reader.name() == QLatin1String("when"))
            current += reader.readElementText() + " ";
        else if (reader.isStartElement() && reader.name() == QLatin1String("coordinates"))
            current += reader.readElementText();
        else if (reader.isEndElement() && reader.name() == QLatin1String("Placemark"))
            placemarks << current;
    }
    return reader.hasError() ? QStringList{reader.errorString()} : placemarks;
}

// The coordinate lines of a path document.
QStringList KmlPathLines(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("coordinates"))
            return reader.readElementText().remove('\t').split('\n', Qt::SkipEmptyParts);
    }
    return {reader.hasError() ? reader.errorString() : QString("no coordinates")};
}

// The dump read by python3's strict parser (NaN and Infinity refused), written back plainly.
QJsonDocument StrictJson(const QString& path, QString* error)
{
    QProcess python;
    python.start("python3", {"-c",
                             "import json, sys\n"
                             "def refuse(name): raise ValueError('not JSON: ' + name)\n"
                             "value = json.load(open(sys.argv[1]), parse_constant=refuse)\n"
                             "print(json.dumps(value))\n",
                             path});
    if (!python.waitForFinished(KTimeoutMs) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return QJsonDocument();
    }
    return QJsonDocument::fromJson("[" + python.readAllStandardOutput() + "]");
}

QStringList FilesIn(const QString& folder)
{
    // Dangling links and hidden files (a document's unfinished copy) too.
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// With VARNESK_LOOK_DIR naming a folder, a picture of the widget's window (and, on an X
// server, of the whole screen) is saved there.
void SaveLook(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNESK_LOOK_DIR");
    if (folder.isEmpty() || !QTest::qWaitForWindowExposed(widget->window()))
        return;
    QCoreApplication::processEvents();
    widget->window()->grab().save(QDir(folder).filePath(name + ".png"));
    const QString display = qEnvironmentVariable("DISPLAY");
    if (QGuiApplication::platformName() == "xcb" && !display.isEmpty())
        VarneskTest::RunProcess("xwd", {"-root", "-display", display, "-out", QDir(folder).filePath(name + ".xwd")});
}

// Fills the folder's volume to the last byte with a file named "filler"; true when it is full.
bool Fill(const QString& folder)
{
    QFile filler(QDir(folder).filePath("filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 100000; ++i) {
        if (filler.write(block) != block.size() || !filler.flush())
            return true;
    }
    return false;
}

MediaFile Media(const QStringList& paths)
{
    return MediaFile(paths, false, false);
}

} // namespace

class TestSensorDataExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void trackDocuments_data();
    void trackDocuments();
    void fullPrecisionTrack();
    void videoWithoutPositions();
    void photoPath();
    void jsonDump();
    void jsonDumpWithoutSamples();
    void freeNames();
    void documentsReachTheDiskWhole();
    void parallelTasksTakeDistinctNames();
    void failedVideoLeavesNothing();
    void missingLogsFolderIsNotMade();
    void fullVolumesCountNothingHalfWritten();

    void dialog_data();
    void dialog();
    void emptyListShowsNothing();
    void cancelKeepsFinishedMedia_data();
    void cancelKeepsFinishedMedia();
    void slowCardLeavesTheWindowAlone();

private:
    QString Folder(const QString& name);

    VarneskTest::TestEnvironment m_env;
    std::unique_ptr<VarneskTest::TestServices> m_services;
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_dir;
    QProcess m_bus;
    FakeFileManager m_fileManager;
    UrlRecorder m_urls;
    QString m_track;      // the video of TrackRecords
    QString m_noSensors;  // a camera video without sensor data
    QString m_invalid;    // a movie without the camera's atoms
    QStringList m_photos; // position + altitude (II), position only (MM), none (II), below sea level (MM)
    int m_folders = 0;
};

void TestSensorDataExporter::initTestCase()
{
    QVERIFY(m_env.IsValid());
    QVERIFY(m_dir.isValid());
    m_services = std::make_unique<VarneskTest::TestServices>("sensor-export.test");
    // The program's faces, so that the dialog looks as it does in the program.
    for (const char* face : {":/resources/fonts/Montserrat-Regular.otf", ":/resources/fonts/Montserrat-Light.otf",
                             ":/resources/fonts/Montserrat-Bold.otf"})
        QFontDatabase::addApplicationFont(face);
    m_log = std::make_unique<LogCapture>();

    m_track = m_dir.filePath("M0010001.MP4");
    QVERIFY(WriteVideo(m_track, TrackRecords()));
    m_noSensors = m_dir.filePath("M0010002.MP4");
    QVERIFY(WriteVideo(m_noSensors, {}, -1));
    m_invalid = m_dir.filePath("M0010009.MP4");
    QString error;
    const QByteArray plain = CameraMp4Fixture::BaseMovie(1, 160, 90, &error);
    QVERIFY2(!plain.isEmpty(), qPrintable(error));
    QFile invalid(m_invalid);
    QVERIFY(invalid.open(QIODevice::WriteOnly) && invalid.write(plain) == plain.size());
    invalid.close();

    m_photos = QStringList{m_dir.filePath("I0010001.JPG"), m_dir.filePath("I0010002.JPG"),
                           m_dir.filePath("I0010003.JPG"), m_dir.filePath("I0010004.JPG")};
    QVERIFY(WritePhoto(m_photos[0], ExifJpegFixture::Intel, true, true));
    QVERIFY(WritePhoto(m_photos[1], ExifJpegFixture::Motorola, true, false));
    QVERIFY(WritePhoto(m_photos[2], ExifJpegFixture::Intel, false, false));
    QVERIFY(WritePhoto(m_photos[3], ExifJpegFixture::Motorola, true, true, true));

    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted(VarneskTest::ScaledMs(5000)));
    QTRY_VERIFY(m_bus.canReadLine() || m_bus.waitForReadyRead(VarneskTest::ScaledMs(100)));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
    QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &m_fileManager, QDBusConnection::ExportAllSlots));
    QDesktopServices::setUrlHandler("file", &m_urls, "Open");
}

void TestSensorDataExporter::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    QDesktopServices::unsetUrlHandler("file");
    m_log.reset();
    m_services.reset();
    m_bus.kill();
    m_bus.waitForFinished(VarneskTest::ScaledMs(5000));
}

void TestSensorDataExporter::init()
{
    m_log->Clear();
}

QString TestSensorDataExporter::Folder(const QString& name)
{
    const QString path = m_dir.filePath(QString("%1-%2").arg(name).arg(++m_folders));
    QDir().mkpath(path);
    return path;
}

void TestSensorDataExporter::trackDocuments_data()
{
    QTest::addColumn<bool>("german");
    QTest::newRow("C locale") << false;
    // Numbers in a locale whose decimal mark is a comma: Qt's default locale, and the C
    // library's LC_NUMERIC where the machine has such a locale (a printf would then write
    // "52,3731").
    QTest::newRow("German locale") << true;
}

void TestSensorDataExporter::trackDocuments()
{
    QFETCH(bool, german);
    const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
    const QLocale previousDefault;
    if (german) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        bool set = false;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
            set = set || std::setlocale(LC_NUMERIC, name) != nullptr;
        if (!set)
            qInfo("No C library locale with a decimal comma here: Qt's default locale alone.");
    }
    const QString folder = Folder("track");
    const QString logs = Folder("logs");
    SensorDataExporter exporter(nullptr, nullptr);
    const bool exported = exporter.ExportVideoData(m_track, folder, logs, KDay);
    std::setlocale(LC_NUMERIC, previous.constData());
    QLocale::setDefault(previousDefault);
    QVERIFY(exported);

    QCOMPARE(FilesIn(folder), (QStringList{"M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"}));
    const QString gpx = QDir(folder).filePath("M0010001.gpx");
    const QString path = QDir(folder).filePath("M0010001_path.kml");
    const QString points = QDir(folder).filePath("M0010001_points.kml");
    QCOMPARE(SchemaErrors(gpx, "gpx-1.1-subset.xsd"), QString());
    QCOMPARE(SchemaErrors(path, "kml-2.2-subset.xsd"), QString());
    QCOMPARE(SchemaErrors(points, "kml-2.2-subset.xsd"), QString());

    // The no-fix samples without a position or at 0,0 are left out of all three; elevation
    // only with a 3D fix and a finite altitude; time only for normal times in the four-digit
    // years.
    // Degrees to 7 decimals, metres to the centimetre, times to the millisecond.
    QCOMPARE(GpxPoints(gpx), (QStringList{"52.3731200 0.0000500 12.50 2023-11-14T22:13:20.750Z",
                                          "-33.5000000 151.2500000 0.00 2023-11-14T22:13:21.000Z",
                                          "52.0000000 4.5000000 0.00 2023-11-14T22:13:23.000Z",
                                          "10.0000000 20.0000000 1234567.00",
                                          "1.0000000 2.0000000 3.00",
                                          "-1.0000000 -2.0000000 -3.00 9999-12-31T23:59:59.500Z",
                                          "0.5000000 0.2500000 0.00",
                                          "0.0000000 0.0000000 0.00 2023-11-14T22:13:32.000Z",
                                          "0.0000000 7.5000000 0.00 2023-11-14T22:13:33.000Z"}));
    QCOMPARE(KmlPlacemarks(points), (QStringList{"2023-11-14T22:13:20.750Z 0.0000500,52.3731200,12.50",
                                                 "2023-11-14T22:13:21.000Z 151.2500000,-33.5000000,40.00",
                                                 "2023-11-14T22:13:23.000Z 4.5000000,52.0000000",
                                                 "20.0000000,10.0000000,1234567.00",
                                                 "2.0000000,1.0000000,3.00",
                                                 "9999-12-31T23:59:59.500Z -2.0000000,-1.0000000,-3.00",
                                                 "0.2500000,0.5000000,7.00",
                                                 "2023-11-14T22:13:32.000Z 0.0000000,0.0000000,9.00",
                                                 "2023-11-14T22:13:33.000Z 7.5000000,0.0000000,3.00"}));
    QCOMPARE(KmlPathLines(path),
             (QStringList{"0.0000500,52.3731200,12.50", "151.2500000,-33.5000000,40.00", "4.5000000,52.0000000",
                          "20.0000000,10.0000000,1234567.00", "2.0000000,1.0000000,3.00",
                          "-2.0000000,-1.0000000,-3.00", "0.2500000,0.5000000,7.00", "0.0000000,0.0000000,9.00",
                          "7.5000000,0.0000000,3.00"}));

    // The documents' fixed parts.
    const QByteArray gpxText = ReadAll(gpx);
    QVERIFY(gpxText.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Korvane\""));
    QVERIFY(gpxText.contains("<metadata>\n\t\t<name>Activity</name>\n\t</metadata>"));
    QVERIFY(gpxText.contains("<trk>\n\t\t<name>Recording</name>\n\t\t<trkseg>\n\t\t\t<trkpt lat=\"52.3731200\""));
    const QByteArray pathText = ReadAll(path);
    QVERIFY(pathText.contains("<coordinates>\n\t\t\t\t\t0.0000500,52.3731200,12.50\n"));
    QVERIFY(pathText.contains("\t\t\t\t\t7.5000000,0.0000000,3.00\n\t\t\t\t</coordinates>"));
    QVERIFY(pathText.contains("<styleUrl>#yellowLineGreenPoly</styleUrl>"));
    QVERIFY(ReadAll(points).contains("<name>Points</name>"));

    // The dump of the day keeps every sample, those without a place too.
    QString error;
    const QJsonDocument dump = StrictJson(QDir(logs).filePath(QString(KDay) + "/M0010001.log"), &error);
    QVERIFY2(!dump.isNull(), qPrintable(error));
    const QJsonArray records = dump.array().at(0).toArray();
    QCOMPARE(records.size(), 12);
    QCOMPARE(records.at(8).toObject().value("gnss").toObject().value("mode").toString(), QString("NotSeen"));
    QCOMPARE(records.at(9).toObject().value("gnss").toObject().value("lat_deg").toDouble(-1), 0.0);
}

void TestSensorDataExporter::fullPrecisionTrack()
{
    // A receiver's track at its full precision: five fixes a second, positions to 1e-7 degrees
    // west of 100 degrees (where six significant digits leave three decimals), altitudes to the
    // centimetre.
    QList<SensorRecord> records;
    QJsonArray expected;
    for (int i = 0; i < 150; ++i) {
        const double time = 1704067200.0 + i * 0.2;
        const double latitude = 46.5045701 + i * 0.0000013;
        const double longitude = -122.4194155 - i * 0.0000021;
        const double altitude = 412.37 + i * 0.01;
        records << SensorRecord::Time(quint32(i * 200)) << Fix(time, 3, latitude, longitude, altitude);
        expected.append(QJsonArray{time, latitude, longitude, altitude});
    }
    const QString video = m_dir.filePath("M0030001.MP4");
    QVERIFY(WriteVideo(video, records));
    const QString folder = Folder("precise");
    SensorDataExporter exporter(nullptr, nullptr);
    QVERIFY(exporter.ExportVideoData(video, folder, QString(), KDay));
    const QString gpx = QDir(folder).filePath("M0030001.gpx");
    QCOMPARE(SchemaErrors(gpx, "gpx-1.1-subset.xsd"), QString());
    QCOMPARE(SchemaErrors(QDir(folder).filePath("M0030001_points.kml"), "kml-2.2-subset.xsd"), QString());

    // Read back by other readers: python's XML parser, and gpxpy and GDAL where installed.
    QFile list(QDir(folder).filePath("expected.json"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QJsonDocument(expected).toJson());
    list.close();
    // The system's interpreter first: the one the distribution's gpxpy and GDAL are made for.
    QProcess python;
    python.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {VarneskTest::TestEnvironment::SourceDir() + "/tests/export/read-track.py", list.fileName(),
                             gpx, QDir(folder).filePath("M0030001_points.kml"),
                             QDir(folder).filePath("M0030001_path.kml")});
    QVERIFY(python.waitForFinished(KTimeoutMs));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    qInfo("Read back by %s; not installed: %s",
          qPrintable(read.value("readers").toVariant().toStringList().join(", ")),
          qPrintable(read.value("missing").toVariant().toStringList().join(", ")));
    for (const QString& reader : read.value("counts").toObject().keys())
        QVERIFY2(read.value("counts").toObject().value(reader).toInt() == records.size() / 2, qPrintable(reader));
    QVERIFY(read.value("readers").toArray().size() >= 3);
    // Every coordinate as the receiver gave it, every time to the millisecond and after the one
    // before.
    QVERIFY2(read.value("degrees").toDouble(1) <= 1e-7, qPrintable(QString::number(read.value("degrees").toDouble())));
    QVERIFY2(read.value("metres").toDouble(1) <= 0.005, qPrintable(QString::number(read.value("metres").toDouble())));
    QVERIFY(read.value("increasing").toBool());
    QVERIFY2(read.value("seconds").toDouble(1) <= 0.0005,
             qPrintable(QString::number(read.value("seconds").toDouble())));
}

void TestSensorDataExporter::videoWithoutPositions()
{
    // Samples none of which has a finite position: complete documents without points.
    const QString video = m_dir.filePath("M0020001.MP4");
    QVERIFY(WriteVideo(video, {SensorRecord::Time(0), Fix(1700000000, 1, KNaN, 4, 5), SensorRecord::Time(100),
                               Fix(1700000001, 0, 3, std::numeric_limits<double>::infinity(), 5)}));
    const QString folder = Folder("nopositions");
    const QString logs = Folder("logs");
    SensorDataExporter exporter(nullptr, nullptr);
    QVERIFY(exporter.ExportVideoData(video, folder, logs, KDay));
    const QString gpx = QDir(folder).filePath("M0020001.gpx");
    QCOMPARE(SchemaErrors(gpx, "gpx-1.1-subset.xsd"), QString());
    QCOMPARE(GpxPoints(gpx), QStringList());
    QVERIFY(ReadAll(gpx).contains("<trkseg></trkseg>") || ReadAll(gpx).contains("<trkseg/>"));
    QCOMPARE(KmlPlacemarks(QDir(folder).filePath("M0020001_points.kml")), QStringList());
    QCOMPARE(KmlPathLines(QDir(folder).filePath("M0020001_path.kml")), QStringList());
    QCOMPARE(SchemaErrors(QDir(folder).filePath("M0020001_points.kml"), "kml-2.2-subset.xsd"), QString());
    QVERIFY(QFileInfo::exists(QDir(logs).filePath(QString(KDay) + "/M0020001.log")));
}

void TestSensorDataExporter::photoPath()
{
    SensorDataExporter exporter(nullptr, nullptr);
    const QString folder = Folder("photos");

    // A series of which one photo has no position: the others' lines in order.
    QVERIFY(!exporter.ExportPhotoData(m_photos, folder));
    const QString series = QDir(folder).filePath("I0010001_.kml");
    QCOMPARE(SchemaErrors(series, "kml-2.2-subset.xsd"), QString());
    QCOMPARE(KmlPathLines(series),
             (QStringList{"-4.8900000,52.3712000,12.50", "-4.8900000,52.3712000", "-4.8900000,52.3712000,-12.50"}));

    // A single photo: one line; the second export of it takes the next free name.
    QVERIFY(exporter.ExportPhotoData({m_photos[1]}, folder));
    QVERIFY(exporter.ExportPhotoData({m_photos[1]}, folder));
    QCOMPARE(KmlPathLines(QDir(folder).filePath("I0010002_.kml")), QStringList{"-4.8900000,52.3712000"});
    QCOMPARE(KmlPathLines(QDir(folder).filePath("I0010002_(1).kml")), QStringList{"-4.8900000,52.3712000"});

    // A photo without any position still gets its (empty) path.
    QVERIFY(!exporter.ExportPhotoData({m_photos[2]}, folder));
    QCOMPARE(KmlPathLines(QDir(folder).filePath("I0010003_.kml")), QStringList());

    QVERIFY(!exporter.ExportPhotoData({}, folder));
    QVERIFY(m_log->Contains("Photo files list empty!"));
    QCOMPARE(FilesIn(folder), (QStringList{"I0010001_.kml", "I0010002_(1).kml", "I0010002_.kml", "I0010003_.kml"}));
}

void TestSensorDataExporter::jsonDump()
{
    const double inf = std::numeric_limits<double>::infinity();
    const QList<SensorRecord> records = {
        SensorRecord::Time(0),
        SensorRecord::Vector(SensorRecord::Accelerometer, 1, -2, 1003),
        Fix(1700000000, 3, 52.37312, 4.5, 12.5, 1.1, 270),
        SensorRecord::Time(40),
        SensorRecord::Vector(SensorRecord::Gyroscope, 4, 5, -6),
        SensorRecord::Vector(SensorRecord::Magnetometer, 7, 8, 9),
        SensorRecord::PressurePa(101325),
        SensorRecord::Heart(150),
        SensorRecord::Time(80),
        Fix(1700000001, 1, KNaN, KNaN, KNaN, 0, KNaN),
        SensorRecord::Time(120),
        Fix(inf, 7, 1, 2, 3, -inf, 90),
    };
    const QString video = m_dir.filePath("M0030001.MP4");
    QVERIFY(WriteVideo(video, records));
    const QString dump = Folder("json") + "/M0030001.log";
    QVERIFY(SensorDataExporter::ExportActionDataToJSON(video, dump));
    QString error;
    const QJsonDocument read = StrictJson(dump, &error);
    QVERIFY2(!read.isNull(), qPrintable(error));

    const auto gnss = [](QJsonValue time, QJsonValue mode, QJsonValue speed, QJsonValue altitude, QJsonValue latitude,
                         QJsonValue longitude, QJsonValue track) {
        return QJsonObject{{"time_secs", time},     {"mode", mode},           {"speed_mps", speed},
                           {"alt_m", altitude},     {"lat_deg", latitude},    {"lon_deg", longitude},
                           {"track_deg", track}};
    };
    const QJsonArray expected{
        QJsonObject{{"offset_msecs", 0},
                    {"accel_mg", QJsonArray{1, -2, 1003}},
                    {"gnss", gnss(1700000000.0, "3D", 1.1, 12.5, 52.37312, 4.5, 270.0)}},
        QJsonObject{{"offset_msecs", 40},
                    {"gyro_degsec", QJsonArray{4, 5, -6}},
                    {"magnet_micT", QJsonArray{7, 8, 9}},
                    {"pressure_pa", 101325},
                    {"heart_rate", 150}},
        QJsonObject{{"offset_msecs", 80},
                    {"gnss", gnss(1700000001.0, "NoFix", 0.0, QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue())}},
        QJsonObject{{"offset_msecs", 120},
                    {"gnss", gnss(QJsonValue(), QJsonValue(), QJsonValue(), 3.0, 1.0, 2.0, 90.0)}},
    };
    QCOMPARE(read.array().at(0).toArray(), expected);
    // Integers stay integers; the GNSS numbers carry all their digits.
    const QByteArray text = ReadAll(dump);
    QVERIFY(text.contains("\"offset_msecs\" : 40"));
    QVERIFY(text.contains("1.1000000000000001"));
    QVERIFY(text.contains("\"accel_mg\" : [ 1, -2, 1003 ]"));
}

void TestSensorDataExporter::jsonDumpWithoutSamples()
{
    const QString video = m_dir.filePath("M0040001.MP4");
    QVERIFY(WriteVideo(video, {SensorRecord::Time(0), SensorRecord::Time(100)}));
    const QString dump = Folder("json") + "/M0040001.log";
    QVERIFY(SensorDataExporter::ExportActionDataToJSON(video, dump));
    QCOMPARE(ReadAll(dump), QByteArray("null\n"));

    // No sensor data at all: nothing.
    const QString none = Folder("json") + "/M0010002.log";
    QVERIFY(!SensorDataExporter::ExportActionDataToJSON(m_noSensors, none));
    QVERIFY(!QFileInfo::exists(none));
    QVERIFY(m_log->Contains("Could not read action data buffer from " + m_noSensors + "!"));
}

void TestSensorDataExporter::freeNames()
{
    const QString folder = Folder("names");
    const QString logs = Folder("logs");
    SensorDataExporter exporter(nullptr, nullptr);
    QVERIFY(exporter.ExportVideoData(m_track, folder, logs, KDay));
    // The day's dump is rewritten, whatever it held.
    const QString dump = QDir(logs).filePath(QString(KDay) + "/M0010001.log");
    const QByteArray first = ReadAll(dump);
    QFile garbled(dump);
    QVERIFY(garbled.open(QIODevice::WriteOnly | QIODevice::Append) && garbled.write("garbage") == 7);
    garbled.close();
    QVERIFY(exporter.ExportVideoData(m_track, folder, logs, KDay));
    QCOMPARE(ReadAll(dump), first);
    QCOMPARE(FilesIn(QDir(logs).filePath(KDay)), QStringList{"M0010001.log"});

    QCOMPARE(FilesIn(folder), (QStringList{"M0010001(1).gpx", "M0010001.gpx", "M0010001_path(1).kml",
                                           "M0010001_path.kml", "M0010001_points(1).kml", "M0010001_points.kml"}));
    QCOMPARE(ReadAll(QDir(folder).filePath("M0010001(1).gpx")), ReadAll(QDir(folder).filePath("M0010001.gpx")));

    QCOMPARE(SensorDataExporter::GetKmlFilePath(folder, "M0010001", "path"), folder + "/M0010001_path(2).kml");
    QCOMPARE(SensorDataExporter::GetKmlFilePath(folder, "M0010001", ""), folder + "/M0010001_.kml");
    QCOMPARE(SensorDataExporter::GetGpxFilePath(folder, "M0010001"), folder + "/M0010001(2).gpx");
}

void TestSensorDataExporter::documentsReachTheDiskWhole()
{
    // Every document and the dump is flushed under a hidden name beside its own, renamed into
    // it, and its folder flushed: a power cut after the export never leaves one empty or cut.
    // The day's folder of the dumps, made here, is flushed into the logs folder first.
    const QString folder = Folder("durable");
    const QString logs = Folder("logs");
    VarneskTest::CommitEventLog commits;
    SensorDataExporter exporter(nullptr, nullptr);
    QVERIFY(exporter.ExportVideoData(m_track, folder, logs, KDay));
    QVERIFY(exporter.ExportPhotoData({m_photos[0], m_photos[1]}, folder));
    commits.Stop();
    const QStringList events = commits.Events();

    const QDir out(folder);
    const QString dump = QDir(logs).absoluteFilePath(QString(KDay) + "/M0010001.log");
    for (const QString& path : {out.absoluteFilePath("M0010001.gpx"), out.absoluteFilePath("M0010001_path.kml"),
                                out.absoluteFilePath("M0010001_points.kml"), out.absoluteFilePath("I0010001_.kml"),
                                dump})
        QCOMPARE(VarneskTest::CommitFault(events, path), QString());
    const int dayFolder = events.indexOf("flush-folder " + QFileInfo(logs).absoluteFilePath());
    QVERIFY2(dayFolder >= 0 && dayFolder < events.indexOf(QRegularExpression("^rename .* -> " + QRegularExpression::escape(dump) + "$")),
             qPrintable(events.join(" | ")));
    QCOMPARE(FilesIn(folder), (QStringList{"I0010001_.kml", "M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"}));
    QCOMPARE(FilesIn(QDir(logs).filePath(KDay)), QStringList{"M0010001.log"});
}

void TestSensorDataExporter::parallelTasksTakeDistinctNames()
{
    // Four videos of one base name exported at once into one folder: four complete sets.
    QStringList videos;
    for (int i = 0; i < 4; ++i) {
        const QString copy = Folder("card") + "/M0010001.MP4";
        QVERIFY(QFile::copy(m_track, copy));
        videos << copy;
    }
    const QString folder = Folder("parallel");
    const QString logs = Folder("logs");
    SensorDataExporter exporter(nullptr, nullptr);
    QList<QFuture<bool>> tasks;
    for (const QString& video : videos)
        tasks << QtConcurrent::run([&exporter, video, folder, logs]() {
            return exporter.ExportVideoData(video, folder, logs, KDay);
        });
    for (QFuture<bool>& task : tasks)
        QVERIFY(task.result());
    const QStringList files = FilesIn(folder);
    QCOMPARE(files.size(), 12);
    const QByteArray gpx = ReadAll(QDir(folder).filePath("M0010001.gpx"));
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        if (name.endsWith(".gpx"))
            QCOMPARE(ReadAll(path), gpx);
        else
            QCOMPARE(SchemaErrors(path, "kml-2.2-subset.xsd"), QString());
    }
    for (const char* name : {"M0010001(3).gpx", "M0010001_path(3).kml", "M0010001_points(3).kml"})
        QVERIFY2(files.contains(name), name);
}

void TestSensorDataExporter::missingLogsFolderIsNotMade()
{
    // The library's logs folder is not there (its disk not mounted): the documents are
    // written, the dump is left out, and no folder is made where the library should be.
    const QString folder = Folder("without-logs");
    const QString library = QDir(Folder("library-away")).filePath("Library");
    const QString logs = QDir(library).filePath("Logs");
    SensorDataExporter exporter(nullptr, nullptr);
    QVERIFY(exporter.ExportVideoData(m_track, folder, logs, KDay));
    QVERIFY(QFileInfo(QDir(folder).filePath("M0010001.gpx")).isFile());
    QVERIFY(!QFileInfo::exists(library));
    QVERIFY(m_log->Contains("the library's logs folder " + logs + " is not there"));
}

void TestSensorDataExporter::failedVideoLeavesNothing()
{
    const QString folder = Folder("taken");
    QVERIFY(QDir().mkpath(QDir(folder).filePath("M0010001.gpx")));
    QVERIFY(QDir().mkpath(QDir(folder).filePath("M0010001(1).gpx")));
    SensorDataExporter exporter(nullptr, nullptr);
    // A folder named like the GPX file counts as taken: the next name is used.
    QVERIFY(exporter.ExportVideoData(m_track, folder, QString(), KDay));
    QVERIFY(QFileInfo(QDir(folder).filePath("M0010001(2).gpx")).isFile());

    // A destination that does not exist: no document, nothing left, false.
    const QString missing = QDir(folder).filePath("missing");
    QVERIFY(!exporter.ExportVideoData(m_track, missing, QString(), KDay));
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(m_log->Contains("SensorDataExporter::ExportVideoData: could not open file: " + missing + "/M0010001_path.kml"));

    // A name that looks free but cannot be taken (a dangling link): the documents put in place
    // before it go too, and nothing is written through the link.
    for (const char* blocked : {"M0010001.gpx", "M0010001_points.kml"}) {
        const QString linked = Folder("linked");
        const QString target = QDir(linked).filePath("elsewhere/target");
        QVERIFY(QFile::link(target, QDir(linked).filePath(blocked)));
        m_log->Clear();
        QVERIFY(!exporter.ExportVideoData(m_track, linked, QString(), KDay));
        QCOMPARE(FilesIn(linked), QStringList{blocked});
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(m_log->Contains("could not put file in place: " + QDir(linked).filePath(blocked)));
    }

    // Without readable sensor data nothing is written.
    const QString empty = Folder("nosensors");
    QVERIFY(!exporter.ExportVideoData(m_noSensors, empty, QString(), KDay));
    QVERIFY(!exporter.ExportVideoData(m_invalid, empty, QString(), KDay));
    QCOMPARE(FilesIn(empty), QStringList());
}

void TestSensorDataExporter::fullVolumesCountNothingHalfWritten()
{
    if (::geteuid() != 0)
        QSKIP("Mounting a small tmpfs needs root.");
    SensorDataExporter exporter(nullptr, nullptr);

    // No room for the documents: none is left, nothing counts as exported.
    {
        const QString folder = Folder("full-documents");
        const VarneskTest::TmpfsVolume tmpfs(folder, "64k");
        QVERIFY(tmpfs.IsMounted());
        QVERIFY(Fill(folder));
        QVERIFY(!exporter.ExportVideoData(m_track, folder, Folder("logs"), KDay));
        QCOMPARE(FilesIn(folder), QStringList{"filler"});
    }

    // The documents fit, the day's dump does not: the media is not exported, and the dump of
    // an earlier export stays as it was.
    const QString folder = Folder("documents");
    const QString logs = Folder("full-logs");
    const VarneskTest::TmpfsVolume tmpfs(logs, "64k");
    QVERIFY(tmpfs.IsMounted());
    const QString day = QDir(logs).filePath(KDay);
    const QString dump = QDir(day).filePath("M0010001.log");
    QVERIFY(QDir().mkpath(day));
    QFile earlier(dump);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("[ \"earlier\" ]\n") > 0);
    earlier.close();
    QVERIFY(Fill(logs));
    m_log->Clear();
    QVERIFY(!exporter.ExportVideoData(m_track, folder, logs, KDay));
    QVERIFY2(m_log->Contains("failed to write JSON file " + dump), qPrintable(m_log->Text()));
    QCOMPARE(ReadAll(dump), QByteArray("[ \"earlier\" ]\n"));
    QCOMPARE(FilesIn(day), QStringList{"M0010001.log"});
    QCOMPARE(FilesIn(folder), (QStringList{"M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"}));

    // A dump that cannot be created at all.
    QVERIFY(!SensorDataExporter::ExportActionDataToJSON(m_track, QDir(folder).filePath("missing/M0010001.log")));
}

void TestSensorDataExporter::dialog_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("finalStatus");
    QTest::newRow("all exported") << 0 << "Exporting 3/3";
    // The status says why, from the first cause known (an unknown type gives none).
    QTest::newRow("two without documents")
        << 1 << "2 of 3 media could not be exported. The sensor data of \"%1\" could not be read: the video holds "
                "none, or it is damaged.";
    QTest::newRow("read-only destination") << 2 << "3 of 3 media could not be exported. Nothing could be written into %2.";
}

void TestSensorDataExporter::dialog()
{
    QFETCH(int, kind);
    QFETCH(QString, finalStatus);
    const QString folder = Folder("dialog");
    MediaFileList media;
    media << Media({m_track});
    if (kind == 1)
        media << Media({m_invalid}) << Media({m_noSensors});
    else
        media << Media({m_photos[1]}) << Media(m_photos);
    QCOMPARE(media[1].GetType(), kind == 1 ? MFTInvalid : MFTPhoto);
    QCOMPARE(media[2].GetType(), kind == 1 ? MFTVideo : MFTPhotoBurst);
    std::unique_ptr<ImportTest::ReadOnlyFolder> readOnly;
    if (kind == 2) {
        readOnly = std::make_unique<ImportTest::ReadOnlyFolder>(folder);
        QVERIFY(readOnly->IsReadOnly());
    }
    // The dump goes into the library's logs folder as the library's start made it; it never
    // makes that folder itself.
    const QString logs = OstrelMorvelSettings::Current()->LogsPath();
    QVERIFY(QDir().mkpath(logs));
    const QString dump = QDir(logs).filePath(QLocale::c().toString(QDate::currentDate(), "yyyyMMdd") + "/M0010001.log");
    QFile::remove(dump);

    QWidget window;
    window.resize(800, 600);
    window.show();
    SensorDataExporter exporter(&window, nullptr);
    ProgressDialog* dialog = exporter.GetProgressDialog();
    QCOMPARE(dialog->GetTitle(), QString("EXPORTING GPS DATA"));
    exporter.ExportKmlFiles(media, folder);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->GetStatusText(), QString("Exporting 0/3"));
    QCOMPARE(dialog->Value(), 0);
    QVERIFY(!dialog->IsFinishedState());

    QTRY_VERIFY_WITH_TIMEOUT(dialog->IsFinishedState(), KTimeoutMs);
    SaveLook(dialog, QString("gps-export-%1").arg(kind));
    QVERIFY(!exporter.IsWorkInProgress());
    QCOMPARE(dialog->Value(), 3);
    QCOMPARE(dialog->GetMaximum(), 3);
    QCOMPARE(dialog->Percent(), 100);
    QCOMPARE(dialog->GetStatusText(), QString(finalStatus).replace("%1", m_noSensors).replace("%2", folder));

    QStringList written;
    if (kind == 0)
        written = QStringList{"I0010001_.kml", "I0010002_.kml", "M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"};
    else if (kind == 1)
        written = QStringList{"M0010001.gpx", "M0010001_path.kml", "M0010001_points.kml"};
    QCOMPARE(FilesIn(folder), written);
    QCOMPARE(QFileInfo::exists(dump), kind != 2);
    if (kind == 1) {
        QVERIFY(m_log->Contains("Exporting sensor data: unknown file type."));
        QVERIFY(m_log->Contains("Could not read action data buffer from " + m_noSensors + "!"));
    }

    // The reveal selects the video's track documents.
    m_fileManager.calls.clear();
    m_urls.opened.clear();
    QPushButton* reveal = dialog->findChild<QPushButton*>("btOpenInFinder");
    QVERIFY(reveal->isVisible());
    reveal->click();
    QVERIFY(!dialog->isVisible());
    if (kind == 2) {
        // Nothing to select: the folder is opened instead.
        QVERIFY(m_fileManager.calls.isEmpty());
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    } else {
        QTRY_COMPARE(m_fileManager.calls.size(), 1);
        QCOMPARE(m_fileManager.calls.first(),
                 (QStringList{QUrl::fromLocalFile(QDir(folder).filePath("M0010001.gpx")).toString(),
                              QUrl::fromLocalFile(QDir(folder).filePath("M0010001_path.kml")).toString(),
                              QUrl::fromLocalFile(QDir(folder).filePath("M0010001_points.kml")).toString()}));
        QVERIFY(m_urls.opened.isEmpty());
    }
}

void TestSensorDataExporter::emptyListShowsNothing()
{
    SensorDataExporter exporter(nullptr, nullptr);
    exporter.ExportKmlFiles({}, Folder("empty"));
    QVERIFY(!exporter.IsWorkInProgress());
    QVERIFY(!exporter.GetProgressDialog()->isVisible());
}

void TestSensorDataExporter::cancelKeepsFinishedMedia_data()
{
    // Escape and the window manager's close of the progress window act as its Cancel.
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("window manager") << "window manager";
}

void TestSensorDataExporter::cancelKeepsFinishedMedia()
{
    QFETCH(QString, how);
    // A long ride, so that each task takes a while, and one task at a time, so that most
    // media have not begun when Cancel comes.
    QList<SensorRecord> ride;
    for (int i = 0; i < KLongRideFixes; ++i)
        ride << SensorRecord::Time(quint32(i) * 10) << Fix(1700000000 + i * 0.01, 3, 52 + i * 1e-6, 4.5, 10 + i % 7);
    const QString longRide = m_dir.filePath("M0050001.MP4");
    QVERIFY(QFileInfo::exists(longRide) || WriteVideo(longRide, ride));
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    MediaFileList media;
    for (int i = 0; i < 12; ++i) {
        const QString copy = Folder("card") + QString("/M%1.MP4").arg(100 + i, 7, 10, QChar('0'));
        QVERIFY(QFileInfo::exists(copy) || QFile::copy(longRide, copy));
        media << Media({copy});
    }
    const QString folder = Folder("cancel-" + how);
    SensorDataExporter exporter(nullptr, nullptr);
    ProgressDialog* dialog = exporter.GetProgressDialog();
    exporter.ExportKmlFiles(media, folder);
    QVERIFY(exporter.IsWorkInProgress());

    // A second export while this one runs is refused; the running one goes on.
    exporter.ExportKmlFiles({media.first()}, Folder("refused"));
    QVERIFY(m_log->Contains("an export is still running"));
    QCOMPARE(dialog->GetStatusText(), QString("Exporting 0/12"));

    QTRY_VERIFY_WITH_TIMEOUT(dialog->Value() >= 1, KTimeoutMs);
    const int cancels = m_log->Text().count("SensorDataExporter: export canceled.");
    QVERIFY(VarneskTest::BackOutOfProgress(dialog, how));
    QTRY_COMPARE(m_log->Text().count("SensorDataExporter: export canceled."), cancels + 1);
    // The dialog is gone at once; the running task ends beside the window.
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!exporter.IsWorkInProgress(), KTimeoutMs);
    QVERIFY(!dialog->isVisible());
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    // Every media has all three documents or none.
    const QStringList files = FilesIn(folder);
    QVERIFY(!files.isEmpty());
    QCOMPARE(files.size() % 3, 0);
    QVERIFY2(files.size() < 3 * media.size(), qPrintable(files.join(' ')));
    for (const QString& name : files) {
        if (name.endsWith("_path.kml")) {
            const QString base = name.left(name.size() - int(strlen("_path.kml")));
            QVERIFY(files.contains(base + "_points.kml"));
            QVERIFY(files.contains(base + ".gpx"));
            QCOMPARE(SchemaErrors(QDir(folder).filePath(name), "kml-2.2-subset.xsd"), QString());
        }
    }
    QTRY_VERIFY(dialog->IsFinishedState());
}

void TestSensorDataExporter::slowCardLeavesTheWindowAlone()
{
    // Videos on a card that answers late, exported into a folder on it: the dialog's picture
    // is read beside the window, and Cancel closes the dialog without waiting for the media
    // under way. The card's file system tells which thread asked for what.
    const QString source = Folder("slow-card");
    QStringList names;
    for (int i = 1; i <= 3; ++i) {
        names << QString("M003000%1.MP4").arg(i);
        QVERIFY(QFile::copy(m_track, QDir(source).filePath(names.last())));
    }
    QVERIFY(QDir(source).mkpath("exported"));
    VarneskTest::FuseFolder::Options options;
    options.delayMs = 200;
    options.logOperations = true;
    VarneskTest::FuseFolder card(source, m_dir.filePath("slow-card-mounted"), options);
    if (!card.IsMounted())
        QSKIP(qPrintable(card.Problem()));
    QStringList paths;
    for (const QString& name : qAsConst(names))
        paths << QDir(card.MountPoint()).filePath(name);
    auto release = qScopeGuard([&paths]() {
        for (const QString& path : qAsConst(paths))
            VideoFilesManager::Instance()->ReleaseMovieFile(path);
    });
    // Made as the card search makes them, off the GUI thread (a thread of its own: a pool task
    // waited for may run on the waiting thread).
    const MediaFileList media = std::async(std::launch::async, [paths]() {
                                    MediaFileList made;
                                    for (const QString& path : paths)
                                        made << Media({path});
                                    return made;
                                }).get();

    SensorDataExporter exporter(nullptr, nullptr);
    ProgressDialog* dialog = exporter.GetProgressDialog();
    exporter.ExportKmlFiles(media, QDir(card.MountPoint()).filePath("exported"));
    QVERIFY(exporter.IsWorkInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->HasThumbnail(), KTimeoutMs);
    QVERIFY(exporter.IsWorkInProgress());
    dialog->findChild<QPushButton*>("btCancel")->click();
    QVERIFY(!dialog->isVisible());
    // Cancel came back while the documents were still being written on the card.
    QVERIFY(exporter.IsWorkInProgress());
    // Each document is written beside its name, flushed, renamed and its folder flushed: some
    // ten answers of the slow card each.
    QTRY_VERIFY_WITH_TIMEOUT(!exporter.IsWorkInProgress(), VarneskTest::ScaledMs(3 * KTimeoutMs));
    QVERIFY(!dialog->isVisible());
    const QStringList onGuiThread = card.Operations(::getpid(), VarneskTest::FuseFolder::FileAccesses());
    QVERIFY2(onGuiThread.isEmpty(), qPrintable(onGuiThread.join("; ")));
}

QTEST_MAIN(TestSensorDataExporter)
#include "tst_sensordataexporter.moc"
