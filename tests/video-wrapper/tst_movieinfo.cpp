/*
 * Makes small movies and damaged files in a temporary directory, then checks what MovieInfo
 * reports about them. The files are written once, before the tests, and later slots only read
 * them, so a changed file can affect several tests. Where ffprobe can read a file, its JSON is the
 * reference; other tests compare with values known from the arguments the files were made with.
 * The remaining tests cover the empty object, files that cannot be loaded, and copies of an object
 * that is loaded again.
 */
#include "MovieInfo.h"
#include "MovieFixture.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using Varnesk::MovieInfo;

namespace {

// The short name of the first stream of a kind as ffprobe reports it, "none" without one.
QString ProbedCodec(const QJsonObject& probe, const QString& type)
{
    // A probe without a "streams" array gives an empty list here, so the answer is "none" as well.
    // MovieInfo uses the same word for a missing codec after a successful load, which lets the
    // tests compare both directly.
    for (const QJsonValue& stream : probe.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == type)
            return stream.toObject().value("codec_name").toString();
    }
    return "none";
}

// ffprobe gives times as text in seconds while MovieInfo counts microseconds: "2.000000" becomes
// 2000000. Rounding matters because the product may fall just below the whole number and a plain
// cast would cut it. A missing key gives 0.
qint64 ProbedMicroseconds(const QJsonObject& format, const QString& key)
{
    return qint64(std::llround(format.value(key).toString().toDouble() * 1000000.0));
}

// The checks return from this helper only, so the caller goes on after a failure, though the test
// is marked as failed. The file is closed on return, so the bytes are written out before anything
// reads them.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs initTestCase first and takes the rows for a test from the slot of the same name
// ending in _data.
class TestMovieInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyInformation();
    void agreesWithProbe_data();
    void agreesWithProbe();
    void creationTimeAndMetadata();
    void unusableFiles_data();
    void unusableFiles();
    void copiesKeepTheirState();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void TestMovieInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QStringList video = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2"};
    const QStringList smallVideo = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"};
    const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    // The creation time and the title are repeated as expected values in creationTimeAndMetadata.
    // The title has a two-byte UTF-8 letter, to show that tags are not read as Latin-1.
    QVERIFY(VarneskTest::MakeMovie(Path("full.mp4"),
                                   video + sound + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                       "-metadata", "creation_time=2016-07-14T10:20:30.000000Z",
                                       "-metadata", QString::fromUtf8("title=Ride \xC3\xA9tape 3")}));
    // With +faststart the index is moved to the front, so it is still there when the end of the
    // file is cut off.
    QVERIFY(VarneskTest::MakeMovie(Path("indexfirst.mp4"),
                                   video + sound + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                       "-movflags", "+faststart"}));
    // The offset moves all timestamps by 3 s, which gives a movie whose start time is not zero.
    QVERIFY(VarneskTest::MakeMovie(Path("late-start.mkv"),
                                   smallVideo + QStringList{"-c:v", "mpeg4", "-output_ts_offset", "3"}));
    QVERIFY(VarneskTest::MakeMovie(Path("sound-only.m4a"), sound + QStringList{"-c:a", "aac"}));
    WriteFile(Path("caption.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    QVERIFY(VarneskTest::MakeMovie(Path("captioned.mp4"),
                                   smallVideo + QStringList{"-i", Path("caption.srt"), "-c:v", "mpeg4", "-c:s", "mov_text"}));

    // A video codec the demuxer does not know: FFmpeg reads the stream but has no decoder.
    QVERIFY(VarneskTest::MakeMovie(Path("known.mkv"), smallVideo + QStringList{"-c:v", "mpeg4", "-write_crc32", "0"}));
    // The codec name must occur exactly once, or the replacement would change something else too.
    // Both names have 15 characters, so the element sizes in the file stay right, and -write_crc32
    // 0 leaves no checksum that the new bytes would contradict.
    QByteArray unknown = ReadFile(Path("known.mkv"));
    QCOMPARE(unknown.count("V_MPEG4/ISO/ASP"), 1);
    WriteFile(Path("unknown-codec.mkv"), unknown.replace("V_MPEG4/ISO/ASP", "V_KVXXX/ISO/ASP"));

    // Without +faststart the index is written last, so keeping 60 percent of the file loses it.
    // The 40 percent kept of the other file still begins with its index.
    const QByteArray full = ReadFile(Path("full.mp4"));
    WriteFile(Path("truncated.mp4"), full.left(full.size() * 6 / 10));
    const QByteArray indexFirst = ReadFile(Path("indexfirst.mp4"));
    WriteFile(Path("truncated-indexfirst.mp4"), indexFirst.left(indexFirst.size() * 4 / 10));
    WriteFile(Path("notes.mp4"), "These are not the frames you are looking for.\n");
    WriteFile(Path("empty.mp4"), "");
}

void TestMovieInfo::emptyInformation()
{
    // Without a load the codec names are empty, not "none": that word stands for a loaded file
    // that lacks the stream.
    const MovieInfo info;
    QVERIFY(!info.IsValid());
    QVERIFY(!info.HasVideoStream());
    QVERIFY(!info.HasAudioStream());
    QVERIFY(!info.HasSubtitleStream());
    QVERIFY(info.FilePath().isEmpty());
    QVERIFY(info.VideoCodecName().isEmpty());
    QVERIFY(info.AudioCodecName().isEmpty());
    QCOMPARE(info.StartTime(), qint64(0));
    QCOMPARE(info.Duration(), qint64(0));
    QCOMPARE(info.DurationSeconds(), 0.0);
    QCOMPARE(info.Bitrate(), 0);
    QVERIFY(info.CreationTime().isNull());
    QVERIFY(info.Metadata().isEmpty());
}

void TestMovieInfo::agreesWithProbe_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("video and sound") << "full.mp4";
    QTest::newRow("video only, late start") << "late-start.mkv";
    QTest::newRow("sound only") << "sound-only.m4a";
    QTest::newRow("video with captions") << "captioned.mp4";
    QTest::newRow("truncated, index first") << "truncated-indexfirst.mp4";
}

void TestMovieInfo::agreesWithProbe()
{
    QFETCH(QString, name);
    const QJsonObject probe = VarneskTest::ProbeMovie(Path(name));
    // An empty probe would read as "none" and zero everywhere, so a failed ffprobe run has to stop
    // the test here.
    QVERIFY(!probe.isEmpty());
    const QJsonObject format = probe.value("format").toObject();

    const MovieInfo info(Path(name));
    QVERIFY(info.IsValid());
    QCOMPARE(info.FilePath(), Path(name));
    QCOMPARE(info.HasVideoStream(), ProbedCodec(probe, "video") != "none");
    QCOMPARE(info.HasAudioStream(), ProbedCodec(probe, "audio") != "none");
    QCOMPARE(info.HasSubtitleStream(), ProbedCodec(probe, "subtitle") != "none");
    QCOMPARE(info.VideoCodecName(), ProbedCodec(probe, "video"));
    QCOMPARE(info.AudioCodecName(), ProbedCodec(probe, "audio"));
    QCOMPARE(info.StartTime(), ProbedMicroseconds(format, "start_time"));
    QCOMPARE(info.Duration(), ProbedMicroseconds(format, "duration"));
    QCOMPARE(info.DurationSeconds(), double(info.Duration()) / 1000000.0);
    // ffprobe writes the bit rate as a JSON string, hence the way through toString.
    QCOMPARE(info.Bitrate(), format.value("bit_rate").toString().toInt());

    const QJsonObject tags = format.value("tags").toObject();
    const QMap<QString, QString> metadata = info.Metadata();
    // Both key lists come out sorted, so they can be compared without regard to the order of the
    // tags in the file.
    QCOMPARE(metadata.keys(), tags.keys());
    for (const QString& key : tags.keys())
        QCOMPARE(metadata.value(key), tags.value(key).toString());
    if (tags.contains("creation_time"))
        QCOMPARE(info.CreationTime(), QDateTime::fromString(tags.value("creation_time").toString(), Qt::ISODate));
    else
        QVERIFY(info.CreationTime().isNull());
}

void TestMovieInfo::creationTimeAndMetadata()
{
    // These values follow from the arguments in initTestCase and not from ffprobe: 2 s are 2000000
    // microseconds, and the offset of 3 s is a start time of 3000000.
    const MovieInfo info(Path("full.mp4"));
    QCOMPARE(info.CreationTime(), QDateTime(QDate(2016, 7, 14), QTime(10, 20, 30), Qt::UTC));
    QCOMPARE(info.Metadata().value("title"), QString::fromUtf8("Ride \xC3\xA9tape 3"));
    QCOMPARE(info.VideoCodecName(), QString("h264"));
    QCOMPARE(info.AudioCodecName(), QString("aac"));
    QCOMPARE(info.StartTime(), qint64(0));
    QCOMPARE(info.Duration(), qint64(2000000));

    const MovieInfo late(Path("late-start.mkv"));
    QCOMPARE(late.StartTime(), qint64(3000000));
    QVERIFY(late.CreationTime().isNull());
    QVERIFY(!late.Metadata().contains("creation_time"));
}

void TestMovieInfo::unusableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::newRow("missing") << "missing.mp4" << false << false << false;
    QTest::newRow("text, not a movie") << "notes.mp4" << false << false << false;
    QTest::newRow("empty file") << "empty.mp4" << false << false << false;
    QTest::newRow("truncated, index at the end") << "truncated.mp4" << false << false << false;
    QTest::newRow("truncated, index first") << "truncated-indexfirst.mp4" << true << true << true;
    QTest::newRow("no video") << "sound-only.m4a" << true << false << true;
    // The container can be read, but the load is refused as a whole when the video has no decoder.
    // Sound without video, in the row above, is accepted.
    QTest::newRow("video without decoder") << "unknown-codec.mkv" << false << false << false;
}

void TestMovieInfo::unusableFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    MovieInfo info;
    QCOMPARE(info.Load(Path(name), true), valid);
    QCOMPARE(info.IsValid(), valid);
    QCOMPARE(info.HasVideoStream(), video);
    QCOMPARE(info.HasAudioStream(), audio);
    // The object was empty before the load, so a refused file must leave the path and the duration
    // at their initial values.
    if (!valid) {
        QVERIFY(info.FilePath().isEmpty());
        QCOMPARE(info.Duration(), qint64(0));
    } else {
        QCOMPARE(info.VideoCodecName(), video ? QString("h264") : QString("none"));
    }
}

void TestMovieInfo::copiesKeepTheirState()
{
    MovieInfo loaded;
    // One copy is taken before the first load and one after it. Neither may change when the
    // original is loaded again.
    const MovieInfo before = loaded;
    QVERIFY(loaded.Load(Path("full.mp4"), false));
    QVERIFY(!before.IsValid());
    QVERIFY(before.FilePath().isEmpty());
    QVERIFY(before.Metadata().isEmpty());

    const MovieInfo shared = loaded;
    // A failed retry only clears the validity; everything else stays as the last load left it.
    QVERIFY(!loaded.Load(Path("missing.mp4"), false));
    QVERIFY(!loaded.IsValid());
    // The path is still that of the last good load, not the missing file. Callers therefore have
    // to ask IsValid first and cannot tell a failure from the path.
    QCOMPARE(loaded.FilePath(), Path("full.mp4"));
    QVERIFY(shared.IsValid());
    QCOMPARE(shared.Duration(), qint64(2000000));
}

QTEST_GUILESS_MAIN(TestMovieInfo)
#include "tst_movieinfo.moc"
