/*
 * Opens generated movies with MovieReader and checks which streams it picks, what it reports about
 * them, and how reading, seeking, reloading and closing behave. The movies are made once in a
 * temporary directory, and a global Logger writes into a memory buffer so that tests can look for
 * messages. Tests that read packets first enable the streams they want, then count packets per
 * stream until the reader stops. The check of the one-time library setup has to run before any
 * other test opens a movie, so the order of the slots matters.
 */
#include "MovieReader.h"
#include "ActionData.h"
#include "CameraMp4Fixture.h"
#include "FFmpegUtils.h"
#include "Logger.h"
#include "MovieFixture.h"
#include "VideoUtils.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using Varnesk::Logger;
using Varnesk::MovieReader;
using Varnesk::PacketPtr;

namespace {

// Opens the stream for reading the way a decoder does.
void Deliver(AVStream* stream)
{
    // A missing stream ends this helper before the pointer is used. The calling test goes on, but
    // is marked as failed.
    QVERIFY(stream);
    stream->discard = AVDISCARD_DEFAULT;
}

// Packets per stream index until the reader stops.
QMap<int, int> ReadAll(const MovieReader& reader)
{
    QMap<int, int> counts;
    PacketPtr packet = Varnesk::MakePacket();
    // The end of the file and a failed read both end the loop, so callers that need to know which
    // it was check IsEndOfFile afterwards.
    while (reader.ReadFrame(*packet)) {
        ++counts[packet->stream_index];
        // The same packet is filled again by the next read, so its data have to be released first.
        av_packet_unref(packet.get());
    }
    return counts;
}

} // namespace

class TestMovieReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Must stay the first test: it expects a library that is not set up yet, and opening a movie
    // sets it up.
    void setUpRunsOnce();
    void errorTexts_data();
    void errorTexts();
    void streamChoice_data();
    void streamChoice();
    void missingStreams_data();
    void missingStreams();
    void sensorDataOwnedByTheReader();
    void onlyLocalFiles_data();
    void onlyLocalFiles();
    void subtitlesAreNeverDelivered();
    void endOfFileAndSeeks();
    void seekCountsFromTheStart();
    void emptyAndReloadedReaders();
    void truncatedMovieStopsAtTheCut();
    void headerOpenTellsWhatTheProbeTells_data();
    void headerOpenTellsWhatTheProbeTells();
    void sampleEntrySizeTheParametersContradictIsProbed();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // The log lines written since the last call.
    QString NewLog();

    QTemporaryDir m_dir;
    // Shared with the logger, which writes into it while NewLog reads from it.
    QSharedPointer<QBuffer> m_logBuffer;
    Logger* m_logger = nullptr;
    // Position in bytes, not characters, up to which NewLog has handed out the log.
    qint64 m_logRead = 0;
};

// Cuts the buffer at the byte position of the last call and moves that position to the end. With
// 300 bytes handed out and 500 in the buffer, it returns the last 200 and remembers 500. A call
// whose result is dropped skips everything logged so far.
QString TestMovieReader::NewLog()
{
    const QByteArray all = m_logBuffer->data();
    const QString text = QString::fromUtf8(all.mid(int(m_logRead)));
    m_logRead = all.size();
    return text;
}

void TestMovieReader::initTestCase()
{
    m_logBuffer.reset(new QBuffer);
    m_logger = new Logger(m_logBuffer.staticCast<QIODevice>(), nullptr);
    // Installed before any movie is opened, so that the message about the library setup, which
    // setUpRunsOnce counts, lands in the buffer.
    Logger::_global = m_logger;

    QVERIFY(m_dir.isValid());
    // The two pictures differ in size so that the width alone tells which stream a reader has
    // chosen: 160 for the first, 96 for the second.
    const QStringList large = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"};
    const QStringList small = {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=2"};
    const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    // The maps fix the order, large picture at index 0 and small one at index 1. In passthrough
    // mode the Matroska muxer writes the default marks as given; otherwise it could mark a stream
    // on its own and "none-default.mkv" would not be what its name says.
    const QStringList twoVideos = large + small + QStringList{"-map", "0", "-map", "1", "-c:v", "mpeg4",
                                                             "-default_mode", "passthrough"};
    QVERIFY(VarneskTest::MakeMovie(Path("second-default.mkv"),
                                   twoVideos + QStringList{"-disposition:v:0", "0", "-disposition:v:1", "default"}));
    QVERIFY(VarneskTest::MakeMovie(Path("none-default.mkv"),
                                   twoVideos + QStringList{"-disposition:v:0", "0", "-disposition:v:1", "0"}));
    QVERIFY(VarneskTest::MakeMovie(Path("default-forced.mkv"),
                                   twoVideos + QStringList{"-disposition:v:0", "0", "-disposition:v:1", "default+forced"}));
    QVERIFY(VarneskTest::MakeMovie(Path("video-only.mp4"), large + QStringList{"-c:v", "mpeg4"}));
    QVERIFY(VarneskTest::MakeMovie(Path("sound-only.m4a"), sound + QStringList{"-c:a", "aac"}));
    QVERIFY(VarneskTest::MakeMovie(Path("both.ts"), large + sound + QStringList{"-c:v", "mpeg4", "-c:a", "mp2"}));
    QVERIFY(VarneskTest::MakeMovie(Path("indexfirst.mp4"),
                                   large + sound + QStringList{"-c:v", "mpeg4", "-c:a", "aac", "-movflags", "+faststart"}));
    // A key frame every 5 pictures at 25 per second is one every 0.2 s. Together with the start at
    // 3 s this gives seekCountsFromTheStart its narrow range.
    QVERIFY(VarneskTest::MakeMovie(Path("late-start.mkv"),
                                   large + QStringList{"-c:v", "mpeg4", "-g", "5", "-output_ts_offset", "3"}));
    QFile captions(Path("caption.srt"));
    QVERIFY(captions.open(QIODevice::WriteOnly));
    captions.write("1\n00:00:00,000 --> 00:00:01,500\nHello\n\n");
    // Closed here so that the text is on disk before the next movie is made from it.
    captions.close();
    QVERIFY(VarneskTest::MakeMovie(Path("captioned.mp4"),
                                   large + QStringList{"-i", Path("caption.srt"), "-c:v", "mpeg4", "-c:s", "mov_text"}));
}

void TestMovieReader::cleanupTestCase()
{
    // Cleared before the logger is deleted, so that nothing can log through a dangling pointer.
    Logger::_global = nullptr;
    delete m_logger;
}

void TestMovieReader::setUpRunsOnce()
{
    QVERIFY(!Varnesk::VideoUtils::IsInitialized());
    // Four threads ask for the setup at the same time. The log must still show it once, even after
    // the reader below has been opened as well.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { Varnesk::VideoUtils::Initialize(); });
    // The state is checked only after all threads have ended, so no setup can still be running.
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY(Varnesk::VideoUtils::IsInitialized());
    MovieReader reader(Path("video-only.mp4"), false);
    QVERIFY(reader.IsValid());
    QCOMPARE(NewLog().count("FFMPEG library initialized."), 1);

    // Every call has to hand out the same packet, so it can be recognised by its address. Its size
    // is 0 although its data hold a text, which is why the text is read up to its terminating zero
    // and not by size.
    const AVPacket* flush = Varnesk::getFlushPacket();
    QCOMPARE(flush, Varnesk::getFlushPacket());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flush->data)), QByteArray("FLUSH"));
    QCOMPARE(flush->size, 0);
}

void TestMovieReader::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // AVERROR negates the system's error number, so the texts are looked up from negative codes.
    // The unknown code below works the same way: -123456 is given to the C library as 123456.
    QTest::newRow("system error") << AVERROR(ENOENT) << QString("No such file or directory");
    QTest::newRow("FFmpeg's own") << AVERROR_EOF << QString("End of file");
    // FFmpeg does not know it: the C library's text stands in.
    QTest::newRow("unknown") << -123456 << QString::fromLocal8Bit(std::strerror(123456));
}

void TestMovieReader::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(Varnesk::FFMPEGErrorToString(code), text);
}

void TestMovieReader::streamChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<int>("width");
    QTest::newRow("second marked default") << "second-default.mkv" << 1 << 96;
    QTest::newRow("none marked") << "none-default.mkv" << 0 << 160;
    // The default mark counts only when it stands alone. With "default+forced" on the second
    // stream the reader falls back to the first one, just as when no stream is marked.
    QTest::newRow("default plus another mark") << "default-forced.mkv" << 0 << 160;
}

void TestMovieReader::streamChoice()
{
    QFETCH(QString, name);
    QFETCH(int, videoIndex);
    QFETCH(int, width);
    const MovieReader reader(Path(name), false);
    QVERIFY(reader.IsValid());
    QCOMPARE(reader.VideoStreamIndex(), videoIndex);
    // The index, the stream pointer and the width must all speak of the same stream; for
    // "second-default.mkv" that is index 1 and width 96.
    QCOMPARE(reader.VideoStream()->index, videoIndex);
    QCOMPARE(reader.Width(), width);
}

void TestMovieReader::missingStreams_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("warning");
    QTest::newRow("video only") << "video-only.mp4" << true
                                << QString("Didn't find audio stream for file: %1, file type: -1");
    QTest::newRow("sound only") << "sound-only.m4a" << false << QString("Didn't find video stream for file: %1");
}

void TestMovieReader::missingStreams()
{
    QFETCH(QString, name);
    QFETCH(bool, video);
    QFETCH(QString, warning);
    // Drops what earlier tests logged, so the warning found below belongs to this open.
    NewLog();
    const MovieReader reader(Path(name), true);
    QVERIFY(reader.IsValid());
    QVERIFY(NewLog().contains(warning.arg(Path(name))));
    // Sensor data were asked for with the second argument, but an ordinary movie has none, and
    // that does not make the reader invalid.
    QVERIFY(!reader.ActionData());
    // Microseconds: 2 s with 0.1 s of room either way, since encoded sound need not end exactly at
    // 2 s.
    QVERIFY(reader.Duration() > 1900000.0 && reader.Duration() < 2100000.0);
    if (video) {
        QCOMPARE(reader.Width(), 160);
        QCOMPARE(reader.Height(), 120);
        QVERIFY(reader.VideoBitrate() > 0);
        QCOMPARE(av_q2d(reader.VideoFramerate()), 25.0);
        QCOMPARE(reader.AudioStreamIndex(), -1);
        QCOMPARE(reader.AudioBitrate(), -1);
        QCOMPARE(reader.AudioSampleRate(), -1);
        QCOMPARE(reader.AudioChannels(), -1);
        // The layout is unsigned, so its "no stream" value is -1 seen as the largest 64-bit
        // number.
        QCOMPARE(reader.AudioChannelLayout(), std::numeric_limits<uint64_t>::max());
        // A missing frame rate is -1/1. The denominator is not 0, so turning it into a number
        // gives -1 and no division by zero.
        QCOMPARE(reader.AudioFramerate().num, -1);
        QCOMPARE(reader.AudioFramerate().den, 1);
    } else {
        QCOMPARE(reader.VideoStreamIndex(), -1);
        QCOMPARE(reader.Width(), -1);
        QCOMPARE(reader.Height(), -1);
        QCOMPARE(reader.VideoBitrate(), -1);
        QCOMPARE(reader.VideoFramerate().num, -1);
        QCOMPARE(reader.VideoFramerate().den, 1);
        // The arguments name neither rate nor channels: 44100 Hz and mono are the defaults of
        // FFmpeg's sine source.
        QCOMPARE(reader.AudioSampleRate(), 44100);
        QCOMPARE(reader.AudioChannels(), 1);
        QCOMPARE(reader.AudioChannelLayout(), uint64_t(AV_CH_LAYOUT_MONO));
    }
}

void TestMovieReader::onlyLocalFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    const QString movie = Path("video-only.mp4");
    QTest::newRow("plain path") << movie << true;
    QTest::newRow("file URL") << "file:" + movie << true;
    // The concat and subfile protocols would read the same local movie that the plain path opens.
    // They are refused all the same, so it is the kind of access that decides and not where the
    // data lie.
    QTest::newRow("joined files") << "concat:" + movie + "|" + movie << false;
    QTest::newRow("part of a file") << "subfile,,start,0,end,0,,:" + movie << false;
    QTest::newRow("network") << "http://127.0.0.1:9/movie.mp4" << false;
}

void TestMovieReader::onlyLocalFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    MovieReader reader;
    // LoadMovie's result and IsValid have to agree, for accepted and refused paths alike.
    QCOMPARE(reader.LoadMovie(path, false), valid);
    QCOMPARE(reader.IsValid(), valid);
    if (!valid)
        QVERIFY(NewLog().contains("Filename " + path));
}

void TestMovieReader::subtitlesAreNeverDelivered()
{
    const MovieReader reader(Path("captioned.mp4"), false);
    QVERIFY(reader.IsValid());
    QVERIFY(reader.SubtitleStreamIndex() >= 0);
    QCOMPARE(reader.SubtitleStream()->codecpar->codec_type, AVMEDIA_TYPE_SUBTITLE);
    // Unclaimed streams stay quiet (a packet the stream probe kept may still come out).
    QVERIFY(!ReadAll(reader).contains(reader.SubtitleStreamIndex()));
    // Packets of unclaimed streams are dropped, yet the reader still runs through to the end and
    // reports it.
    QVERIFY(reader.IsEndOfFile());

    MovieReader playing(Path("captioned.mp4"), false);
    Deliver(playing.VideoStream());
    const QMap<int, int> counts = ReadAll(playing);
    // Only the enabled video comes out; the caption stream stays silent although the file has one.
    // 2 s at 25 pictures per second make 50 packets, one for each picture.
    QCOMPARE(counts.keys(), QList<int>{playing.VideoStreamIndex()});
    QCOMPARE(counts.value(playing.VideoStreamIndex()), 50);
}

void TestMovieReader::endOfFileAndSeeks()
{
    MovieReader reader(Path("both.ts"), false);
    QVERIFY(reader.IsValid());
    Deliver(reader.VideoStream());
    Deliver(reader.AudioStream());
    // Reference for the passes below: a seek that did not get back to the very start would give
    // lower counts.
    const QMap<int, int> first = ReadAll(reader);
    QCOMPARE(first.size(), 2);
    QVERIFY(reader.IsEndOfFile());

    // A time seek leaves the flag to the next read; the other seeks clear it.
    QVERIFY(reader.Seek(0.0));
    QVERIFY(reader.IsEndOfFile());
    // Unlike the seek by seconds above, this overload clears the end flag itself, before anything
    // is read.
    QVERIFY(reader.Seek(0, 0, MovieReader::SeekByTime));
    QVERIFY(!reader.IsEndOfFile());
    QCOMPARE(ReadAll(reader), first);
    QVERIFY(reader.IsEndOfFile());

    // Position 0 is a byte offset here. A transport stream suits this kind of seek, as it can be
    // read from any of its packets on.
    QVERIFY(reader.Seek(0, 0, MovieReader::SeekByBytes));
    QVERIFY(!reader.IsEndOfFile());
    QCOMPARE(ReadAll(reader), first);
}

void TestMovieReader::seekCountsFromTheStart()
{
    MovieReader reader(Path("late-start.mkv"), false);
    QVERIFY(reader.IsValid());
    // FFmpeg counts the start in microseconds, so this confirms the 3 s offset that the rest of
    // the test builds on.
    QCOMPARE(reader.FormatContext()->start_time, qint64(3000000));
    Deliver(reader.VideoStream());
    QVERIFY(reader.Seek(1.0));
    PacketPtr packet = Varnesk::MakePacket();
    QVERIFY(reader.ReadFrame(*packet));
    // Key frames every 0.2 s: the packet lands at or just before 3 s + 1 s.
    const double seconds = packet->pts * av_q2d(reader.VideoStream()->time_base);
    // Key frames near the target lie at 3.6, 3.8 and 4.0 s. The range lets in the last two and
    // keeps out 3.6. If the seek took 1.0 as a time in the file, it would aim before the first
    // packet at 3 s and miss the range.
    QVERIFY2(seconds > 3.75 && seconds <= 4.0, qPrintable(QString::number(seconds)));
}

void TestMovieReader::emptyAndReloadedReaders()
{
    MovieReader reader;
    QVERIFY(!reader.IsValid());
    QCOMPARE(reader.VideoStreamIndex(), -1);
    QCOMPARE(reader.Width(), -1);
    PacketPtr packet = Varnesk::MakePacket();
    NewLog();
    QVERIFY(!reader.ReadFrame(*packet));
    // The parentheses hold the path, which is empty as long as nothing has been loaded.
    QVERIFY(NewLog().contains("MovieReader () not valid for read."));
    QVERIFY(!reader.Seek(1.0));
    QVERIFY(!reader.Seek(0, 0, MovieReader::SeekByBytes));

    // Loading again without closing first is allowed. Sound only followed by video only shows that
    // no stream index of the previous file is left behind.
    QVERIFY(reader.LoadMovie(Path("sound-only.m4a"), false));
    QCOMPARE(reader.VideoStreamIndex(), -1);
    QVERIFY(reader.LoadMovie(Path("video-only.mp4"), false));
    QCOMPARE(reader.Path(), Path("video-only.mp4"));
    QCOMPARE(reader.VideoStreamIndex(), 0);
    QCOMPARE(reader.AudioStreamIndex(), -1);

    // A failed load leaves the reader empty, not holding the previous file.
    QVERIFY(!reader.LoadMovie(Path("missing.mp4"), false));
    // This differs from MovieInfo, which keeps its old values after a failed load: here the format
    // context and the streams are gone, so pointers taken from the reader before the load must not
    // be used any more.
    QVERIFY(!reader.IsValid());
    QVERIFY(!reader.FormatContext());
    QVERIFY(!reader.VideoStream());

    QVERIFY(reader.LoadMovie(Path("both.ts"), false));
    // After Deinit the reader behaves like a new one: no streams, and reads fail instead of
    // touching the closed file.
    reader.Deinit();
    QVERIFY(!reader.IsValid());
    QCOMPARE(reader.AudioStreamIndex(), -1);
    QVERIFY(!reader.AudioStream());
    QVERIFY(!reader.ReadFrame(*packet));
}

void TestMovieReader::truncatedMovieStopsAtTheCut()
{
    MovieReader whole(Path("indexfirst.mp4"), false);
    QVERIFY(whole.IsValid());
    Deliver(whole.VideoStream());
    Deliver(whole.AudioStream());
    // Packet counts of the uncut file, the measure for what is missing from the cut one.
    const QMap<int, int> all = ReadAll(whole);

    QFile file(Path("indexfirst.mp4"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QFile cut(Path("indexfirst-cut.mp4"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    // Closed before the reader opens the file, or the last bytes might still be in the write
    // buffer.
    cut.close();

    // The index promises more samples than the file holds: reading stops where the data end.
    MovieReader reader(Path("indexfirst-cut.mp4"), false);
    QVERIFY(reader.IsValid());
    Deliver(reader.VideoStream());
    Deliver(reader.AudioStream());
    const QMap<int, int> some = ReadAll(reader);
    QVERIFY(reader.IsEndOfFile());
    // The movie has two streams, at index 0 and 1. A stream without packets counts as 0, so the
    // sums hold even if the cut file delivers just one of them.
    const int total = all.value(0) + all.value(1);
    const int read = some.value(0) + some.value(1);
    QVERIFY2(read > 0 && read < total, qPrintable(QString("%1 of %2").arg(read).arg(total)));
    QVERIFY(reader.Seek(0.5));
    PacketPtr packet = Varnesk::MakePacket();
    QVERIFY(reader.ReadFrame(*packet));
    // A seek by seconds leaves the end flag set, as endOfFileAndSeeks shows; it is the successful
    // read that clears it. Playback can thus go on after running into the cut.
    QVERIFY(!reader.IsEndOfFile());
}

void TestMovieReader::sensorDataOwnedByTheReader()
{
    VarneskTest::CameraMp4Fixture::Options options;
    options.previewCount = 2;
    QString error;
    const QString path = Path("camera-sensor.mp4");
    QVERIFY2(VarneskTest::CameraMp4Fixture::Write(path, options, nullptr, &error), qPrintable(error));

    MovieReader reader(path, true);
    QVERIFY(reader.IsValid());
    // The reader owns this object. Do not keep the pointer across LoadMovie or Deinit, since both
    // delete it.
    QVERIFY(reader.ActionData());
    QCOMPARE(reader.ActionData()->GetLastTimeStamp(), 2000u);
    // Closing the movie deletes its sensor data; loading without asking makes none.
    QVERIFY(reader.LoadMovie(path, false));
    QVERIFY(!reader.ActionData());
    QVERIFY(reader.LoadMovie(path, true));
    QVERIFY(reader.ActionData());
    reader.Deinit();
    QVERIFY(!reader.ActionData());
}

void TestMovieReader::headerOpenTellsWhatTheProbeTells_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pictureFormat"); // what the stream decodes to
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"};
    const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast"};
    // The name serves as row name and file name, and its ending picks the container. Empty
    // arguments mean that the camera fixture writes the file instead of MakeMovie.
    struct Case
    {
        const char* name;
        QStringList arguments;
        int format;
    };
    const QList<Case> cases = {
        {"camera.MP4", {}, AV_PIX_FMT_YUV420P},
        {"high-420.mp4", picture + sound + h264 + QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac"}, AV_PIX_FMT_YUV420P},
        {"full-range.mp4", picture + h264 + QStringList{"-pix_fmt", "yuvj420p"}, AV_PIX_FMT_YUVJ420P},
        // Read from their pictures: the player refuses them as before.
        {"high-444.mp4", picture + h264 + QStringList{"-pix_fmt", "yuv444p"}, AV_PIX_FMT_YUV444P},
        {"high-10-bit.mp4", picture + h264 + QStringList{"-pix_fmt", "yuv420p10le"}, AV_PIX_FMT_YUV420P10LE},
        {"mpeg4.mp4", picture + sound + QStringList{"-c:v", "mpeg4", "-c:a", "aac"}, AV_PIX_FMT_YUV420P},
        {"h264.ts", picture + sound + h264 + QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac"}, AV_PIX_FMT_YUV420P},
    };
    // The rows are added before the files are made, so a file that cannot be made ends this
    // function with its row already in the table.
    for (const Case& c : cases)
        QTest::newRow(c.name) << QString(c.name) << c.format;
    for (const Case& c : cases) {
        // A file that is already in the directory is used as it is.
        if (QFileInfo::exists(Path(c.name)))
            continue;
        if (c.arguments.isEmpty()) {
            QString error;
            QVERIFY2(VarneskTest::CameraMp4Fixture::Write(Path(c.name), {}, nullptr, &error), qPrintable(error));
        } else {
            QVERIFY(VarneskTest::MakeMovie(Path(c.name), c.arguments));
        }
    }
}

// A story takes its camera files as their headers describe them, without decoding their first
// packets: the player learns the same as from a full probe (picture size and format, sound,
// the movie's start and length), and a file whose header does not tell enough is probed.
void TestMovieReader::headerOpenTellsWhatTheProbeTells()
{
    QFETCH(QString, file);
    QFETCH(int, pictureFormat);
    // The same file is opened both ways. The full probe is the reference, and the header open has
    // to match it whether it trusted the header or fell back to probing.
    MovieReader probed(Path(file), false, MovieReader::Probe::Full);
    MovieReader header(Path(file), false, MovieReader::Probe::HeaderWhenComplete);
    QVERIFY(probed.IsValid() && header.IsValid());
    QVERIFY(header.VideoStream());
    // The decoders accept 4:2:0 in either range; the probe tells the range, the header path
    // the layout (the pictures tell the range).
    const int headerFormat = header.VideoStream()->codecpar->format;
    // Only the full-range row allows two answers. In the other rows the format must match exactly,
    // including 4:4:4 and 10 bit, which the header open must not pass off as plain 4:2:0.
    if (pictureFormat == AV_PIX_FMT_YUVJ420P)
        QVERIFY(headerFormat == AV_PIX_FMT_YUVJ420P || headerFormat == AV_PIX_FMT_YUV420P);
    else
        QCOMPARE(headerFormat, pictureFormat);
    QCOMPARE(probed.VideoStream()->codecpar->format, pictureFormat);
    QCOMPARE(header.Width(), probed.Width());
    QCOMPARE(header.Height(), probed.Height());
    QCOMPARE(header.Duration(), probed.Duration());
    // Seeks count from this start time, so a different value would shift every position in the
    // movie.
    QCOMPARE(header.FormatContext()->start_time, probed.FormatContext()->start_time);
    // Compares the values and not the fields: 25/1 and 50/2 are equal here.
    QCOMPARE(av_cmp_q(header.VideoFramerate(), probed.VideoFramerate()), 0);
    QCOMPARE(header.AudioStreamIndex(), probed.AudioStreamIndex());
    QCOMPARE(header.AudioSampleRate(), probed.AudioSampleRate());
    QCOMPARE(header.AudioChannels(), probed.AudioChannels());
    // Packet times are counted in this unit, so the same number would mean another moment if the
    // two opens disagreed.
    QCOMPARE(av_cmp_q(header.VideoStream()->time_base, probed.VideoStream()->time_base), 0);
}

// A sample entry whose picture size is not the one the stream's parameter set gives: the
// decoder puts out the parameter set's pictures, so the header open does not take the entry's
// size, it probes, and the player is told the size of the pictures it gets.
void TestMovieReader::sampleEntrySizeTheParametersContradictIsProbed()
{
    const QString made = Path("entry-size.mp4");
    QVERIFY(VarneskTest::MakeMovie(made, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v",
                                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    QFile file(made);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The visual sample entry in the sample descriptions ("avc1" is a brand of the file type
    // box too): its box header, 24 bytes of fields, then width and height.
    const int entry = bytes.indexOf("avc1", bytes.indexOf("stsd")) - 4;
    // The search finds the type, which comes 4 bytes after the start of the box, hence the 4 taken
    // off. If it finds nothing, -1 becomes -5 and the test stops here.
    QVERIFY(entry > 0);
    // The width comes after 8 bytes of header and 24 bytes of fields, at offset 32, and the height
    // 2 bytes later. Finding 160 there proves the offset before anything is overwritten.
    QCOMPARE(qFromBigEndian<quint16>(bytes.constData() + entry + 32), quint16(160));
    // MP4 numbers are big-endian. The new size of 320x240 replaces the old one in place, so the
    // file keeps its length and the sample positions in the index stay right. The parameter set
    // still says 160x120.
    qToBigEndian<quint16>(320, bytes.data() + entry + 32);
    qToBigEndian<quint16>(240, bytes.data() + entry + 34);
    QFile patched(Path("entry-size-contradicted.mp4"));
    QVERIFY(patched.open(QIODevice::WriteOnly));
    QCOMPARE(patched.write(bytes), qint64(bytes.size()));
    patched.close();

    MovieReader probed(patched.fileName(), false, MovieReader::Probe::Full);
    MovieReader header(patched.fileName(), false, MovieReader::Probe::HeaderWhenComplete);
    QVERIFY(probed.IsValid() && header.IsValid());
    QCOMPARE(probed.Width(), 160);
    QCOMPARE(probed.Height(), 120);
    // 320x240 here would mean that the header open had believed the sample entry.
    QCOMPARE(header.Width(), 160);
    QCOMPARE(header.Height(), 120);
}

QTEST_GUILESS_MAIN(TestMovieReader)
#include "tst_moviereader.moc"
