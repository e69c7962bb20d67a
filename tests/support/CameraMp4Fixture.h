#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

namespace VarneskTest {

// One highlight record as the camera stores it in its 256-slot table.
struct CameraHighlight
{
    int slot = 0;
    QUuid id;
    quint16 type = 2;
    float time = 0;  // seconds
    float start = 0; // seconds
    float end = 0;   // seconds
    QByteArray reserved; // bytes 30.. of the record; zero-padded to 994 bytes

    // What the library reports as a highlight: a non-null id and end after start.
    bool InUse() const { return !id.isNull() && end - start > 0; }

    // A record with a new id, tagged at its start.
    static CameraHighlight Make(int slot, quint16 type, float start, float end)
    {
        CameraHighlight highlight;
        highlight.slot = slot;
        highlight.id = QUuid::createUuid();
        highlight.type = type;
        highlight.start = highlight.time = start;
        highlight.end = end;
        return highlight;
    }
};

// One GNSS fix of the sensor data (92 bytes in the file; the reserved bytes are zero).
struct SensorFix
{
    double time = 0; // seconds since 1970
    qint32 fixMode = 3;
    double speed = 0;
    double altitude = 0;
    double latitude = 0;
    double longitude = 0;
    double track = 0;
};

// One record of the sensor data's record area: a type byte and its little-endian payload.
struct SensorRecord
{
    enum Kind { TimeStamp, Gyroscope, Pressure, Magnetometer, Accelerometer, Gnss, HeartRate, Other };

    static SensorRecord Time(quint32 ms);
    static SensorRecord Vector(Kind kind, qint32 x, qint32 y, qint32 z);
    static SensorRecord PressurePa(qint32 pascals);
    static SensorRecord Heart(quint8 beatsPerMinute);
    static SensorRecord Fix(const SensorFix& fix);
    // A record the model only skips: any type byte with its payload.
    static SensorRecord Raw(qint8 type, const QByteArray& payload);

    QByteArray Bytes() const;

    Kind kind = TimeStamp;
    quint32 time = 0;        // TimeStamp
    qint32 x = 0;            // vectors; the value of a pressure record
    qint32 y = 0;
    qint32 z = 0;
    quint8 heartRate = 0;
    SensorFix fix;           // Gnss
    qint8 type = 0;          // Other
    QByteArray payload;      // Other
};

// Writes camera MP4 files the way the camera does: an H.264 + AAC movie from ffmpeg's
// lavfi sources (testsrc2 + sine), re-laid out with one sample per chunk, with the
// maker's moov/udta atoms (KVID, KVVD, KVHL with its 256-slot table, KVAD) and a
// subtitle trak (handler "sbtl") whose samples are JPEG previews behind an 8-byte prefix.
class CameraMp4Fixture
{
public:
    enum class Placement { InsideKVMD, DirectlyInUdta };

    struct Options
    {
        Placement placement = Placement::InsideKVMD;
        bool previewTrack = true;
        int previewCount = 6;
        int sensorVersion = 2; // 0, 1 or 2; -1 writes no KVAD atom
        bool moovFirst = false;
        quint32 mdatPadding = 0; // zero bytes after the samples, written as a sparse hole
        QList<CameraHighlight> highlights = DefaultHighlights();
        quint32 highlightLength = 262144; // the KVHL length word
        quint32 highlightStoredBytes = 262144; // table bytes actually inside the atom
        QUuid fileId = QUuid("{5d0c8a52-3f6e-4b71-9a2c-0e4d7b1f6a93}");
        QByteArray videoMode = "normal";
        quint32 seed = 7;
        int seconds = 2;
        int videoWidth = 160; // the lavfi base movie's picture
        int videoHeight = 90;
        int frameRate = 10; // pictures per second of the base movie; a key frame each second
        // The base movie's first picture of every whole second is white, and its sound is a
        // 50 ms beep of 1 kHz at every whole second (quiet between): seen against heard.
        bool syncMarks = false;
        quint32 creationTime = 3786912000u; // seconds since 1904 (2024-01-01T00:00:00Z)
        int sensorSeconds = -1; // length of the seeded ride; -1: the movie's length
        QList<SensorRecord> sensorRecords; // written instead of the seeded ride when not empty
        QList<QPair<qint32, qint32>> sensorTable = DefaultSensorTable(); // version 2: type, payload length
    };

    // Where the written file keeps what the tests compare.
    struct Layout
    {
        qint64 fileSize = 0;
        qint64 highlightAtomOffset = -1;
        quint32 highlightAtomSize = 0;
        qint64 highlightTableOffset = -1; // first table byte (atom + 16)
        QByteArray actionBuffer;          // what the sensor-data reader must hand out
        QList<SensorRecord> sensorRecords; // the records written into it
        QList<QByteArray> previewJpegs;   // preview pictures in sample order
    };

    static QList<CameraHighlight> DefaultHighlights();
    static bool Write(const QString& path, const Options& options, Layout* layout = nullptr,
                      QString* error = nullptr);
    // Writes the file with its media data padded so that its highlight records start at
    // `recordOffset` bytes into a 512-byte sector (the records then cross sector boundaries
    // where a camera's files have them cross, e.g. 492), moov last. False as Write.
    static bool WriteWithRecordsAt(const QString& path, Options options, int recordOffset, Layout* layout = nullptr,
                                   QString* error = nullptr);

    // Building blocks, also used to craft broken files.
    static QByteArray HighlightRecord(const CameraHighlight& highlight);
    static QByteArray HighlightAtom(const QList<CameraHighlight>& highlights, quint32 length, quint32 storedBytes,
                                    quint32 version = 0);
    // A seeded synthetic ride: time stamps, accelerometer, gyroscope, pressure, GNSS
    // fixes and heart rate records (little-endian, as the camera writes them).
    static QByteArray SensorPayload(quint32 seed, int seconds, bool withExtraTypes);
    // The same ride as a record list.
    static QList<SensorRecord> SensorRide(quint32 seed, int seconds, bool withExtraTypes);
    static QByteArray SensorRecordBytes(const QList<SensorRecord>& records);
    // The type table of version-2 files: 7 with 4 bytes, 9 with 6 bytes.
    static QList<QPair<qint32, qint32>> DefaultSensorTable();
    // The sensor-data buffer as the camera-file layer hands it out (host-order header
    // words, records unchanged); versions below 2 carry no table.
    static QByteArray SensorBuffer(int version, const QList<QPair<qint32, qint32>>& table,
                                   const QByteArray& recordArea);
    // The KVAD atom and, in *expectedBuffer, the buffer a reader must produce from it.
    static QByteArray SensorAtom(int version, quint32 seed, int seconds, QByteArray* expectedBuffer = nullptr);
    static QByteArray SensorAtom(int version, const QList<QPair<qint32, qint32>>& table, const QByteArray& recordArea,
                                 QByteArray* expectedBuffer = nullptr);
    // A small file (ftyp, moov/udta with a file id and a KVAD atom) whose KVAD atom is
    // declared atomSize bytes long and left as a sparse hole apart from its version 2,
    // its entry count and, where it lies inside the atom, its record-area size.
    static bool WriteSparseSensorFile(const QString& path, quint32 entryCount, quint32 recordAreaSize,
                                      quint32 atomSize, QString* error = nullptr);
    static QByteArray VideoDataAtom(const QByteArray& mode, quint32 seed);
    static QByteArray FileIdAtom(const QUuid& id);

    // The file's bytes without its highlight table (the KVHL atom's bytes after its version
    // and length words): what a highlight write must leave as the camera wrote it.
    static QByteArray OutsideHighlightTable(const QByteArray& bytes, const Layout& layout);
    // Renames the codecs of the movie's picture and sound so that no decoder takes them,
    // keeping the maker's atoms and the preview track intact (a video the camera wrote but
    // nothing can play). False when the file cannot be read or has no such descriptions.
    static bool HideCodecs(const QString& path);

    // The lavfi base movie (cached per process) and the preview pictures.
    static QByteArray BaseMovie(int seconds, int width, int height, QString* error, int frameRate = 10,
                                bool syncMarks = false);
    static QList<QByteArray> PreviewJpegs(int count, QString* error);
};

} // namespace VarneskTest
