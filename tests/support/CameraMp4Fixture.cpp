/*
 * Writes MP4 files shaped like a camera's recordings, for tests that read or edit them. Write
 * takes a small movie made by ffmpeg, rebuilds its chunk tables to one sample per chunk, adds a
 * preview track if asked, replaces udta with the maker atoms and fills in the chunk offsets last,
 * because they depend on where the media data lands. The atom builders also work alone and take
 * sizes and versions as given. A Layout tells the test where the highlight table lies and which
 * sensor data and pictures to expect. BaseMovie and PreviewJpegs keep their results for the life
 * of the process.
 */
#include "CameraMp4Fixture.h"

#include "MovieFixture.h"
#include "Mp4Box.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <random>

namespace VarneskTest {

namespace {

constexpr int KTableSize = 262144;
constexpr int KRecordSize = 1024;
constexpr int KVideoDataSize = 2176;
constexpr int KPreviewWidth = 128;
constexpr int KPreviewHeight = 72;

// The size word counts the 8 bytes of size and type as well: a 4-byte payload gives 12.
QByteArray Atom(const QByteArray& type, const QByteArray& payload)
{
    return BigEndian32(quint32(8 + payload.size())) + type + payload;
}

Mp4Box AtomToBox(const QByteArray& atom)
{
    return Mp4Box(atom.mid(4, 4), atom.mid(8));
}

template <typename T>
void AppendLittleEndian(QByteArray* bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(value, raw);
    bytes->append(raw, int(sizeof(T)));
}

void AppendLittleEndianDouble(QByteArray* bytes, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    AppendLittleEndian<quint64>(bytes, bits);
}

// Keeps the machine's byte order, unlike the helpers above. SensorBuffer builds the expected
// buffer with it, while the words of the atom in the file are big-endian.
void AppendHostWord(QByteArray* bytes, quint32 value)
{
    bytes->append(reinterpret_cast<const char*>(&value), 4);
}



// Offsets of every sample of a trak, taken from ffmpeg's chunked tables.
bool SampleOffsets(Mp4Box& stbl, QList<quint32>* offsets, QString* error)
{
    Mp4Box* stsc = stbl.Child("stsc");
    Mp4Box* stco = stbl.Child("stco");
    Mp4Box* stsz = stbl.Child("stsz");
    // The word at 4 in stsz is a size common to all samples; when it is not 0 there is no list of
    // single sizes, and the loop below needs one.
    if (!stsc || !stco || !stsz || ReadBigEndian32(stsz->payload, 4) != 0) {
        if (error)
            *error = "base movie has an unexpected sample table";
        return false;
    }
    const quint32 chunkCount = ReadBigEndian32(stco->payload, 4);
    const quint32 entryCount = ReadBigEndian32(stsc->payload, 4);
    const quint32 sampleCount = ReadBigEndian32(stsz->payload, 8);
    quint32 sample = 0;
    for (quint32 chunk = 1; chunk <= chunkCount; ++chunk) {
        quint32 perChunk = 0;
        // An entry holds first chunk, samples per chunk and description index, 12 bytes, and
        // applies until the next entry's first chunk; the last one that starts at or before this
        // chunk wins. With entries (1, 3) and (4, 1), chunk 3 has 3 samples and chunk 5 has 1.
        for (quint32 e = 0; e < entryCount; ++e) {
            if (ReadBigEndian32(stsc->payload, int(8 + 12 * e)) <= chunk)
                perChunk = ReadBigEndian32(stsc->payload, int(8 + 12 * e + 4));
        }
        quint32 offset = ReadBigEndian32(stco->payload, int(8 + 4 * (chunk - 1)));
        // Samples lie back to back in a chunk, so the offset grows by each size. `sample` runs on
        // across chunks because stsz is one list for the whole track.
        for (quint32 s = 0; s < perChunk && sample < sampleCount; ++s, ++sample) {
            offsets->append(offset);
            offset += ReadBigEndian32(stsz->payload, int(12 + 4 * sample));
        }
    }
    if (sample != sampleCount) {
        if (error)
            *error = "base movie chunks do not cover its samples";
        return false;
    }
    return true;
}

// A single entry: from chunk 1 on, one sample per chunk with description 1. It holds for any
// number of chunks, so the table needs no change when samples are added, but stco must then list
// one offset per sample.
QByteArray OneSamplePerChunk()
{
    return BigEndian32(0) + BigEndian32(1) + BigEndian32(1) + BigEndian32(1) + BigEndian32(1);
}

QByteArray ChunkOffsets(const QList<quint32>& offsets)
{
    QByteArray payload = BigEndian32(0) + BigEndian32(quint32(offsets.size()));
    for (quint32 offset : offsets)
        payload += BigEndian32(offset);
    return payload;
}

// Builds the track without its place in the file: stco starts empty, and the caller must fill in
// one offset per sample. movieDuration counts in the movie's time scale, while the media header
// uses its own scale of 1000.
Mp4Box PreviewTrak(const QList<QByteArray>& samples, quint32 creationTime, quint32 movieDuration, int seconds)
{
    const quint32 count = quint32(samples.size());
    // Flags 3 mark the track as enabled and part of the movie; the second 3 is its track id. With
    // matrix and picture size the box comes to 84 + 8 = 92 bytes, the version-0 size that Write
    // demands of the base tracks.
    QByteArray tkhd = BigEndian32(3) + BigEndian32(creationTime) + BigEndian32(creationTime) + BigEndian32(3)
        + BigEndian32(0) + BigEndian32(movieDuration) + QByteArray(8, '\0') + BigEndian16(0) + BigEndian16(0)
        + BigEndian16(0) + BigEndian16(0);
    // The identity matrix: 1.0 is 0x00010000 in 16.16 and, in the last place, 0x40000000 in 2.30
    // fixed point.
    const quint32 matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (quint32 value : matrix)
        tkhd += BigEndian32(value);
    tkhd += BigEndian32(quint32(KPreviewWidth) << 16) + BigEndian32(quint32(KPreviewHeight) << 16);

    const quint32 timeScale = 1000;
    // One second with 2 previews gives 500 each. The division rounds down, to 333 for 3, so mdhd
    // takes delta * count, here 999, and agrees with stts. Without samples it divides by 1.
    const quint32 delta = quint32(seconds) * timeScale / (count ? count : 1);
    const QByteArray mdhd = BigEndian32(0) + BigEndian32(creationTime) + BigEndian32(creationTime)
        + BigEndian32(timeScale) + BigEndian32(delta * count) + BigEndian16(0x55c4) + BigEndian16(0);
    const QByteArray hdlr = BigEndian32(0) + BigEndian32(0) + QByteArray("sbtl") + QByteArray(12, '\0')
        + QByteArray("KV preview", 11);
    const QByteArray dref = BigEndian32(0) + BigEndian32(1) + Atom("url ", BigEndian32(1));
    const QByteArray stsd = BigEndian32(0) + BigEndian32(1) + Atom("KVPV", QByteArray(6, '\0') + BigEndian16(1));
    const QByteArray stts = BigEndian32(0) + BigEndian32(1) + BigEndian32(count) + BigEndian32(delta);
    QByteArray stsz = BigEndian32(0) + BigEndian32(0) + BigEndian32(count);
    for (const QByteArray& sample : samples)
        stsz += BigEndian32(quint32(sample.size()));

    const Mp4Box stbl = Mp4Box::Container("stbl", {Mp4Box("stsd", stsd), Mp4Box("stts", stts),
                                                   Mp4Box("stsc", OneSamplePerChunk()), Mp4Box("stsz", stsz),
                                                   Mp4Box("stco", ChunkOffsets(QList<quint32>()))});
    const Mp4Box minf = Mp4Box::Container(
        "minf", {Mp4Box("nmhd", BigEndian32(0)), Mp4Box::Container("dinf", {Mp4Box("dref", dref)}), stbl});
    const Mp4Box mdia = Mp4Box::Container("mdia", {Mp4Box("mdhd", mdhd), Mp4Box("hdlr", hdlr), minf});
    return Mp4Box::Container("trak", {Mp4Box("tkhd", tkhd), mdia});
}

Mp4Box* SampleTable(Mp4Box& trak)
{
    Mp4Box* mdia = trak.Child("mdia");
    Mp4Box* minf = mdia ? mdia->Child("minf") : nullptr;
    return minf ? minf->Child("stbl") : nullptr;
}

} // namespace

QList<CameraHighlight> CameraMp4Fixture::DefaultHighlights()
{
    CameraHighlight manual;
    manual.slot = 0;
    manual.id = QUuid("{0f6a3b2c-1d4e-4f50-8a61-72b3c4d5e6f7}");
    manual.type = 2;
    manual.time = 1.0f;
    manual.start = 0.5f;
    manual.end = 1.5f;

    CameraHighlight speed;
    speed.slot = 1;
    speed.id = QUuid("{a1b2c3d4-e5f6-4711-8899-aabbccddeeff}");
    speed.type = 4;
    speed.time = 0.25f;
    speed.start = 0.0f;
    speed.end = 0.75f;
    speed.reserved = QByteArray("camera-reserved-bytes");

    // A hole at slot 2; slot 3 holds a g-force maximum.
    CameraHighlight gforce;
    gforce.slot = 3;
    gforce.id = QUuid("{11223344-5566-4778-899a-abbccddeeff0}");
    gforce.type = 10;
    gforce.time = 1.75f;
    gforce.start = 1.25f;
    gforce.end = 2.0f;

    // Not in use: an id but no length. It keeps its slot and is written back unchanged.
    CameraHighlight empty;
    empty.slot = 5;
    empty.id = QUuid("{99999999-8888-4777-8666-555544443333}");
    empty.type = 2;
    empty.time = 5.0f;
    empty.start = 5.0f;
    empty.end = 5.0f;
    return {manual, speed, gforce, empty};
}

QByteArray CameraMp4Fixture::HighlightRecord(const CameraHighlight& highlight)
{
    // The id is big-endian as in RFC 4122, while the fields after it are little-endian.
    QByteArray record = highlight.id.isNull() ? QByteArray(16, '\0') : highlight.id.toRfc4122();
    AppendLittleEndian<quint16>(&record, highlight.type);
    AppendLittleEndian<float>(&record, highlight.time);
    AppendLittleEndian<float>(&record, highlight.start);
    AppendLittleEndian<float>(&record, highlight.end);
    // Id, type and three floats take 16 + 2 + 12 = 30 bytes, so at most 994 reserved bytes fit.
    // The zeros after them bring the record to exactly 1024, which the replace in HighlightAtom
    // relies on to keep the table's size.
    record += highlight.reserved.left(KRecordSize - 30);
    record.append(KRecordSize - record.size(), '\0');
    return record;
}

// Records go to their slot and not to their place in the list: slot 3 starts at byte 3072, and
// slots without a highlight stay zero. The table has room for slots 0 to 255. `length` is written
// as given and storedBytes may cut the table short or stretch it with zeros, so a test can ask for
// an atom whose words and content disagree.
QByteArray CameraMp4Fixture::HighlightAtom(const QList<CameraHighlight>& highlights, quint32 length,
                                           quint32 storedBytes, quint32 version)
{
    QByteArray table(KTableSize, '\0');
    for (const CameraHighlight& highlight : highlights)
        table.replace(highlight.slot * KRecordSize, KRecordSize, HighlightRecord(highlight));
    if (int(storedBytes) > KTableSize)
        table.append(int(storedBytes) - KTableSize, '\0');
    return Atom("KVHL", BigEndian32(version) + BigEndian32(length) + table.left(int(storedBytes)));
}

SensorRecord SensorRecord::Time(quint32 ms)
{
    SensorRecord record;
    record.kind = TimeStamp;
    record.time = ms;
    return record;
}

SensorRecord SensorRecord::Vector(Kind kind, qint32 x, qint32 y, qint32 z)
{
    SensorRecord record;
    record.kind = kind;
    record.x = x;
    record.y = y;
    record.z = z;
    return record;
}

SensorRecord SensorRecord::PressurePa(qint32 pascals)
{
    SensorRecord record;
    record.kind = Pressure;
    record.x = pascals;
    return record;
}

SensorRecord SensorRecord::Heart(quint8 beatsPerMinute)
{
    SensorRecord record;
    record.kind = HeartRate;
    record.heartRate = beatsPerMinute;
    return record;
}

SensorRecord SensorRecord::Fix(const SensorFix& fix)
{
    SensorRecord record;
    record.kind = Gnss;
    record.fix = fix;
    return record;
}

// `type` is the byte written to the file, and no length goes with it: a reader must know the
// payload size from elsewhere, such as the sensor table.
SensorRecord SensorRecord::Raw(qint8 type, const QByteArray& payload)
{
    SensorRecord record;
    record.kind = Other;
    record.type = type;
    record.payload = payload;
    return record;
}

// One type byte, then the fields packed without padding: 5 bytes for a time stamp or a pressure,
// 13 for a vector, 93 for a fix, 2 for a heart rate. No length is written with a record, so one
// wrong width would shift all that follow.
QByteArray SensorRecord::Bytes() const
{
    QByteArray bytes;
    switch (kind) {
    case TimeStamp:
        bytes.append(char(0xFF));
        AppendLittleEndian<quint32>(&bytes, time);
        break;
    case Gyroscope:
    case Magnetometer:
    case Accelerometer:
        bytes.append(char(kind == Gyroscope ? 0x00 : kind == Magnetometer ? 0x02 : 0x03));
        AppendLittleEndian<qint32>(&bytes, x);
        AppendLittleEndian<qint32>(&bytes, y);
        AppendLittleEndian<qint32>(&bytes, z);
        break;
    case Pressure:
        bytes.append(char(0x01));
        AppendLittleEndian<qint32>(&bytes, x);
        break;
    case Gnss:
        bytes.append(char(0x05));
        AppendLittleEndianDouble(&bytes, fix.time);
        AppendLittleEndian<qint32>(&bytes, fix.fixMode);
        AppendLittleEndianDouble(&bytes, fix.speed);
        AppendLittleEndianDouble(&bytes, fix.altitude);
        AppendLittleEndianDouble(&bytes, fix.latitude);
        AppendLittleEndianDouble(&bytes, fix.longitude);
        bytes.append(4, '\0');
        AppendLittleEndianDouble(&bytes, fix.track);
        bytes.append(36, '\0');
        break;
    case HeartRate:
        bytes.append(char(0x06));
        bytes.append(char(heartRate));
        break;
    case Other:
        bytes.append(char(type));
        bytes += payload;
        break;
    }
    return bytes;
}

// A made-up ride, repeatable by its seed, in steps of 100 ms with both ends included. One second
// gives 11 time stamps with acceleration and rotation, 3 pressures, 2 fixes and 2 heart rates, 546
// bytes in all; withExtraTypes adds 2 records of 5 bytes.
QList<SensorRecord> CameraMp4Fixture::SensorRide(quint32 seed, int seconds, bool withExtraTypes)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> jitter(-40, 40);
    QList<SensorRecord> records;
    double latitude = 46.5 + (seed % 100) * 0.001;
    double longitude = 7.9;
    double altitude = 1200.0;
    for (quint32 t = 0; t <= quint32(seconds) * 1000; t += 100) {
        const double phase = t / 1000.0;
        records << SensorRecord::Time(t);
        // Accelerometer in thousandths of g, gyroscope in degrees per second.
        const qint32 ax = qint32(120 * std::sin(phase)) + jitter(random);
        const qint32 ay = jitter(random);
        const qint32 az = 1000 + jitter(random);
        records << SensorRecord::Vector(SensorRecord::Accelerometer, ax, ay, az);
        // Drawn into variables first: the order in which call arguments are evaluated is
        // unspecified, so drawing inside the call could make the ride depend on the compiler.
        const qint32 gx = jitter(random);
        const qint32 gy = jitter(random);
        records << SensorRecord::Vector(SensorRecord::Gyroscope, gx, gy, qint32(30 * std::cos(phase)));
        if (t % 500 == 0)
            records << SensorRecord::PressurePa(qint32(101325 - altitude * 12));
        if (t % 1000 == 0) {
            const double speed = 8.0 + (random() % 400) / 100.0;
            latitude += 0.0001;
            longitude += 0.00005;
            altitude -= 1.5;
            SensorFix fix;
            fix.time = 1704067200.0 + phase;
            fix.fixMode = 3;
            fix.speed = speed;
            fix.altitude = altitude;
            fix.latitude = latitude;
            fix.longitude = longitude;
            fix.track = 42.0;
            records << SensorRecord::Fix(fix);
            records << SensorRecord::Heart(quint8(120 + random() % 30));
            if (withExtraTypes) {
                // Described by the type table: 4 bytes.
                QByteArray payload;
                AppendLittleEndian<quint32>(&payload, t);
                records << SensorRecord::Raw(7, payload);
            }
        }
    }
    return records;
}

QByteArray CameraMp4Fixture::SensorRecordBytes(const QList<SensorRecord>& records)
{
    QByteArray bytes;
    for (const SensorRecord& record : records)
        bytes += record.Bytes();
    return bytes;
}

QByteArray CameraMp4Fixture::SensorPayload(quint32 seed, int seconds, bool withExtraTypes)
{
    return SensorRecordBytes(SensorRide(seed, seconds, withExtraTypes));
}

// Pairs of record type and payload length in bytes. Type 7 with 4 bytes is what SensorRide emits
// as its extra type; no ride record uses type 9.
QList<QPair<qint32, qint32>> CameraMp4Fixture::DefaultSensorTable()
{
    return {{7, 4}, {9, 6}};
}

// The content of the atom from SensorAtom in host byte order. Below version 2 a zero count is
// still written, whereas the atom leaves that word out: 12 bytes stand ahead of the records here,
// 8 in the atom's payload. At version 2 with two entries both have 28.
QByteArray CameraMp4Fixture::SensorBuffer(int version, const QList<QPair<qint32, qint32>>& table,
                                          const QByteArray& recordArea)
{
    QByteArray buffer;
    AppendHostWord(&buffer, quint32(version));
    if (version >= 2) {
        AppendHostWord(&buffer, quint32(table.size()));
        for (const auto& entry : table) {
            AppendHostWord(&buffer, quint32(entry.first));
            AppendHostWord(&buffer, quint32(entry.second));
        }
    } else {
        AppendHostWord(&buffer, 0);
    }
    AppendHostWord(&buffer, quint32(recordArea.size()));
    return buffer + recordArea;
}

QByteArray CameraMp4Fixture::SensorAtom(int version, const QList<QPair<qint32, qint32>>& table,
                                        const QByteArray& recordArea, QByteArray* expectedBuffer)
{
    QByteArray atomPayload = BigEndian32(quint32(version));
    if (version >= 2) {
        atomPayload += BigEndian32(quint32(table.size()));
        for (const auto& entry : table)
            atomPayload += BigEndian32(quint32(entry.first)) + BigEndian32(quint32(entry.second));
    }
    atomPayload += BigEndian32(quint32(recordArea.size())) + recordArea;
    if (expectedBuffer)
        *expectedBuffer = SensorBuffer(version, table, recordArea);
    return Atom("KVAD", atomPayload);
}

// Only from version 2 on does the atom carry the type table, so below it the ride comes without
// the type 7 records, whose length the table gives.
QByteArray CameraMp4Fixture::SensorAtom(int version, quint32 seed, int seconds, QByteArray* expectedBuffer)
{
    return SensorAtom(version, DefaultSensorTable(), SensorPayload(seed, seconds, version >= 2), expectedBuffer);
}

// Writes the box headers, the entry count and, where it fits, the word with the record area's
// size; the rest of the sensor atom is left to read as zeros. A test can so declare a very large
// atom without producing its bytes.
bool CameraMp4Fixture::WriteSparseSensorFile(const QString& path, quint32 entryCount, quint32 recordAreaSize,
                                             quint32 atomSize, QString* error)
{
    const QByteArray ftyp = Atom("ftyp", QByteArray("isom") + BigEndian32(0) + QByteArray("isom"));
    const QByteArray fileId = FileIdAtom(QUuid("{5d0c8a52-3f6e-4b71-9a2c-0e4d7b1f6a93}"));
    const quint64 udtaSize = 8 + quint64(fileId.size()) + atomSize;
    const quint64 moovSize = 8 + udtaSize;
    // The atom's header, version and entry count take 16 bytes and are written in any case. The
    // sizes are summed in 64 bits, so that a moov too large for its 32-bit size word is noticed
    // and does not wrap.
    if (atomSize < 16 || moovSize > 0xFFFFFFFFull) {
        if (error)
            *error = "the sensor atom does not fit a 32-bit moov";
        return false;
    }
    const QByteArray head = ftyp + BigEndian32(quint32(moovSize)) + "moov" + BigEndian32(quint32(udtaSize)) + "udta"
        + fileId + BigEndian32(atomSize) + "KVAD" + BigEndian32(2) + BigEndian32(entryCount);
    const qint64 atomStart = ftyp.size() + 16 + fileId.size();
    QFile out(path);
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(head) == head.size();
    // The size word follows the table: 2 entries put it at byte 32 of the atom. The product needs
    // 64 bits, as a large entry count would wrap in 32. When the place lies beyond the atom the
    // word is left out.
    const quint64 sizeWordInAtom = 16 + 8 * quint64(entryCount);
    if (written && sizeWordInAtom + 4 <= atomSize) {
        const QByteArray word = BigEndian32(recordAreaSize);
        written = out.seek(atomStart + qint64(sizeWordInAtom)) && out.write(word) == word.size();
    }
    // Extends the file to the end of the atom, which is also the end of udta and moov, so that the
    // declared sizes hold.
    written = written && out.resize(atomStart + qint64(atomSize));
    out.close();
    if (!written && error)
        *error = "cannot write " + path;
    return written;
}

// Mode text, its closing NUL, zeros up to 2176 bytes, and 64 bytes drawn from the seed at 64 to
// 127. A mode of up to 63 characters stays clear of them.
QByteArray CameraMp4Fixture::VideoDataAtom(const QByteArray& mode, quint32 seed)
{
    QByteArray record = mode + QByteArray(1, '\0');
    record.append(KVideoDataSize - record.size(), '\0');
    std::mt19937 random(seed);
    for (int i = 64; i < 128; ++i)
        record[i] = char(random() & 0xFF);
    return Atom("KVVD", BigEndian32(0) + record);
}

QByteArray CameraMp4Fixture::FileIdAtom(const QUuid& id)
{
    return Atom("KVID", BigEndian32(0) + (id.isNull() ? QByteArray(16, '\0') : id.toRfc4122()));
}

// Lets a test compare a file before and after an edit without the table. The atom's first 16 bytes
// (size, type, version, length) stay in the result, so a change there still shows. Without a table
// the bytes come back whole.
QByteArray CameraMp4Fixture::OutsideHighlightTable(const QByteArray& bytes, const Layout& layout)
{
    if (layout.highlightTableOffset < 0)
        return bytes;
    QByteArray rest = bytes;
    rest.remove(int(layout.highlightTableOffset), int(layout.highlightAtomSize) - 16);
    return rest;
}

QByteArray CameraMp4Fixture::BaseMovie(int seconds, int width, int height, QString* error, int frameRate,
                                       bool syncMarks)
{
    static QHash<QString, QByteArray> cache;
    const QString key =
        QString("%1-%2x%3-%4-%5").arg(seconds).arg(width).arg(height).arg(frameRate).arg(syncMarks ? 1 : 0);
    if (cache.contains(key))
        return cache.value(key);
    QString video =
        QString("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(frameRate).arg(seconds);
    QString audio = QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds);
    // Marks the start of each second with one white picture and a 0.05 s tone at 1000 Hz. The
    // limit for the picture is half a frame time: at 25 frames per second, 0.02 s lets the frame
    // at 0 through and stops the next at 0.04.
    if (syncMarks) {
        video += QString(",drawbox=x=0:y=0:w=iw:h=ih:c=white:t=fill:enable='lt(mod(t\\,1)\\,%1)'")
                     .arg(0.5 / frameRate);
        audio = QString("aevalsrc=exprs='if(lt(mod(t\\,1)\\,0.05)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=%1")
                    .arg(seconds);
    }
    const QString folder = CachedFfmpegOutput({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio, "-c:v", "libx264",
                                               "-preset", "ultrafast", "-g", QString::number(frameRate), "-pix_fmt", "yuv420p", "-c:a", "aac",
                                               "-b:a", "48k", "-shortest", "-map_metadata", "-1"},
                                              "base.mp4", error);
    // Nothing is cached on failure, so a later call tries again.
    if (folder.isEmpty())
        return {};
    const QByteArray movie = ReadFileBytes(QDir(folder).filePath("base.mp4"));
    cache.insert(key, movie);
    return movie;
}

QList<QByteArray> CameraMp4Fixture::PreviewJpegs(int count, QString* error)
{
    static QHash<int, QList<QByteArray>> cache;
    if (cache.contains(count))
        return cache.value(count);
    const QString folder = CachedFfmpegOutput({"-f", "lavfi", "-i",
                                               QString("testsrc2=size=%1x%2:rate=1").arg(KPreviewWidth).arg(KPreviewHeight),
                                               "-frames:v", QString::number(count), "-q:v", "6"},
                                              "preview%03d.jpg", error);
    if (folder.isEmpty())
        return {};
    QList<QByteArray> jpegs;
    for (int i = 1; i <= count; ++i)
        jpegs << ReadFileBytes(folder + QString("/preview%1.jpg").arg(i, 3, 10, QChar('0')));
    cache.insert(count, jpegs);
    return jpegs;
}

// Writes the file twice: the first pass shows where the highlight table falls, the second shifts
// it by padding the media data. Only recordOffset modulo 512 is met. moov must come last, or the
// padding would lie behind the table and not move it.
bool CameraMp4Fixture::WriteWithRecordsAt(const QString& path, Options options, int recordOffset, Layout* layout,
                                          QString* error)
{
    options.moovFirst = false;
    options.mdatPadding = 0;
    Layout first;
    if (!Write(path, options, &first, error))
        return false;
    // A remainder in C++ keeps the sign of a negative difference, hence + 512 and the second %.
    // With the table at 40000 and recordOffset 0, -40000 % 512 is -64, so the padding is 448 and
    // the table moves to 40448 = 79 * 512.
    options.mdatPadding = quint32(((recordOffset - first.highlightTableOffset) % 512 + 512) % 512);
    return Write(path, options, layout, error);
}

bool CameraMp4Fixture::Write(const QString& path, const Options& options, Layout* layout, QString* error)
{
    const QByteArray base = BaseMovie(options.seconds, options.videoWidth, options.videoHeight, error,
                                      options.frameRate, options.syncMarks);
    if (base.isEmpty())
        return false;
    QList<Mp4Box> top;
    if (!Mp4Box::Parse(base, 0, base.size(), {"moov", "trak", "mdia", "minf", "stbl"}, &top)) {
        if (error)
            *error = "cannot parse the base movie";
        return false;
    }
    Mp4Box ftyp, mdat, moov;
    // File offset of the first media byte in the base movie, behind the 8-byte header; it turns
    // ffmpeg's absolute chunk offsets into relative ones. -1 marks a movie without mdat.
    qint64 oldMdatData = -1;
    qint64 position = 0;
    for (const Mp4Box& box : qAsConst(top)) {
        if (box.type == "ftyp")
            ftyp = box;
        else if (box.type == "mdat") {
            mdat = box;
            oldMdatData = position + 8;
        } else if (box.type == "moov")
            moov = box;
        position += box.Size();
    }
    if (ftyp.type.isEmpty() || oldMdatData < 0 || moov.type.isEmpty()) {
        if (error)
            *error = "base movie lacks ftyp, mdat or moov";
        return false;
    }

    // The library reads the version-0 header layouts only.
    Mp4Box* mvhd = moov.Child("mvhd");
    // The positions patched in mvhd further down hold for this 108-byte layout only.
    bool headersOk = mvhd && mvhd->Size() == 108;
    for (Mp4Box& trak : moov.children) {
        if (trak.type == "trak")
            headersOk = headersOk && !trak.children.isEmpty() && trak.children[0].type == "tkhd"
                && trak.children[0].Size() == 92;
    }
    if (!headersOk) {
        if (error)
            *error = "base movie has no version-0 mvhd/tkhd";
        return false;
    }

    // The camera writes one sample per chunk: rebuild every trak's chunk tables.
    QList<QList<quint32>> relativeOffsets; // per trak, from the start of the mdat data
    for (Mp4Box& trak : moov.children) {
        if (trak.type != "trak")
            continue;
        Mp4Box* stbl = SampleTable(trak);
        QList<quint32> offsets;
        if (!stbl || !SampleOffsets(*stbl, &offsets, error))
            return false;
        for (quint32& offset : offsets)
            offset -= quint32(oldMdatData);
        relativeOffsets << offsets;
        // The tables get their final length here, with relative values for now, so that
        // moov.Size() is right before the real offsets are known.
        stbl->Child("stsc")->payload = OneSamplePerChunk();
        stbl->Child("stco")->payload = ChunkOffsets(offsets);
    }

    QByteArray mdatData = mdat.payload;
    QList<QByteArray> jpegs;
    if (options.previewTrack) {
        jpegs = PreviewJpegs(options.previewCount, error);
        if (jpegs.size() != options.previewCount)
            return false;
        QList<QByteArray> samples;
        QList<quint32> offsets;
        for (const QByteArray& jpeg : qAsConst(jpegs)) {
            // 8-byte prefix ahead of the picture: its length and a reserved word.
            const QByteArray sample = BigEndian32(quint32(jpeg.size())) + BigEndian32(0) + jpeg;
            offsets << quint32(mdatData.size());
            mdatData += sample;
            samples << sample;
        }
        const quint32 movieDuration = ReadBigEndian32(moov.Child("mvhd")->payload, 16);
        Mp4Box trak = PreviewTrak(samples, options.creationTime, movieDuration, options.seconds);
        SampleTable(trak)->Child("stco")->payload = ChunkOffsets(offsets);
        // This list must follow the order of the traks in moov, as the offsets are handed out by
        // position later; the new trak therefore goes in after the last one.
        relativeOffsets << offsets;
        // Insert after the last trak, before anything else moov holds.
        int insertAt = 0;
        for (int i = 0; i < moov.children.size(); ++i) {
            if (moov.children[i].type == "trak")
                insertAt = i + 1;
        }
        moov.children.insert(insertAt, trak);
    }

    mvhd = moov.Child("mvhd"); // the list of children changed
    mvhd->payload.replace(4, 4, BigEndian32(options.creationTime));
    mvhd->payload.replace(8, 4, BigEndian32(options.creationTime));
    // The last word of mvhd is the next free track id; the preview track has taken 3.
    if (options.previewTrack)
        mvhd->payload.replace(96, 4, BigEndian32(4));

    QByteArray expectedActionBuffer;
    QList<Mp4Box> makerAtoms = {AtomToBox(FileIdAtom(options.fileId)),
                                AtomToBox(VideoDataAtom(options.videoMode, options.seed)),
                                AtomToBox(HighlightAtom(options.highlights, options.highlightLength,
                                                        options.highlightStoredBytes))};
    QList<SensorRecord> sensorRecords;
    // A negative version leaves the sensor atom out. Given records are used as they are; without
    // any, a ride is generated, as long as the movie when sensorSeconds is negative.
    if (options.sensorVersion >= 0) {
        sensorRecords = options.sensorRecords;
        if (sensorRecords.isEmpty()) {
            const int sensorSeconds = options.sensorSeconds >= 0 ? options.sensorSeconds : options.seconds;
            sensorRecords = SensorRide(options.seed, sensorSeconds, options.sensorVersion >= 2);
        }
        makerAtoms << AtomToBox(SensorAtom(options.sensorVersion, options.sensorTable, SensorRecordBytes(sensorRecords),
                                           &expectedActionBuffer));
    }
    moov.RemoveChildren("udta");
    if (options.placement == Placement::InsideKVMD)
        moov.children << Mp4Box::Container("udta", {Mp4Box::Container("KVMD", makerAtoms)});
    else
        moov.children << Mp4Box::Container("udta", makerAtoms);

    // Chunk offsets are absolute: place the media data, then fill them in. The moov size
    // does not depend on the offset values.
    const qint64 mdatStart = options.moovFirst ? ftyp.Size() + moov.Size() : ftyp.Size();
    // The 8 is mdat's header. With a 32-byte ftyp and moov last, a sample at relative 0 lands at
    // 40.
    const quint32 shift = quint32(mdatStart + 8);
    int trakIndex = 0;
    for (Mp4Box& trak : moov.children) {
        if (trak.type != "trak")
            continue;
        QList<quint32> offsets = relativeOffsets.value(trakIndex++);
        for (quint32& offset : offsets)
            offset += shift;
        // Same number of offsets as before, so moov keeps the size that mdatStart was computed
        // from.
        SampleTable(trak)->Child("stco")->payload = ChunkOffsets(offsets);
    }
    // The media data box; its padding (zero bytes after the samples) is left as a hole
    // in the file, so a large recording costs no disk space.
    const QByteArray mdatHeader = BigEndian32(quint32(8 + mdatData.size() + options.mdatPadding)) + "mdat";
    const QByteArray head = options.moovFirst ? ftyp.Serialize() + moov.Serialize() + mdatHeader + mdatData
                                              : ftyp.Serialize() + mdatHeader + mdatData;
    const QByteArray tail = options.moovFirst ? QByteArray() : moov.Serialize();
    const qint64 tailOffset = head.size() + qint64(options.mdatPadding);

    QFile out(path);
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(head) == head.size();
    // With moov first nothing follows the padding, so the file is just extended; otherwise moov is
    // written after a seek past the end, which leaves the gap.
    if (written && options.moovFirst)
        written = out.resize(tailOffset);
    else if (written)
        written = out.seek(tailOffset) && out.write(tail) == tail.size();
    out.close();
    if (!written) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }

    if (layout) {
        *layout = Layout();
        layout->fileSize = tailOffset + tail.size();
        // The maker atoms lie in moov, found in the file without its padding hole.
        const QByteArray compactMdat = Mp4Box("mdat", mdatData).Serialize();
        const QByteArray compact = options.moovFirst ? ftyp.Serialize() + moov.Serialize() + compactMdat
                                                     : ftyp.Serialize() + compactMdat + moov.Serialize();
        QList<QByteArray> atomPath = {"moov", "udta"};
        if (options.placement == Placement::InsideKVMD)
            atomPath << "KVMD";
        atomPath << "KVHL";
        const qint64 atomOffset = Mp4Box::Find(compact, atomPath, &layout->highlightAtomSize);
        if (atomOffset >= 0) {
            // In the compact copy a moov behind mdat sits too early by the padding, which is added
            // back here; a moov in front of mdat is already in its place.
            layout->highlightAtomOffset = atomOffset + (options.moovFirst ? 0 : qint64(options.mdatPadding));
            // Size, type, version and length take 16 bytes ahead of the table.
            layout->highlightTableOffset = layout->highlightAtomOffset + 16;
        }
        layout->actionBuffer = expectedActionBuffer;
        layout->sensorRecords = sensorRecords;
        layout->previewJpegs = jpegs;
    }
    return true;
}

// Overwrites the first video and audio codes found after stsd with others of the same four
// letters' length, so no box size or chunk offset changes. When stsd or one of the codes is not
// found it returns false and leaves the file as it was.
bool CameraMp4Fixture::HideCodecs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // The sample descriptions; the file type box names "avc1" too.
    const int descriptions = bytes.indexOf("stsd");
    const int video = bytes.indexOf("avc1", descriptions);
    const int audio = bytes.indexOf("mp4a", descriptions);
    if (descriptions < 0 || video < 0 || audio < 0)
        return false;
    bytes.replace(video, 4, "zzv1");
    bytes.replace(audio, 4, "zza1");
    return file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace VarneskTest
