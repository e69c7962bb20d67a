/*
 * Builds small movies in memory, writes them to a temporary directory and checks how a reader
 * parses, walks, seeks and decodes them. Samples appends payload to a shared mdat buffer and
 * records where each piece will lie in the file, so the order of its calls is the order of the
 * data, and the same buffer must then go to File. The reader takes the path from WriteMovie and
 * has to be initialised before packets or previews are read. Failure tests set up a LogCapture
 * before the failing call and search it for part of a message.
 */
#include "KVMp4IndexManager.h"
#include "LogCapture.h"
#include "Mp4Reader.h"
#include "SyntheticMovie.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Synthetic;
using TimeToSample = QList<QPair<quint32, quint32>>;

namespace {

// Appends samples to the media data and returns the tables that point at them.
Tables Samples(QByteArray* mdat, const QList<QByteArray>& samples, quint32 delta = 100)
{
    Tables tables;
    // A default Tables already describes samples of its own, as the tests that pass Tables() rely
    // on, so these lists are emptied before the real entries go in.
    tables.sampleSizes.clear();
    tables.chunkOffsets.clear();
    for (const QByteArray& sample : samples) {
        // The offset is taken before the append, while the buffer size is still the start of this
        // sample: with 20 bytes present, the next sample begins at KMdatDataOffset + 20. Every
        // sample gets a chunk of its own.
        tables.chunkOffsets << quint32(KMdatDataOffset + mdat->size());
        tables.sampleSizes << quint32(sample.size());
        mdat->append(sample);
    }
    // One run covers all samples: three of them with a delta of 100 start at 0, 100 and 200 ticks.
    tables.timeToSample = {{quint32(samples.size()), delta}};
    return tables;
}

QByteArray Preview(const QByteArray& jpeg)
{
    // The picture starts after eight bytes that the reader has to skip, so the filler must keep
    // exactly eight characters.
    return QByteArray("PREFIX08") + jpeg;
}

QColor PreviewColour(int index)
{
    // Steps of 36 degrees keep ten previews apart, with hues from 0 to 324. Index 10 would give
    // 360, outside the 0 to 359 that QColor accepts.
    return QColor::fromHsv(index * 36, 255, 255);
}

QList<QByteArray> PreviewJpegs(int count)
{
    QList<QByteArray> jpegs;
    for (int i = 0; i < count; ++i)
        jpegs << Jpeg(PreviewColour(i));
    return jpegs;
}

// A movie with one video sample, one audio sample and the given preview samples.
QByteArray PreviewMovie(const QList<QByteArray>& previewSamples)
{
    QByteArray mdat;
    const Tables video = Samples(&mdat, {QByteArray(20, 'v')});
    Tables audio = Samples(&mdat, {QByteArray(10, 'a')});
    audio.withStss = false;
    Tables subtitle = Samples(&mdat, previewSamples);
    subtitle.withStss = false;
    // The video takes bytes 0 to 19 of the media data and the audio bytes 20 to 29, so the
    // previews start at 30.
    return File({Mvhd(0, 1000, 1000), Trak("vide", video, 1), Trak("soun", audio, 2), Trak("sbtl", subtitle, 3)},
                mdat);
}

} // namespace

class TestMp4Reader : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void previewByFraction_data();
    void previewByFraction();
    void previewFailures_data();
    void previewFailures();
    void initFailures_data();
    void initFailures();
    void tablesOfGigabytesAreRefused_data();
    void tablesOfGigabytesAreRefused();
    void withoutPreviews();
    void sampleTimes_data();
    void sampleTimes();
    void packetsInFileOrder();
    void seekLandsOnSyncSample();

private:
    QString WriteMovie(const QByteArray& bytes);
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestMp4Reader::init()
{
    // init runs before each test and before each data row. The reset also deletes the previous
    // directory, so no row can read a movie left by an earlier one.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

QString TestMp4Reader::WriteMovie(const QByteArray& bytes)
{
    const QString path = m_dir->filePath("movie.mp4");
    // A failed write returns an empty path, which makes Initialize fail in the test instead of
    // leaving it to parse a partial file.
    return Write(path, bytes) ? path : QString();
}

void TestMp4Reader::previewByFraction_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("index");
    // The rows agree with fraction times 10, rounded down and held within 0 to 9: 0.5 gives 5,
    // 0.99 gives 9.9 and so 9, and 1.0 gives 10, which is held at 9.
    QTest::newRow("0 is the first") << 0.0 << 0;
    QTest::newRow("0.5 is the sixth") << 0.5 << 5;
    QTest::newRow("0.99") << 0.99 << 9;
    QTest::newRow("1 is the last") << 1.0 << 9;
    QTest::newRow("negative is the first") << -0.2 << 0;
    QTest::newRow("above 1 is the last") << 2.0 << 9;
    // NaN compares false with both limits, so a plain range check can let it through, and
    // converting it to an integer is undefined in C++.
    QTest::newRow("NaN is the first") << std::numeric_limits<double>::quiet_NaN() << 0;
    QTest::newRow("infinity is the last") << std::numeric_limits<double>::infinity() << 9;
}

void TestMp4Reader::previewByFraction()
{
    QFETCH(double, fraction);
    QFETCH(int, index);
    const QList<QByteArray> jpegs = PreviewJpegs(10);
    QList<QByteArray> samples;
    for (const QByteArray& jpeg : jpegs)
        samples << Preview(jpeg);
    Mp4Reader reader(WriteMovie(PreviewMovie(samples)));
    QVERIFY(reader.Initialize());
    QCOMPARE(reader.PreviewCount(), 10);
    const QImage image = reader.ReadJpegFrame(fraction);
    QVERIFY(!image.isNull());
    QImage expected;
    // JPEG is lossy, so the expected picture is decoded from the same bytes instead of being
    // compared with the colour it was made from.
    QVERIFY(expected.loadFromData(jpegs[index], "JPG"));
    QCOMPARE(image, expected);
}

void TestMp4Reader::previewFailures_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<int>("sizeDelta"); // added to the recorded sample size
    QTest::addColumn<QString>("message");
    QTest::newRow("not a JPEG") << Preview("this is no picture") << 0 << "Jpg image load failed in file : ";
    QTest::newRow("shorter than the prefix") << QByteArray("short") << 0 << "Jpg image load failed in file : ";
    QTest::newRow("empty sample") << QByteArray() << 0 << "Jpg image load failed in file : ";
    QTest::newRow("sample past the file end") << Preview(Jpeg(Qt::red)) << 100000
                                              << "Failed to read whole subtitle packet";
    // A JPEG header that claims 60000 x 60000 pixels: refused before Qt allocates it.
    QByteArray huge = Jpeg(Qt::blue);
    // FFC0 marks the frame header. Two marker bytes, two length bytes and one precision byte come
    // before the height and width, hence the + 5; EA60 is 60000, written once for each.
    const int sof = huge.indexOf(QByteArray::fromHex("ffc0"));
    huge.replace(sof + 5, 4, QByteArray::fromHex("ea60ea60"));
    QTest::newRow("picture too large") << Preview(huge) << 0 << "Jpg image load failed in file : ";
}

void TestMp4Reader::previewFailures()
{
    QFETCH(QByteArray, sample);
    QFETCH(int, sizeDelta);
    QFETCH(QString, message);
    QByteArray mdat;
    const Tables video = Samples(&mdat, {QByteArray(20, 'v')});
    Tables subtitle = Samples(&mdat, {sample});
    // Only the recorded size grows; the data stays as it was, so a read of that size runs out of
    // file.
    subtitle.sampleSizes[0] += quint32(sizeDelta);
    const QString path = WriteMovie(File({Trak("vide", video, 1), Trak("sbtl", subtitle, 2)}, mdat));
    Mp4Reader reader(path);
    // Initialising succeeds even with a broken preview, because the failure is expected only when
    // the preview is read.
    QVERIFY(reader.Initialize());
    LogCapture log;
    QVERIFY(reader.ReadJpegFrame(0.0).isNull());
    QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    // The decoding message ends with the file's path, so it is searched for again with the path
    // attached.
    if (message.startsWith("Jpg"))
        QVERIFY(log.Contains(message + path));
}

void TestMp4Reader::initFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: no message is required

    QByteArray mdat(64, 'm');
    // Tables() is accepted as it stands for a video track, so what a variant changes is what the
    // reader has to refuse.
    Tables noStss;
    noStss.withStss = false;
    Tables fixedSize;
    fixedSize.fixedSampleSize = 10;
    Tables twoChunkEntries;
    twoChunkEntries.sampleToChunkEntries = 2;
    Tables noChunks;
    noChunks.chunkOffsets.clear();
    // Audio is accepted without sync samples, which leaves the empty chunk list as the reason for
    // refusal.
    noChunks.withStss = false;
    // A good video track goes into the rows about other tracks, since without one the missing
    // video would be a second reason to fail.
    const Mp4Box video = Trak("vide", Tables(), 1);

    QTest::newRow("no video") << File({Trak("soun", Tables())}) << "Video stream is missing.";
    QTest::newRow("video without sync samples") << File({Trak("vide", noStss)})
                                                << "Sample table for video stream doesn't match.";
    QTest::newRow("video with fixed sample size") << File({Trak("vide", fixedSize)})
                                                  << "Sample table for video stream doesn't match.";
    QTest::newRow("video with two chunk entries") << File({Trak("vide", twoChunkEntries)})
                                                  << "Sample table for video stream doesn't match.";
    QTest::newRow("audio without chunks") << File({video, Trak("soun", noChunks)})
                                          << "Sample table for audio stream doesn't match.";
    QTest::newRow("subtitle with two chunk entries") << File({video, Trak("sbtl", twoChunkEntries)})
                                                     << "Sample table for subtitle stream doesn't match.";
    QTest::newRow("fourth trak") << File({video, Trak("soun", Tables()), Trak("sbtl", Tables()), video}) << "";
    // The message shows the type in hexadecimal: 74, 6d, 63 and 64 are the ASCII codes of t, m, c
    // and d.
    QTest::newRow("timecode trak") << File({video, Trak("tmcd", Tables())}) << "Unknown track type 746d6364";
    QTest::newRow("trak without handler") << File({Mp4Box::Container("trak", {Tkhd(1)})}) << "Unknown stream type -1";

    // A chunk offset table whose count claims more entries than its box holds.
    QByteArray lyingCount = File({video});
    // indexOf finds the type field; four bytes of type and four of version and flags bring the
    // count to + 8. With four bytes per entry, 0x40000000 entries need 2^32 bytes, which is 0 in
    // 32-bit arithmetic, so the check has to calculate in 64 bits.
    const int stco = lyingCount.indexOf("stco");
    lyingCount.replace(stco + 8, 4, BigEndian32(0x40000000));
    QTest::newRow("table count past its box") << lyingCount << "does not fit its";

    QByteArray childPastParent = File({video});
    const int stbl = childPastParent.indexOf("stts");
    // A box's size sits in the four bytes before its type, hence the - 4. The position found is
    // that of stts, whose claimed 4096 bytes exceed the box around it.
    childPastParent.replace(stbl - 4, 4, BigEndian32(4096));
    QTest::newRow("child past its parent") << childPastParent << "runs past its parent's end";

    // moov inside moov inside moov ...: bounded, never a stack overflow.
    Mp4Box nested = Mp4Box::Container("moov", {video});
    for (int i = 0; i < 40; ++i)
        nested = Mp4Box::Container("moov", {nested});
    QTest::newRow("deeply nested containers") << Ftyp() + nested.Serialize() << "nested deeper than";
    // Added to a 32-bit position, 0xFFFFFFF8 wraps to eight bytes before the box, an end that
    // would seem to lie inside the file.
    QTest::newRow("size wraps 32 bits") << Ftyp() + BigEndian32(0xFFFFFFF8u) + "mdat" + File({video})
                                        << "runs past its parent's end";
}

void TestMp4Reader::initFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Mp4Reader reader(WriteMovie(bytes));
    LogCapture log;
    QVERIFY(!reader.Initialize());
    QVERIFY(!reader.IsValid());
    if (!message.isEmpty())
        QVERIFY2(log.Contains(message), qPrintable(log.Text()));
    // After a failed Initialize, asking for a preview must still return a null image.
    QVERIFY(reader.ReadJpegFrame(0.5).isNull());
}

void TestMp4Reader::tablesOfGigabytesAreRefused_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<quint32>("count");
    // The counts match the claimed two gigabytes: 0x20000000 entries of four bytes and 0x10000000
    // of eight both make 0x80000000. The table therefore fits its box, and only a limit on size
    // can refuse it.
    QTest::newRow("chunk offsets") << QByteArray("stco") << 0x20000000u;
    QTest::newRow("time to sample") << QByteArray("stts") << 0x10000000u;
    QTest::newRow("sample sizes") << QByteArray("stsz") << 0x20000000u;
}

// A table box that claims two gigabytes of entries and lies inside a sparse file: refused
// before anything that large is allocated or read.
void TestMp4Reader::tablesOfGigabytesAreRefused()
{
    QFETCH(QByteArray, type);
    QFETCH(quint32, count);
    // Size, type, version with flags, and count take 16 bytes; stsz has a fixed sample size before
    // its count, which makes 20.
    const quint32 headerBytes = type == "stsz" ? 20 : 16;
    const quint32 boxSize = headerBytes + 0x80000000u;
    QByteArray head = BigEndian32(boxSize) + type + BigEndian32(0);
    // A fixed size of zero means that the samples have individual sizes, so the count stands for
    // real table entries.
    if (type == "stsz")
        head += BigEndian32(0);
    head += BigEndian32(count);
    const QString path = m_dir->filePath("sparse.mp4");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(head) == head.size());
    // The file must reach the claimed length, or the box would run past the end and be refused for
    // that reason instead.
    QVERIFY(file.resize(qint64(boxSize)));
    file.close();

    Mp4Reader reader(path);
    LogCapture log;
    QVERIFY(!reader.Initialize());
    QVERIFY2(log.Contains("too large"), qPrintable(log.Text()));
}

void TestMp4Reader::withoutPreviews()
{
    {
        LogCapture log;
        Mp4Reader reader;
        QVERIFY(!reader.Initialize());
        QVERIFY(log.Contains("Empty video file path"));
    }
    {
        const QString missing = m_dir->filePath("missing.mp4");
        LogCapture log;
        Mp4Reader reader(missing);
        QVERIFY(!reader.Initialize());
        QVERIFY(log.Contains("Cannot open " + missing + " file."));
    }
    Tables audio;
    audio.withStss = false; // audio needs no sync samples
    // A movie without a preview track is still valid; only the request for a preview fails.
    Mp4Reader reader(WriteMovie(File({Trak("vide", Tables(), 1), Trak("soun", audio, 2)})));
    QVERIFY(reader.Initialize());
    QVERIFY(reader.IsValid());
    LogCapture log;
    QVERIFY(reader.ReadJpegFrame(0.5).isNull());
    QVERIFY(log.Contains("Subtitle stream invalid"));
    reader.Close();
    QVERIFY(!reader.IsValid());
}

void TestMp4Reader::sampleTimes_data()
{
    QTest::addColumn<TimeToSample>("timeToSample");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QList<quint64>>("times");
    // The length is the sum of count times delta, divided by the timescale of 1000: 2 x 1000 + 3 x
    // 500 = 3500 ticks, or 3.5 s. The last row adds up to 4294969295 ticks, more than 32 bits can
    // hold.
    QTest::addColumn<double>("lengthSeconds");
    QList<quint64> constant;
    for (quint64 i = 0; i < 100; ++i)
        constant << i * 3000;
    QTest::newRow("one entry") << QList<QPair<quint32, quint32>>{{100, 3000}} << 100 << constant << 300.0;
    QTest::newRow("two entries") << QList<QPair<quint32, quint32>>{{2, 1000}, {3, 500}} << 5
                                 << QList<quint64>{0, 1000, 2000, 2500, 3000} << 3.5;
    // A count far beyond the samples costs nothing: times exist only for real samples.
    QTest::newRow("huge count") << QList<QPair<quint32, quint32>>{{2, 1000}, {0xFFFFFFFFu, 1}} << 3
                                << QList<quint64>{0, 1000, 2000} << (2000.0 + 4294967295.0) / 1000.0;
}

void TestMp4Reader::sampleTimes()
{
    QFETCH(TimeToSample, timeToSample);
    QFETCH(int, samples);
    QFETCH(QList<quint64>, times);
    QFETCH(double, lengthSeconds);
    QByteArray mdat;
    QList<QByteArray> data;
    for (int i = 0; i < samples; ++i)
        data << QByteArray(4, char('a' + i % 26));
    Tables tables = Samples(&mdat, data);
    tables.timeToSample = timeToSample;
    Mp4Reader reader(WriteMovie(File({Trak("vide", tables, 1, 1000)}, mdat)));
    QVERIFY(reader.Initialize());
    QList<quint64> read;
    Mp4Reader::Packet packet;
    // This loop passes false and frees nothing; packetsInFileOrder passes true and has to release
    // packet.data.
    while (reader.ReadPacket(packet, false))
        read << packet.time;
    QCOMPARE(read, times);
    QVERIFY(reader.AtEnd());

    LogCapture log;
    // One percent on either side keeps float rounding from deciding the result: for 3.5 s, 3.535
    // is refused and 3.465 accepted.
    QVERIFY(!reader.Seek(float(lengthSeconds * 1.01)));
    QVERIFY(log.Contains("Seek time beyond duration of file."));
    QVERIFY(reader.Seek(float(lengthSeconds * 0.99)));
}

void TestMp4Reader::packetsInFileOrder()
{
    // Samples interleaved in the file: v0 a0 v1 a1 v2.
    QByteArray mdat;
    Tables video = Samples(&mdat, {"v0v0"});
    Tables audio = Samples(&mdat, {"a0a"});
    const Tables video1 = Samples(&mdat, {"v1v1v1"});
    const Tables audio1 = Samples(&mdat, {"a1"});
    const Tables video2 = Samples(&mdat, {"v2"});
    // The separate tables are joined into one track by their offsets and sizes. Their time entries
    // are not joined, so timeToSample is set anew for the full sample count.
    video.chunkOffsets << video1.chunkOffsets << video2.chunkOffsets;
    video.sampleSizes << video1.sampleSizes << video2.sampleSizes;
    video.timeToSample = {{3, 100}};
    // Sync samples are numbered from 1, so 1 and 3 mean v0 and v2, the video packets marked with
    // an asterisk below.
    video.syncSamples = {1, 3};
    audio.chunkOffsets << audio1.chunkOffsets;
    audio.sampleSizes << audio1.sampleSizes;
    audio.timeToSample = {{2, 1024}};
    audio.withStss = false;
    // The audio track is listed first although v0 comes first in the data, so packets ordered by
    // track instead of file offset would fail the comparison.
    Mp4Reader reader(WriteMovie(File({Trak("soun", audio, 2, 48000), Trak("vide", video, 1)}, mdat)));
    QVERIFY(reader.Initialize());
    QCOMPARE(reader.GetAudioTimebase(), 48000u);

    QStringList order;
    Mp4Reader::Packet packet;
    while (reader.ReadPacket(packet, true)) {
        // The payload has no terminating zero, so its size must be passed along.
        order << QString::fromLatin1(reinterpret_cast<const char*>(packet.data), int(packet.size))
                     + (packet.keyFrame ? "*" : "");
        // The caller owns the buffer and has to free it before the next ReadPacket replaces the
        // pointer.
        delete[] packet.data;
    }
    QCOMPARE(order, (QStringList{"v0v0*", "a0a*", "v1v1v1", "a1*", "v2*"}));
    QVERIFY(reader.AtEnd());

    // Both tracks are at their end here; seeking to 0 makes their packets readable again.
    QVERIFY(reader.Seek(0.0f));
    reader.SetAudioDiscard(true);
    QVERIFY(reader.GetAudioDiscard());
    order.clear();
    while (reader.ReadPacket(packet, false))
        order << QString::number(packet.size);
    // Sizes 4, 6 and 2 belong to v0, v1 and v2; the audio packets of 3 and 2 bytes are passed
    // over.
    QCOMPARE(order, (QStringList{"4", "6", "2"}));
}

void TestMp4Reader::seekLandsOnSyncSample()
{
    // Video at 10 samples per second with key samples 1, 5 and 9; previews once a second.
    QByteArray mdat;
    QList<QByteArray> frames;
    for (int i = 0; i < 10; ++i)
        frames << QByteArray(8, char('0' + i));
    Tables video = Samples(&mdat, frames, 100);
    // A number past 2^31 names no sample and is passed over.
    video.syncSamples = {1, 5, 9, 0x80000005u};
    const QList<QByteArray> jpegs = PreviewJpegs(2);
    // A delta of 500 at a timescale of 1000 puts the two previews at 0 and 0.5 s.
    Tables subtitle = Samples(&mdat, {Preview(jpegs[0]), Preview(jpegs[1])}, 500);
    subtitle.withStss = false;
    Mp4Reader reader(WriteMovie(File({Trak("vide", video, 1, 1000), Trak("sbtl", subtitle, 2, 1000)}, mdat)));
    QVERIFY(reader.Initialize());

    // Key sample 9 at 0.8 s is nearer to 0.7 s, but the seek must go back to the last key sample
    // at or before the requested time, because decoding has to start from one.
    QVERIFY(reader.Seek(0.7f)); // key sample 5 at 0.4 s
    Mp4Reader::Packet packet;
    QVERIFY(reader.ReadPacket(packet, false));
    QCOMPARE(packet.streamType, KVFourCC("vide"));
    QCOMPARE(packet.time, quint64(400));
    QVERIFY(packet.keyFrame);

    LogCapture log;
    QVERIFY(!reader.Seek(-1.0f));
    QVERIFY(log.Contains("Seek time must not be negative!"));

    QImage second;
    QVERIFY(second.loadFromData(jpegs[1], "JPG"));
    QCOMPARE(reader.ReadJpegFrameByTime(0.5), second);
    QCOMPARE(reader.ReadJpegFrameByTime(100.0), second); // clamped to the last preview
    // 0.3 s is 0.2 s away from the nearest preview and gets a null image, so a time between
    // previews is not rounded to the closest one, unlike a time past the end.
    QVERIFY(reader.ReadJpegFrameByTime(0.3).isNull());   // no preview close enough
}

// QTEST_MAIN creates an application object before the tests run, which Qt uses when it looks up
// plugins such as the JPEG image format.
QTEST_MAIN(TestMp4Reader)
#include "tst_mp4reader.moc"
