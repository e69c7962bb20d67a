/*
 * Builds MP4 bytes in memory from nested boxes. A test describes its samples in a Tables, turns
 * that into a track with Trak, passes it to File beside Mvhd and Udta, and stores the result with
 * Write. File puts the sample data ahead of the moov box, so chunk offsets count from
 * KMdatDataOffset whatever size the tables have. Nothing checks that the tables agree with each
 * other or with the sample data.
 */
#pragma once

// Small hand-built MP4 files for the MP4 library's tests: only the boxes and tables
// the library reads, with no real media. Offsets in the comments are file offsets.

#include "CameraMp4Fixture.h"
#include "Mp4Box.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPair>

namespace Synthetic {

using VarneskTest::BigEndian16;
using VarneskTest::BigEndian32;
using VarneskTest::Mp4Box;

// ftyp (16 bytes) then the mdat header: sample data starts here.
constexpr quint32 KMdatDataOffset = 24;

// The length word includes the 8-byte header: the 8-byte payload of Ftyp gives 16. The type must
// be four bytes long.
inline QByteArray Atom(const QByteArray& type, const QByteArray& payload)
{
    return BigEndian32(quint32(8 + payload.size())) + type + payload;
}

// The fields add up to 100 bytes, which with the header make the default box of 108. Another
// boxSize cuts or extends the payload at its end and sets the version byte to 1, while the fields
// keep their version 0 places.
inline Mp4Box Mvhd(quint32 creation, quint32 timeScale, quint32 duration, quint32 nextTrack = 3, int boxSize = 108)
{
    QByteArray payload = BigEndian32(0) + BigEndian32(creation) + BigEndian32(creation + 60) + BigEndian32(timeScale)
        + BigEndian32(duration) + BigEndian32(0x00010000) + BigEndian16(0x0100) + QByteArray(10, '\0')
        + QByteArray(36, '\0') + QByteArray(24, '\0') + BigEndian32(nextTrack);
    payload.resize(boxSize - 8);
    if (boxSize != 108)
        payload[0] = 1; // the version-1 layout is longer
    return Mp4Box("mvhd", payload);
}

// Width and height are 16.16 fixed point, so 160 is stored as 0x00A00000.
inline Mp4Box Tkhd(quint32 trackId, quint32 duration = 2000, quint32 width = 160, quint32 height = 90)
{
    QByteArray payload = BigEndian32(3) + BigEndian32(100) + BigEndian32(200) + BigEndian32(trackId) + BigEndian32(0)
        + BigEndian32(duration) + QByteArray(8, '\0') + QByteArray(8, '\0') + QByteArray(36, '\0')
        + BigEndian32(width << 16) + BigEndian32(height << 16);
    return Mp4Box("tkhd", payload);
}

// The defaults describe one sample of 10 bytes lasting 100 time units, in one chunk at the start
// of the sample data.
struct Tables
{
    // In MP4 a track without an stss box has only sync samples.
    bool withStss = true;
    QList<quint32> syncSamples = {1};
    QList<QPair<quint32, quint32>> timeToSample = {{1, 100}};
    int sampleToChunkEntries = 1;
    quint32 fixedSampleSize = 0;
    QList<quint32> sampleSizes = {10};
    QList<quint32> chunkOffsets = {KMdatDataOffset};
};

// Writes a zero version and flags word, the entry count, then the words. The words {1, 100} at two
// per entry give a count of 1; the number of words must be a multiple of perEntry.
inline QByteArray WordTable(const QList<quint32>& words, int perEntry)
{
    QByteArray payload = BigEndian32(0) + BigEndian32(quint32(words.size() / perEntry));
    for (quint32 word : words)
        payload += BigEndian32(word);
    return payload;
}

inline Mp4Box Trak(const QByteArray& handler, const Tables& tables, quint32 trackId = 1, quint32 timeScale = 1000)
{
    QList<Mp4Box> stbl;
    stbl << Mp4Box("stsd", BigEndian32(0) + BigEndian32(1) + Atom("test", QByteArray(6, '\0') + BigEndian16(1)));
    QList<quint32> stts;
    for (const auto& entry : tables.timeToSample)
        stts << entry.first << entry.second;
    stbl << Mp4Box("stts", WordTable(stts, 2));
    if (tables.withStss)
        stbl << Mp4Box("stss", WordTable(tables.syncSamples, 1));
    QList<quint32> stsc;
    // Each entry reads: from chunk i + 1 on, one sample per chunk, description 1.
    for (int i = 0; i < tables.sampleToChunkEntries; ++i)
        stsc << quint32(i + 1) << 1 << 1;
    stbl << Mp4Box("stsc", WordTable(stsc, 3));
    QByteArray stsz = BigEndian32(0) + BigEndian32(tables.fixedSampleSize);
    if (tables.fixedSampleSize == 0) {
        stsz += BigEndian32(quint32(tables.sampleSizes.size()));
        for (quint32 size : tables.sampleSizes)
            stsz += BigEndian32(size);
    } else {
        // A fixed size needs no list of sizes. With one sample per chunk, the chunk count serves
        // as the sample count.
        stsz += BigEndian32(quint32(tables.chunkOffsets.size()));
    }
    stbl << Mp4Box("stsz", stsz);
    stbl << Mp4Box("stco", WordTable(tables.chunkOffsets, 1));

    const QByteArray mdhd = BigEndian32(0) + BigEndian32(0) + BigEndian32(0) + BigEndian32(timeScale)
        + BigEndian32(0) + BigEndian16(0x55c4) + BigEndian16(0);
    const QByteArray hdlr = BigEndian32(0) + BigEndian32(0) + handler + QByteArray(12, '\0') + QByteArray(1, '\0');
    const Mp4Box minf = Mp4Box::Container("minf", {Mp4Box::Container("stbl", stbl)});
    const Mp4Box mdia = Mp4Box::Container("mdia", {Mp4Box("mdhd", mdhd), Mp4Box("hdlr", hdlr), minf});
    // Only the track number is passed on; the header's duration and picture size stay at their
    // defaults whatever the tables say.
    return Mp4Box::Container("trak", {Tkhd(trackId), mdia});
}

// Maker atoms (whole atoms, header included) in udta, directly or inside KVMD.
inline Mp4Box Udta(const QList<QByteArray>& atoms, bool inKVMD = true)
{
    QList<Mp4Box> children;
    for (const QByteArray& atom : atoms)
        children << Mp4Box(atom.mid(4, 4), atom.mid(8));
    if (inKVMD)
        return Mp4Box::Container("udta", {Mp4Box::Container("KVMD", children)});
    return Mp4Box::Container("udta", children);
}

inline QByteArray Ftyp()
{
    return Atom("ftyp", QByteArray("isom") + BigEndian32(0x200));
}

// ftyp, mdat with the given sample data (starting at KMdatDataOffset), then moov.
inline QByteArray File(const QList<Mp4Box>& moovChildren, const QByteArray& mdatData = QByteArray(64, 'm'))
{
    return Ftyp() + Atom("mdat", mdatData) + Mp4Box::Container("moov", moovChildren).Serialize();
}

inline bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small JPEG of one colour, made here so every preview is known.
inline QByteArray Jpeg(const QColor& colour, int width = 32, int height = 16)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy, so a decoded pixel may differ slightly from colour.
    image.save(&buffer, "JPG", 95);
    return bytes;
}

} // namespace Synthetic
