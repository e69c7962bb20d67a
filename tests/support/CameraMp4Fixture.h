#pragma once

#include <QByteArray>
#include <QList>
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
        quint32 creationTime = 3786912000u; // seconds since 1904 (2024-01-01T00:00:00Z)
    };

    // Where the written file keeps what the tests compare.
    struct Layout
    {
        qint64 fileSize = 0;
        qint64 highlightAtomOffset = -1;
        quint32 highlightAtomSize = 0;
        qint64 highlightTableOffset = -1; // first table byte (atom + 16)
        QByteArray actionBuffer;          // what the sensor-data reader must hand out
        QList<QByteArray> previewJpegs;   // preview pictures in sample order
    };

    static QList<CameraHighlight> DefaultHighlights();
    static bool Write(const QString& path, const Options& options, Layout* layout = nullptr,
                      QString* error = nullptr);

    // Building blocks, also used to craft broken files.
    static QByteArray HighlightRecord(const CameraHighlight& highlight);
    static QByteArray HighlightAtom(const QList<CameraHighlight>& highlights, quint32 length, quint32 storedBytes,
                                    quint32 version = 0);
    // A seeded synthetic ride: time stamps, accelerometer, gyroscope, pressure, GNSS
    // fixes and heart rate records (little-endian, as the camera writes them).
    static QByteArray SensorPayload(quint32 seed, int seconds, bool withExtraTypes);
    // The KVAD atom and, in *expectedBuffer, the buffer a reader must produce from it.
    static QByteArray SensorAtom(int version, quint32 seed, int seconds, QByteArray* expectedBuffer = nullptr);
    static QByteArray VideoDataAtom(const QByteArray& mode, quint32 seed);
    static QByteArray FileIdAtom(const QUuid& id);

    // The lavfi base movie (cached per process) and the preview pictures.
    static QByteArray BaseMovie(int seconds, int width, int height, QString* error);
    static QList<QByteArray> PreviewJpegs(int count, QString* error);
};

} // namespace VarneskTest
