/*
 * Exercises the transcoder end to end: movies are generated with ffmpeg, pushed through
 * TranscodeHighlight, CutHighlight and ConcatHighlights, and the results are measured by probing,
 * counting and decoding them. Sources are made on first use in one temporary folder and shared
 * between tests by name. Settings travel in a HlTranscodeAnalysisData record, which may carry an
 * ExportControl; that control stops the work and passes progress to a recorder object. Progress
 * arrives through the event loop of the test's thread, so a test must let events run before it
 * reads the recorder. Where a transcoding must be stopped or must share the machine with others,
 * it runs on a separate thread and reports back through atomics.
 */
#include "CameraMp4Fixture.h"
#include "FFmpegUtils.h"
#include "HlTranscodeAnalysisData.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "ReadOnlyFolder.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "TmpfsVolume.h"
#include "ExportControl.h"
#include "ExportSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <unistd.h>

using Varnesk::HlTranscodeAnalysisData;
using Varnesk::ExportControl;
namespace VideoUtils = Varnesk::VideoUtils;
using VarneskTest::CodecNames;
using VarneskTest::CountFrames;
using VarneskTest::DecodeErrors;
using VarneskTest::ProbeMovie;
using VarneskTest::ProbedDuration;
using VarneskTest::Psnr;
using VarneskTest::ReferenceFrames;
using VarneskTest::StreamOfType;

namespace {

// A record for one range of a source, with the current and the original bounds alike. The weight
// sets how much progress the clip reports: 100 units for each 1.0, and nothing for the default 0.
// No outputPath is set, so a clip meant for ConcatHighlights must be given one afterwards.
HlTranscodeAnalysisData Clip(const QString& source, double start, double end, double weight = 0.0)
{
    HlTranscodeAnalysisData clip;
    clip.sourcePath = source;
    clip.start = clip.startOriginal = start;
    clip.end = clip.endOriginal = end;
    clip.progressWeight = weight;
    return clip;
}

// The presentation times of the file's pictures, in seconds.
QVector<double> PictureTimes(const QString& path)
{
    QByteArray output;
    // The exit status is not looked at; if ffprobe prints nothing the list comes back empty, so a
    // caller should check the size before it trusts the times.
    VarneskTest::RunProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                        "-of", "csv=p=0", path},
                            &output);
    QVector<double> times;
    for (const QByteArray& line : output.split('\n')) {
        // The output ends with a newline, so the split leaves an empty last piece; converted, it
        // would add a false picture at 0 s.
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble();
    }
    return times;
}

// Mean volume of the file's sound in dB, as ffmpeg's volumedetect measures it.
double MeanVolume(const QString& path)
{
    const QString text = VarneskTest::SoundFilterLog(path, "volumedetect");
    // The character class also admits the letters of "inf", since digital silence can be reported
    // as an infinite level.
    const QRegularExpressionMatch match = QRegularExpression("mean_volume: (-?[0-9.inf]+) dB").match(text);
    // Without a measured value the result is far below any level the tests use, so it fails a
    // check for audible sound but meets a check for silence. A test for silence must therefore
    // establish separately that there is a sound track.
    return match.hasMatch() ? match.captured(1).toDouble() : -1000;
}

// The receiver of the transcoders' progress, on the test's thread.
class ProgressRecorder : public QObject
{
    Q_OBJECT
public:
    // No lock guards the list, so it may be touched only on the thread that owns the recorder. The
    // entries are increments, not running totals.
    QList<int> steps;
    int Sum() const
    {
        int sum = 0;
        for (int step : steps)
            sum += step;
        return sum;
    }
public slots:
    // Handed to ExportControl as a pointer to member, so its signature has to stay one that the
    // control's constructor accepts.
    void IncrementJoinProgress(int step) { steps << step; }
};

// Takes records by value through queued invocations by their registered name.
class RecordReceiver : public QObject
{
    Q_OBJECT
public:
    QList<HlTranscodeAnalysisData> records;
public slots:
    // Found at run time by its name and the spelling of its parameter type, so renaming either
    // breaks the call without a compile error.
    void Take(HlTranscodeAnalysisData record) { records << record; }
};

// The clip as one export hands it to its jobs: with that export's control.
HlTranscodeAnalysisData WithControl(HlTranscodeAnalysisData clip, const Varnesk::ExportControlPtr& control)
{
    // The record is a copy, so the caller's clip keeps its own control. The control itself is
    // shared: several clips given the same pointer are all stopped by one Stop().
    clip.control = control;
    return clip;
}

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot ending in _data
// first to fill the rows of its namesake. Each test asks Source() for the movies it needs, so a
// test can also be run alone.
class TranscoderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formats_data();
    void formats();
    void cutsExactlyAtBothEnds();
    void twoSoundTracksKeepTheUsedOne();
    void soundBeforePictureFails();
    void cameraPreviewTrackIsLeftOut();
    void storyClipsShareOneEncoding();
    void cyrillicFoldersThroughCutHighlight();
    void stopBeforeWorkFailsTheStep();
    void stopMidwayEndsAtTheNextPacket();
    void progressAddsUpToTheWeight();
    void badInput_data();
    void badInput();
    void sourceShorterThanClip_data();
    void sourceShorterThanClip();
    void failedWriteFails();
    void fourTranscodingsAtOnce();
    void fourTranscodingsStoppedFromTheMainThread();
    void twoExportsStopOnlyTheirOwn_data();
    void twoExportsStopOnlyTheirOwn();
    void recordTravelsByName();
    void streamHelpers();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Source(const QString& name, const QStringList& ffmpegArguments);

    // One folder for sources and outputs alike, removed with its contents when the object is
    // destroyed. File names are shared by all tests, so a new output must not take the name of a
    // source that another test relies on.
    QTemporaryDir m_dir;
};

// Makes the movie on the first request and hands out the same file afterwards. The name alone
// decides: a second call with other arguments still gets the first movie, so different content
// needs a different name. An empty string means that ffmpeg could not make it.
QString TranscoderTest::Source(const QString& name, const QStringList& ffmpegArguments)
{
    const QString path = Path(name);
    if (!QFile::exists(path) && !VarneskTest::MakeMovie(path, ffmpegArguments))
        return {};
    return path;
}

// Runs before the other slots and their data functions; if a check fails here, QtTest runs none of
// the tests.
void TranscoderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VideoUtils::Initialize();
}

namespace {

// The rate is text so that a fraction such as 30000/1001 reaches ffmpeg exactly. The codec is left
// to the extra arguments.
QStringList Picture(const QString& size, const QString& rate, double seconds, const QStringList& extra = {})
{
    return QStringList{"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate).arg(seconds)}
           + extra;
}

// A test picture with a 440 Hz tone, so that a track which should be silent can be told from one
// that kept the source's sound. Key frames are at most 30 pictures apart, which is one second at
// 30 pictures a second. The codec arguments come last, so they can also carry further output
// options such as a pixel format.
QStringList PictureAndSound(const QString& size, const QString& rate, double seconds, int soundRate = 48000,
                            const QString& layout = "stereo", const QStringList& codec = {"-c:a", "aac"})
{
    return QStringList{"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate).arg(seconds),
                       "-f", "lavfi", "-i",
                       QString("sine=frequency=440:sample_rate=%1:duration=%2").arg(soundRate).arg(seconds)}
           + QStringList{"-af", QString("aformat=channel_layouts=%1").arg(layout), "-c:v", "libx264", "-g", "30"}
           + codec;
}

} // namespace

void TranscoderTest::formats_data()
{
    // The columns are fetched by name, but the rows fill them by position, so a new column must be
    // added at the same place in each row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ffmpeg");
    QTest::addColumn<bool>("cutOnly");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<double>("length");
    QTest::addColumn<QString>("size");     // expected WxH
    QTest::addColumn<QString>("rate");     // expected avg_frame_rate
    QTest::addColumn<int>("frames");
    QTest::addColumn<QStringList>("codecs");
    QTest::addColumn<int>("soundRate");
    QTest::addColumn<int>("soundChannels");
    QTest::addColumn<bool>("scaled");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A cut ignores the target size and rate: 640x360 at 25 is asked for and the source's own
    // values are expected. Pictures start every 1001/30000 s, so number 29 starts at 0.968 s and
    // number 30 at 1.001 s, past the end; that leaves 30. The source runs on to 1.2 s, so the end
    // comes from the clip.
    QTest::newRow("1080p 30000/1001 cut keeps size and rate")
        << "hd2997.mp4" << PictureAndSound("1920x1080", "30000/1001", 1.2) << true << 640 << 360 << 25.0 << 1.0
        << "1920x1080" << "30000/1001" << 30 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    QTest::newRow("720p source becomes a 1080p story clip")
        << "hd720.mp4" << PictureAndSound("1280x720", "30", 1.0) << false << 1920 << 1080 << 30.0 << 1.0
        << "1920x1080" << "30/1" << 30 << QStringList{"h264", "aac"} << 48000 << 2 << true;
    // 2 s at 30 pictures a second make 60, taken from the 120 of the source.
    QTest::newRow("60 to 30 drops every second picture")
        << "p60.mp4" << PictureAndSound("160x90", "60", 2.0) << false << 160 << 90 << 30.0 << 2.0 << "160x90"
        << "30/1" << 60 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    // The 30 source pictures have to fill 60 places. The start of this row's name also switches on
    // the comparison of picture pairs in formats().
    QTest::newRow("15 to 30 writes each picture twice")
        << "p15.mp4" << PictureAndSound("160x90", "15", 2.0) << false << 160 << 90 << 30.0 << 2.0 << "160x90"
        << "30/1" << 60 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    QTest::newRow("10 s at 30 fps has 300 pictures")
        << "p30long.mp4" << PictureAndSound("160x90", "30", 10.5) << true << 0 << 0 << 0.0 << 10.0 << "160x90"
        << "30/1" << 300 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    // The target arrives as a double, 29.97002997, and must still be written as the fraction
    // 30000/1001 and not as a nearby approximation.
    QTest::newRow("story target 30000/1001 stays exact")
        << "p30.mp4" << PictureAndSound("160x90", "30", 2.0) << false << 160 << 90 << 30000.0 / 1001 << 1.0
        << "160x90" << "30000/1001" << 30 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    // None of these is a usable rate, so the source's 25 applies and one second has 25 pictures.
    // NaN needs its own row because it compares false with every number, and a plain "less than or
    // equal to zero" test would let it through.
    for (const double target : {nan, 0.0, -5.0}) {
        QTest::addRow("story target %g takes the source's rate", target)
            << "p25.mp4" << PictureAndSound("160x90", "25", 2.0) << false << 160 << 90 << target << 1.0 << "160x90"
            << "25/1" << 25 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    }
    // 1.5 s at 30 pictures a second are 45. Both the sample rate and the channel count have to
    // change, although a plain cut leaves the picture's size and rate alone.
    QTest::newRow("44100 Hz mono becomes 48000 Hz stereo")
        << "mono44.mp4" << PictureAndSound("160x90", "30", 2.0, 44100, "mono") << true << 0 << 0 << 0.0 << 1.5
        << "160x90" << "30/1" << 45 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    // A sound rate of 0 tells formats() to skip the checks of the sound track.
    QTest::newRow("cut without sound stays picture-only")
        << "silent.mp4" << Picture("160x90", "30", 2.0, {"-c:v", "libx264"}) << true << 0 << 0 << 0.0 << 1.0
        << "160x90" << "30/1" << 30 << QStringList{"h264"} << 0 << 0 << false;
    // The same silent source as in the row before, so the added AAC track comes from the story
    // mode alone.
    QTest::newRow("story clip without sound gets a silent track")
        << "silent.mp4" << Picture("160x90", "30", 2.0, {"-c:v", "libx264"}) << false << 160 << 90 << 30.0 << 1.0
        << "160x90" << "30/1" << 30 << QStringList{"h264", "aac"} << 48000 << 2 << false;
    // The source does have sound, but not AAC, and it is treated as if it had none: a cut leaves
    // it out.
    QTest::newRow("cut with MP3 sound stays picture-only")
        << "mp3.mp4" << PictureAndSound("160x90", "30", 2.0, 44100, "stereo", {"-c:a", "libmp3lame"}) << true << 0
        << 0 << 0.0 << 1.0 << "160x90" << "30/1" << 30 << QStringList{"h264"} << 0 << 0 << false;
    // The tone in the MP3 track must not come through either; formats() measures the level of the
    // new track to prove that it is silent.
    QTest::newRow("story clip with MP3 sound gets a silent track")
        << "mp3.mp4" << PictureAndSound("160x90", "30", 2.0, 44100, "stereo", {"-c:a", "libmp3lame"}) << false
        << 160 << 90 << 30.0 << 1.0 << "160x90" << "30/1" << 30 << QStringList{"h264", "aac"} << 48000 << 2 << false;
}

void TranscoderTest::formats()
{
    QFETCH(QString, name);
    QFETCH(QStringList, ffmpeg);
    QFETCH(bool, cutOnly);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(double, length);
    QFETCH(QString, size);
    QFETCH(QString, rate);
    QFETCH(int, frames);
    QFETCH(QStringList, codecs);
    QFETCH(int, soundRate);
    QFETCH(int, soundChannels);
    QFETCH(bool, scaled);

    const QString source = Source(name, ffmpeg);
    QVERIFY(!source.isEmpty());
    // A row name may hold a slash, as in 30000/1001, which would otherwise point into a folder
    // that does not exist.
    const QString output = Path(QString("formats-%1.mp4").arg(QTest::currentDataTag()).replace('/', '_'));
    // Has to exist before the transcoding starts, since the check for the scale filter reads the
    // lines logged during it.
    LogCapture log;
    QVERIFY(VideoUtils::TranscodeHighlight(source, output, width, height, fps, Clip(source, 0.0, length), cutOnly));
    // Compared both ways: a source that already has the target size must pass without a scaling
    // step, which the size of the output alone would not show.
    QCOMPARE(log.Contains("InitVideoFilters: scale"), scaled);

    const QJsonObject probe = ProbeMovie(output);
    // The lists are compared in order, so the picture must be the first stream and the sound the
    // second, with nothing after them.
    QCOMPARE(CodecNames(probe), codecs);
    const QJsonObject video = StreamOfType(probe, "video");
    QCOMPARE(QString("%1x%2").arg(video.value("width").toInt()).arg(video.value("height").toInt()), size);
    QCOMPARE(video.value("avg_frame_rate").toString(), rate);
    QCOMPARE(CountFrames(output), frames);
    const QStringList rateParts = rate.split('/');
    // The length of one picture is the rate turned over: "30000/1001" gives 1001 / 30000 = 0.0334
    // s.
    const double frame = rateParts[1].toDouble() / rateParts[0].toDouble();
    // The length can only be a whole number of pictures, so one picture of difference is allowed.
    // Thirty pictures at 30000/1001 last 1.001 s for a clip of 1.0 s. The tiny extra absorbs
    // rounding in the printed values.
    QVERIFY2(std::abs(ProbedDuration(video) - length) <= frame + 1e-6, qPrintable(QString::number(ProbedDuration(video))));
    if (soundRate > 0) {
        const QJsonObject sound = StreamOfType(probe, "audio");
        QCOMPARE(sound.value("sample_rate").toString().toInt(), soundRate);
        QCOMPARE(sound.value("channels").toInt(), soundChannels);
        // AAC is written in blocks of 1024 samples, so the sound may differ by one block more than
        // the picture: at 48000 Hz and 30 pictures a second, 0.0333 + 0.0213 = 0.0547 s.
        QVERIFY2(std::abs(ProbedDuration(sound) - length) <= frame + 1024.0 / soundRate,
                 qPrintable(QString::number(ProbedDuration(sound))));
    }
    QCOMPARE(DecodeErrors(output), QByteArray());

    // Chosen by the start of the row's name; if the row is renamed, this block no longer runs and
    // nothing fails to show it.
    if (QByteArray(QTest::currentDataTag()).startsWith("15 to 30")) {
        // Each source picture twice in a row: pictures 2k and 2k+1 are the same picture.
        const QByteArray pictures = ReferenceFrames(output);
        // One decoded 8-bit 4:2:0 picture: a full plane of brightness and two colour planes of a
        // quarter each, 14400 + 3600 + 3600 = 21600 bytes.
        const int bytes = 160 * 90 * 3 / 2;
        QCOMPARE(pictures.size(), frames * bytes);
        for (int k = 0; k + 1 < frames; k += 2) {
            // Encoding loses detail, so two copies of one picture are close but not equal byte for
            // byte; 35 dB is taken as the same picture.
            QVERIFY2(Psnr(pictures.mid(k * bytes, bytes), pictures.mid((k + 1) * bytes, bytes)) >= 35,
                     qPrintable(QString("pair %1").arg(k)));
            // The next pair must show another picture, or a frozen output would pass the check
            // above. The last pair, k = 58 of 60, has no successor and is excused.
            QVERIFY(Psnr(pictures.mid(k * bytes, bytes), pictures.mid((k + 2) * bytes, bytes)) < 35
                    || k + 2 >= frames);
        }
    }
    if (QByteArray(QTest::currentDataTag()).startsWith("story clip without sound")
        || QByteArray(QTest::currentDataTag()).startsWith("story clip with MP3"))
        QVERIFY(MeanVolume(output) < -80);
}

void TranscoderTest::cutsExactlyAtBothEnds()
{
    // Key frames once a second: the cut starts from the key frame at 12 s.
    const QString source = Source("exact30.mp4", PictureAndSound("160x90", "30", 14.0));
    // The start at 12.5 s lies between two key frames, so the pictures from 12 s on have to be
    // decoded but must not be written.
    QVERIFY(!source.isEmpty());
    const QString output = Path("exact-cut.mp4");
    QVERIFY(VideoUtils::TranscodeHighlight(source, output, 0, 0, 0.0, Clip(source, 12.5, 13.5), true));

    const int bytes = 160 * 90 * 3 / 2;
    const QByteArray reference = ReferenceFrames(source);
    const QByteArray cut = ReferenceFrames(output);
    QCOMPARE(cut.size(), 30 * bytes);
    // The cut starts at 12.5 s, and 12.5 * 30 = 375 is the number of its first picture in the
    // source.
    const double first = Psnr(cut.left(bytes), reference.mid(375 * bytes, bytes));
    QVERIFY2(first >= 35, qPrintable(QString("first picture: %1 dB").arg(first)));
    // Not the picture before or after.
    QVERIFY(Psnr(cut.left(bytes), reference.mid(374 * bytes, bytes)) < first);
    // The test picture changes only a little from one picture to the next, so the 35 dB limit
    // alone might accept a neighbour; the right one has to match best.
    QVERIFY(Psnr(cut.left(bytes), reference.mid(376 * bytes, bytes)) < first);
    // The end is exclusive: 13.5 * 30 = 405, so the last picture is 404, which is 375 + 29.
    const double last = Psnr(cut.mid(29 * bytes, bytes), reference.mid(404 * bytes, bytes));
    QVERIFY2(last >= 35, qPrintable(QString("last picture: %1 dB").arg(last)));

    const QVector<double> times = PictureTimes(output);
    // Compared before the loop, which would otherwise pass on an empty list. The times must count
    // from 0 in the output, not from 12.5 s.
    QCOMPARE(times.size(), 30);
    for (int i = 0; i < times.size(); ++i)
        QVERIFY2(std::abs(times[i] - i / 30.0) < 0.001, qPrintable(QString("picture %1 at %2").arg(i).arg(times[i])));
    QCOMPARE(DecodeErrors(output), QByteArray());
}

void TranscoderTest::twoSoundTracksKeepTheUsedOne()
{
    // The first track is silent, the second a tone: the used track is the last AAC one.
    const QString source = Source("twoaac.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-f", "lavfi", "-i",
                                   "anullsrc=channel_layout=stereo:sample_rate=48000", "-f", "lavfi", "-i",
                                   "sine=frequency=1000:sample_rate=44100:duration=2", "-map", "0:v", "-map", "1:a",
                                   "-map", "2:a", "-t", "2", "-c:v", "libx264", "-c:a", "aac"});
    // Both sound tracks are mapped by hand, because ffmpeg would otherwise pick just one. The
    // generated silence has no end of its own, which is why the source is limited to 2 s.
    QVERIFY(!source.isEmpty());
    const QString output = Path("twoaac-cut.mp4");
    QVERIFY(VideoUtils::TranscodeHighlight(source, output, 0, 0, 0.0, Clip(source, 0.5, 1.5), true));
    // Exactly one sound track may come out, though the source has two.
    QCOMPARE(CodecNames(ProbeMovie(output)), (QStringList{"h264", "aac"}));
    QCOMPARE(DecodeErrors(output), QByteArray());
    // Far above silence, so the level shows which track was taken: the first one could not reach
    // it.
    QVERIFY2(MeanVolume(output) > -40, qPrintable(QString::number(MeanVolume(output))));
}

void TranscoderTest::soundBeforePictureFails()
{
    const QString source = Source("soundfirst.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=1", "-f", "lavfi", "-i",
                                   "sine=duration=1", "-map", "1:a", "-map", "0:v", "-c:v", "libx264", "-c:a", "aac"});
    // The order of the mappings makes the sound stream 0 and the picture stream 1. Both codecs are
    // ones the transcoder takes elsewhere, so the refusal comes from their order.
    QVERIFY(!source.isEmpty());
    LogCapture log;
    QVERIFY(!VideoUtils::TranscodeHighlight(source, Path("soundfirst-cut.mp4"), 0, 0, 0, Clip(source, 0, 1), true));
    QVERIFY(log.Contains("Transcoder::ProcessOutput: invalid input video stream"));
    QVERIFY(log.Contains("ProcessOutput failed"));
}

void TranscoderTest::cameraPreviewTrackIsLeftOut()
{
    const QString source = Path("camera.mp4");
    VarneskTest::CameraMp4Fixture::Options options;
    QString error;
    QVERIFY2(VarneskTest::CameraMp4Fixture::Write(source, options, nullptr, &error), qPrintable(error));
    // Confirms that the fixture really has a track beyond picture and sound; with two streams the
    // codec check below would prove nothing.
    QVERIFY(ProbeMovie(source).value("streams").toArray().size() >= 3);
    const QString output = Path("camera-cut.mp4");
    QVERIFY(VideoUtils::TranscodeHighlight(source, output, 0, 0, 0, Clip(source, 0.5, 1.5), true));
    QCOMPARE(CodecNames(ProbeMovie(output)), (QStringList{"h264", "aac"}));
    QCOMPARE(DecodeErrors(output), QByteArray());
}

void TranscoderTest::storyClipsShareOneEncoding()
{
    // Sources of other pixel formats, depths and ranges at one target: every story clip is
    // encoded like that of a plain 8-bit 4:2:0 source.
    auto make = [this](const QString& name, const QString& format) {
        // The pixel format rides along as an extra codec argument. Each format has a file name of
        // its own, since Source() would otherwise return the movie of the first one.
        return Source(name, PictureAndSound("320x180", "30", 1.0, 48000, "stereo",
                                            {"-c:a", "aac", "-pix_fmt", format}));
    };
    const QStringList sources = {make("f420.mp4", "yuv420p"), make("f422.mp4", "yuv422p"),
                                 make("f10.mp4", "yuv420p10le"), make("fj420.mp4", "yuvj420p")};
    QStringList descriptions;
    for (const QString& source : sources) {
        QVERIFY(!source.isEmpty());
        const QString output = source + ".story.mp4";
        // The target is twice the size of the sources in each direction and the same for all four,
        // so any difference in the results comes from the source's pixel format.
        QVERIFY(VideoUtils::TranscodeHighlight(source, output, 640, 360, 30.0, Clip(source, 0, 0.8), false));
        const QJsonObject video = StreamOfType(ProbeMovie(output), "video");
        // Pixel format, profile and level are joined into one text, so a single comparison covers
        // them and a failure prints both sets.
        descriptions << QString("%1 %2 %3")
                            .arg(video.value("pix_fmt").toString(), video.value("profile").toString())
                            .arg(video.value("level").toInt());
        QCOMPARE(DecodeErrors(output), QByteArray());
    }
    // The loop below shows only that the clips are alike, so the first one is pinned to the
    // expected format. The space after the name keeps yuv420p10le from matching.
    QVERIFY(descriptions[0].startsWith("yuv420p "));
    for (const QString& description : descriptions)
        QCOMPARE(description, descriptions[0]);
    // A plain cut keeps the source's format.
    const QString cut = Path("f422-cut.mp4");
    // The 4:2:2 source would become 4:2:0 as a story clip, so the kept format shows that the
    // conversion belongs to the story mode.
    QVERIFY(VideoUtils::TranscodeHighlight(sources[1], cut, 0, 0, 0, Clip(sources[1], 0, 0.8), true));
    QCOMPARE(StreamOfType(ProbeMovie(cut), "video").value("pix_fmt").toString(), QString("yuv422p"));
}

void TranscoderTest::cyrillicFoldersThroughCutHighlight()
{
    const QString folder = Path(QString::fromUtf8("Видео"));
    const QString target = Path(QString::fromUtf8("Экспорт"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(target));
    const QString plain = Source("p30.mp4", PictureAndSound("160x90", "30", 2.0));
    const QString source = folder + QString::fromUtf8("/заезд.mp4");
    // QFile::copy does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(source);
    QVERIFY(QFile::copy(plain, source));
    const QString output = target + QString::fromUtf8("/отрезок.mp4");
    LogCapture log;
    // CutHighlight takes the paths as bytes in the file system's encoding. The temporary arrays
    // live until the end of the full expression, so the pointers stay valid throughout the call.
    QVERIFY(VideoUtils::CutHighlight(QFile::encodeName(source).constData(), QFile::encodeName(output).constData(),
                                     Clip(source, 0.5, 1.5)));
    // The names must appear in the log as readable text, which shows that they were decoded again
    // from the bytes. The duration is 1.5 - 0.5 = 1.
    QVERIFY(log.Contains("CutHighlight: video " + source + ", HL " + output + ", dur=1"));
    QVERIFY(log.Contains("CutHighlight succeeded"));
    QVERIFY(QFile::exists(output));
    QCOMPARE(CountFrames(output), 30);
}

void TranscoderTest::stopBeforeWorkFailsTheStep()
{
    const QString source = Source("p30.mp4", PictureAndSound("160x90", "30", 2.0));
    LogCapture log;
    const auto stopped = std::make_shared<ExportControl>();
    // Stopped before the call, so the transcoder meets the request at its first check, whichever
    // that is; two different log lines are therefore accepted below.
    stopped->Stop();
    const QString output = Path("stopped-before.mp4");
    QVERIFY(!VideoUtils::TranscodeHighlight(source, output, 0, 0, 0, WithControl(Clip(source, 0, 1), stopped), true));
    // Stopped, the step fails: its file is of no use (its writes are interrupted) and the
    // caller removes it.
    QVERIFY(log.Contains("ExecuteTranscoding: transcoding canceled") || log.Contains("ProcessInput: stopped while"));

    // A transcoding of another export, or of none, runs to its end.
    const auto other = std::make_shared<ExportControl>();
    // The new control was never stopped, so an earlier stop must not leave a trace that outlives
    // its own export.
    QVERIFY(VideoUtils::TranscodeHighlight(source, Path("unstopped.mp4"), 0, 0, 0, WithControl(Clip(source, 0, 1), other),
                                           true));
    QCOMPARE(CountFrames(Path("unstopped.mp4")), 30);
    // This record has a null control, which means that the work cannot be stopped and reports
    // nothing, not that it fails.
    QVERIFY(VideoUtils::TranscodeHighlight(source, Path("no-control.mp4"), 0, 0, 0, Clip(source, 0, 1), true));
    QCOMPARE(CountFrames(Path("no-control.mp4")), 30);
}

void TranscoderTest::stopMidwayEndsAtTheNextPacket()
{
    // Twenty seconds of a larger picture give the main thread time to see the first progress and
    // stop the work before it is finished.
    const QString source = Source("long360.mp4", PictureAndSound("640x360", "30", 20.0));
    QVERIFY(!source.isEmpty());
    ProgressRecorder recorder;
    const auto control = std::make_shared<ExportControl>(&recorder, &ProgressRecorder::IncrementJoinProgress);
    const QString output = Path("stopped-midway.mp4");
    // -1 while the worker runs, then 1 for success or 0 for failure. The wait below also ends on a
    // result, so a transcoding that fails at once does not use up the whole time limit.
    std::atomic<int> result{-1};
    // The worker uses the locals by reference, so it must be joined before they go out of scope.
    std::thread worker([&] {
        // With a weight of 10 a finished clip would report 10 * 100 = 1000 units, the bound the
        // sum is held against at the end.
        result = VideoUtils::TranscodeHighlight(source, output, 0, 0, 0, WithControl(Clip(source, 0, 20, 10), control),
                                                true)
                     ? 1
                     : 0;
    });
    // Stopped once the first pictures have reported progress.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.steps.isEmpty() || result != -1, VarneskTest::ScaledMs(60000));
    // Called while the worker is busy, so the control has to be usable from both threads at once.
    control->Stop();
    worker.join();
    // The step fails at its next packet; the caller removes what it wrote.
    QCOMPARE(result.load(), 0);
    // Steps posted by the worker may still wait in the queue after the join; they are delivered
    // here so that the sum below is complete.
    QCoreApplication::processEvents();
    // A clip that did not succeed reports only what its pictures reported.
    QVERIFY(recorder.Sum() < 1000);
}

void TranscoderTest::progressAddsUpToTheWeight()
{
    const QString source = Source("p30long.mp4", PictureAndSound("160x90", "30", 10.5));
    ProgressRecorder recorder;
    const auto control = std::make_shared<ExportControl>(&recorder, &ProgressRecorder::IncrementJoinProgress);
    // The clip's 300 pictures share 1000 units, about 3.3 each, so the steps expected below stand
    // for roughly 15 pictures and not for single ones.
    QVERIFY(VideoUtils::TranscodeHighlight(source, Path("progress.mp4"), 0, 0, 0,
                                           WithControl(Clip(source, 0, 10, 10), control), true));
    // Waits with the event loop running, because the steps can arrive after the transcoding has
    // returned.
    QTRY_COMPARE(recorder.Sum(), 1000);
    QVERIFY(recorder.steps.size() >= 15);
    // The last step is left out: it carries whatever remains up to 1000 and may be smaller. Steps
    // of 50 would take 20 to get there, which fits the lower bound of 15 on their number.
    for (int i = 0; i + 1 < recorder.steps.size(); ++i)
        QVERIFY2(recorder.steps[i] >= 50 && recorder.steps[i] <= 60, qPrintable(QString::number(recorder.steps[i])));

    // The same recorder serves the second run, so the steps of the first must be gone before the
    // check for none.
    recorder.steps.clear();
    QVERIFY(VideoUtils::TranscodeHighlight(source, Path("progress0.mp4"), 0, 0, 0,
                                           WithControl(Clip(source, 0, 2, 0), control), true));
    // Without this the check would pass even if steps had been sent, because they would still be
    // in the queue.
    QCoreApplication::processEvents();
    QVERIFY(recorder.steps.isEmpty());
}

void TranscoderTest::badInput_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    // A piece of the log text that has to appear, which ties each bad input to the place that
    // refuses it.
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("outputMade");

    const QString movie = Source("p30.mp4", PictureAndSound("160x90", "30", 2.0));
    const QString out = Path("bad-out.mp4");

    QFile text(Path("text.mp4"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a movie\n");
    // Closing writes out the buffered bytes; the file is read later by the transcoder through its
    // own handle.
    text.close();
    QFile hls(Path("playlist.mp4"));
    QVERIFY(hls.open(QIODevice::WriteOnly));
    // The playlist names a good movie, so a reader that went by the content and followed the entry
    // would succeed. It must be refused although its target is fine.
    hls.write(QString("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n%1\n#EXT-X-ENDLIST\n").arg(movie).toUtf8());
    hls.close();
    QFile concat(Path("concat.mp4"));
    QVERIFY(concat.open(QIODevice::WriteOnly));
    // The same idea for ffmpeg's own list format, again pointing to a movie that can be read.
    concat.write(QString("ffconcat version 1.0\nfile '%1'\n").arg(movie).toUtf8());
    concat.close();
    QFile whole(movie);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile truncated(Path("truncated.mp4"));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    // The first half of the bytes: the file starts as a proper MP4 and then breaks off.
    truncated.write(whole.read(whole.size() / 2));
    truncated.close();
    const QString mpeg4 = Source("mpeg4.mp4", Picture("160x90", "30", 1.0, {"-c:v", "mpeg4"}));
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("missing file") << Path("nothing.mp4") << out << 0.0 << 1.0 << "ProcessInput: could not open file: "
                                  << false;
    QTest::newRow("text named mp4") << text.fileName() << out << 0.0 << 1.0 << "ProcessInput: could not open file: "
                                    << false;
    QTest::newRow("HLS playlist named mp4")
        << hls.fileName() << out << 0.0 << 1.0 << "ProcessInput: could not open file: " << false;
    QTest::newRow("ffconcat playlist named mp4")
        << concat.fileName() << out << 0.0 << 1.0 << "ProcessInput: could not open file: " << false;
    // Just the prefix of the message is given, so the row asks that the input step refuses the
    // file without fixing which complaint it makes.
    QTest::newRow("truncated movie") << truncated.fileName() << out << 0.0 << 1.0 << "ProcessInput: " << false;
    // A readable MP4 whose picture has a codec the transcoder does not take, so the error comes
    // from the output step and not from opening the file.
    QTest::newRow("MPEG-4 Part 2 video only")
        << mpeg4 << out << 0.0 << 1.0 << "Transcoder::ProcessOutput: invalid input video stream" << false;
    // The folder is not created on the way; opening the output has to fail.
    QTest::newRow("missing output folder")
        << movie << Path("no/such/folder/out.mp4") << 0.0 << 1.0 << "ProcessOutput: cannot open file" << false;
    // From here on the movie and the output path are good and just the range is wrong, so the
    // refusal must come before any output file is made.
    QTest::newRow("end before start") << movie << out << 1.0 << 0.5 << "Work: invalid clip range" << false;
    QTest::newRow("end equals start") << movie << out << 1.0 << 1.0 << "Work: invalid clip range" << false;
    // Every ordered comparison with NaN is false, so a check written as "end <= start" would
    // accept it; each bound has a row of its own.
    QTest::newRow("NaN start") << movie << out << nan << 1.0 << "Work: invalid clip range" << false;
    QTest::newRow("NaN end") << movie << out << 0.0 << nan << "Work: invalid clip range" << false;
    QTest::newRow("negative start") << movie << out << -1.0 << 1.0 << "Work: invalid clip range" << false;
}

void TranscoderTest::badInput()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QString, error);
    QFETCH(bool, outputMade);

    // The rows share one output path, so a file left by an earlier row or test would spoil the
    // check that none was made.
    QFile::remove(output);
    LogCapture log;
    QVERIFY(!VideoUtils::TranscodeHighlight(source, output, 0, 0, 0, Clip(source, start, end), true));
    QVERIFY2(log.Contains(error), qPrintable(log.Text()));
    QCOMPARE(QFile::exists(output), outputMade);
}

void TranscoderTest::sourceShorterThanClip_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("cutOnly");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("pictures"); // 0: the step fails

    // Two seconds of picture and sound at 30 pictures a second; the same picture with sound
    // 0.2 s longer (a movie whose length is that of its sound).
    const QString movie = Source("p30.mp4", PictureAndSound("160x90", "30", 2.0));
    const QString longerSound =
        Source("p30-longer-sound.mp4",
               {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=2.2", "-c:v", "libx264", "-g", "30", "-c:a", "aac"});
    // The movie ends at 2.0 s and the clip at 3.0 s: the step has to fail and not deliver a
    // shorter clip.
    QTest::newRow("cut past the source's end") << movie << true << 0.5 << 3.0 << 0;
    QTest::newRow("story clip past the source's end") << movie << false << 1.0 << 2.5 << 0;
    // The clip ends exactly where the source does, which is still inside it: 1.5 s * 30 = 45
    // pictures.
    QTest::newRow("cut to the source's last picture") << movie << true << 0.5 << 2.0 << 45;
    // The picture ends at 2.0 s and the sound at 2.2 s, and the longer of them counts as the
    // source's end. The result has the 60 pictures that exist; the 0.2 s without picture are not
    // filled with six more.
    QTest::newRow("story clip to the end of the longer sound") << longerSound << false << 0.0 << 2.2 << 60;
}

void TranscoderTest::sourceShorterThanClip()
{
    QFETCH(QString, source);
    QFETCH(bool, cutOnly);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, pictures);

    // Some row names contain an apostrophe, which is replaced to keep the file name plain.
    const QString output = Path(QString("short-%1.mp4").arg(QTest::currentDataTag()).replace('\'', '_'));
    LogCapture log;
    // Has no receiver for progress, yet still serves to collect the reason of a failure, which is
    // read at the end.
    const auto control = std::make_shared<ExportControl>();
    const bool made = VideoUtils::TranscodeHighlight(source, output, 160, 90, 30,
                                                     WithControl(Clip(source, start, end), control), cutOnly);
    if (pictures > 0) {
        QVERIFY2(made, qPrintable(log.Text()));
        QCOMPARE(CountFrames(output), pictures);
        QCOMPARE(DecodeErrors(output), QByteArray());
        return;
    }
    QVERIFY(!made);
    // The Error names the file, where it ends and where the clip ends.
    const QRegularExpression error(
        QString("\\[ERROR\\].*%1 ends at 2\\.0[0-9]{2} s, before the end of the clip at %2 s")
            .arg(QRegularExpression::escape(source), QString::number(end, 'f', 3).replace('.', "\\.")));
    // The end of the source is matched as 2.0 with any two further digits, because the sound track
    // can run slightly past 2 s. The path and the clip's end are escaped, since their dots would
    // otherwise match any character.
    QVERIFY2(error.match(log.Text()).hasMatch(), qPrintable(log.Text()));
    // The export is told why, for the user: which movie is too short.
    QCOMPARE(int(control->Failure().kind), int(Varnesk::ExportFailure::Kind::SourceEndsEarly));
    // The path has to be the source's and not the output's, as it is meant to name the movie that
    // is too short.
    QCOMPARE(control->Failure().path, source);
}

void TranscoderTest::failedWriteFails()
{
    const QString source = Source("long360.mp4", PictureAndSound("640x360", "30", 20.0));
    // A read-only folder.
    {
        const QString folder = Path("readonly");
        QVERIFY(QDir().mkpath(folder));
        VarneskTest::ReadOnlyFolder readOnly(folder);
        // Permissions do not bind every user, root for one, so the part runs only where the folder
        // really refuses writes.
        if (readOnly.IsReadOnly()) {
            LogCapture log;
            QVERIFY(!VideoUtils::TranscodeHighlight(source, folder + "/out.mp4", 0, 0, 0, Clip(source, 0, 1), true));
            QVERIFY(log.Contains("ProcessOutput: cannot open file"));
            QVERIFY(!QFile::exists(folder + "/out.mp4"));
        }
    }
    // A disk that fills up part-way: a small tmpfs as root, else a file-size limit on the
    // export tool in a child process.
    if (::geteuid() == 0) {
        // Mounting needs root, hence the check of the effective user. If the mount does not
        // succeed, the test falls through to the child process.
        const QString volume = Path("tmpfs-small");
        QVERIFY(QDir().mkpath(volume));
        // 64 KiB is far less than ten seconds of this picture need, so opening the output works
        // and a later write fails.
        const VarneskTest::TmpfsVolume tmpfs(volume, "64k");
        if (tmpfs.IsMounted()) {
            LogCapture log;
            QVERIFY(!VideoUtils::TranscodeHighlight(source, volume + "/out.mp4", 0, 0, 0, Clip(source, 0, 10), true));
            QVERIFY2(log.Contains("No space left on device"), qPrintable(log.Text()));
            QVERIFY(log.Contains("ExecuteTranscoding failed"));
            // The full disk has been tested in this process, so the variant with the file-size
            // limit is not needed as well.
            return;
        }
    }
    const QString tool = qEnvironmentVariable("VARNESK_TEST_BIN_DIR") + "/kvexport";
    if (!QFile::exists(tool))
        QSKIP("the export tool is not built");
    QByteArray printed;
    // The limit is set in a child because it would otherwise bind the test itself. Going over it
    // normally kills a process with SIGXFSZ; the empty trap ignores the signal, exec keeps that
    // setting, and the write returns an error instead. Bash counts blocks of 1024 bytes, so 256
    // means 256 KiB. The tool's path arrives as $0 and its arguments as $@.
    const int status = VarneskTest::RunProcess(
        "bash", {"-c", "trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\"", tool, "cut", source, Path("limited.mp4"), "0", "10"},
        &printed);
    // An ordinary exit with 1 shows that the tool handled the failed write itself and was not
    // ended by the signal.
    QCOMPARE(status, 1);
    QVERIFY2(printed.contains("Error: ") && printed.contains("cut: failed"), printed.constData());
}

void TranscoderTest::fourTranscodingsAtOnce()
{
    const QString source = Source("p30.mp4", PictureAndSound("160x90", "30", 2.0));
    std::atomic<int> done{0};
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 4; ++i) {
        const QString output = Path(QString("parallel%1.mp4").arg(i));
        // Odd numbers make story clips and even ones cuts, so both modes run side by side on the
        // same source.
        const bool story = i % 2;
        // Paths and numbers are copied into the job because the loop moves on before it runs; the
        // two counters are shared by reference and outlive the jobs through the wait below.
        QThreadPool::globalInstance()->start([=, &done, &succeeded] {
            // The starts are 0, 0.2, 0.4 and 0.6 s, so the four clips differ in length, from 1.5 s
            // down to 0.9 s. Success is counted before completion: once done is 4, succeeded is
            // final.
            if (VideoUtils::TranscodeHighlight(source, output, 320, 180, 25.0, Clip(source, 0.2 * i, 1.5), !story))
                ++succeeded;
            ++done;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), 4, VarneskTest::ScaledMs(120000));
    QCOMPARE(succeeded.load(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString output = Path(QString("parallel%1.mp4").arg(i));
        QVERIFY(CountFrames(output) > 0);
        QCOMPARE(DecodeErrors(output), QByteArray());
    }
}

void TranscoderTest::fourTranscodingsStoppedFromTheMainThread()
{
    const QString source = Source("long360.mp4", PictureAndSound("640x360", "30", 20.0));
    ProgressRecorder recorder;
    const auto control = std::make_shared<ExportControl>(&recorder, &ProgressRecorder::IncrementJoinProgress);
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        const QString output = Path(QString("parallel-stopped%1.mp4").arg(i));
        // Each job holds its own copy of the shared pointer, so the control lives as long as the
        // last job that uses it.
        QThreadPool::globalInstance()->start([=, &done] {
            // The result is not used: what counts is that the job returns. Here odd numbers are
            // cuts and even ones story clips, with starts at 0, 1, 2 and 3 s.
            VideoUtils::TranscodeHighlight(source, output, 640, 360, 30.0, WithControl(Clip(source, i, 20, 1), control),
                                           i % 2);
            ++done;
        });
    }
    // The second condition ends the wait if the jobs finish without having reported anything.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.steps.isEmpty() || done.load() == 4, VarneskTest::ScaledMs(120000));
    // A job that still waits for a free pool thread finds the control already stopped when it
    // starts.
    control->Stop();
    // Each of them ends at its next packet (its file, of no use, is the caller's to remove).
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), 4, VarneskTest::ScaledMs(120000));
}

void TranscoderTest::twoExportsStopOnlyTheirOwn_data()
{
    QTest::addColumn<bool>("stopStory");
    QTest::newRow("story stopped, highlights whole") << true;
    QTest::newRow("highlights stopped, story whole") << false;
}

// A story export (two story clips, then their join) and a highlight export (two cuts) at once,
// each on a thread of its own with its own control: the one stopped ends early, the other
// writes everything whole and reports to its own receiver only.
void TranscoderTest::twoExportsStopOnlyTheirOwn()
{
    QFETCH(bool, stopStory);
    const QString longSource = Source("long360.mp4", PictureAndSound("640x360", "30", 20.0));
    const QString shortSource = Source("p30long.mp4", PictureAndSound("160x90", "30", 10.5));
    // The export to be stopped gets the long source, so that it is still at work when the stop
    // arrives; the other gets the short one and can finish.
    const QString storySource = stopStory ? longSource : shortSource;
    const QString highlightSource = stopStory ? shortSource : longSource;
    const double storyLength = stopStory ? 20 : 10;
    const double highlightLength = stopStory ? 10 : 20;
    const QString tag = stopStory ? "story-stopped" : "highlights-stopped";
    ProgressRecorder storyProgress;
    ProgressRecorder highlightProgress;
    const auto story = std::make_shared<ExportControl>(&storyProgress, &ProgressRecorder::IncrementJoinProgress);
    const auto highlights = std::make_shared<ExportControl>(&highlightProgress, &ProgressRecorder::IncrementJoinProgress);

    std::atomic<int> storyResult{-1};
    std::atomic<int> highlightResult{-1};
    const QString movie = Path(tag + "-story.mp4");
    std::thread storyThread([&] {
        QList<HlTranscodeAnalysisData> clips;
        bool ok = true;
        // A failed clip ends the loop, so after a stop the second clip is not begun.
        for (int i = 0; i < 2 && ok; ++i) {
            // Each clip is half of the length: 0 to 5 s and 5 to 10 s for the short source, 0 to
            // 10 s and 10 to 20 s for the long one.
            HlTranscodeAnalysisData clip =
                WithControl(Clip(storySource, i * storyLength / 2, (i + 1) * storyLength / 2, 1), story);
            // The join receives just the records, so each one must name the file that was written
            // for it.
            clip.outputPath = Path(QString("%1-clip%2.mp4").arg(tag).arg(i));
            ok = VideoUtils::TranscodeHighlight(clip.sourcePath, clip.outputPath, 160, 90, 30.0, clip, false);
            clips << clip;
        }
        // The join starts only when both clips succeeded. It gets the control as a plain pointer,
        // which stays valid because the shared pointer outlives the joined thread.
        ok = ok && VideoUtils::ConcatHighlights(clips, QFile::encodeName(movie).constData(), QString(), false,
                                                story.get(), 10);
        storyResult = ok ? 1 : 0;
    });
    std::thread highlightThread([&] {
        bool ok = true;
        for (int i = 0; i < 2 && ok; ++i) {
            const HlTranscodeAnalysisData clip = WithControl(
                Clip(highlightSource, i * highlightLength / 2, (i + 1) * highlightLength / 2, 1), highlights);
            const QString out = Path(QString("%1-cut%2.mp4").arg(tag).arg(i));
            // No control is passed separately; the cut finds it in the record.
            ok = VideoUtils::CutHighlight(QFile::encodeName(highlightSource).constData(),
                                          QFile::encodeName(out).constData(), clip);
        }
        highlightResult = ok ? 1 : 0;
    });
    // The long one is stopped once it has reported its first progress.
    ProgressRecorder& stoppedProgress = stopStory ? storyProgress : highlightProgress;
    QTRY_VERIFY_WITH_TIMEOUT(!stoppedProgress.steps.isEmpty(), VarneskTest::ScaledMs(120000));
    (stopStory ? story : highlights)->Stop();
    // Both threads write to locals of this function, so they are joined before any result is read.
    storyThread.join();
    highlightThread.join();
    // Brings in the steps still queued for both recorders before their sums are compared.
    QCoreApplication::processEvents();

    QCOMPARE(storyResult.load(), stopStory ? 0 : 1);
    QCOMPARE(highlightResult.load(), stopStory ? 1 : 0);
    if (stopStory) {
        // The clips failed, so the join was not reached and no movie may exist.
        QVERIFY(!QFileInfo::exists(movie));
        // Each cut lasts 10 / 2 = 5 s, which is 150 pictures at the source's 30 a second.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(CountFrames(Path(QString("%1-cut%2.mp4").arg(tag).arg(i))), 150);
        // Each cut reports its whole weight (100 a clip) to the highlights' receiver alone.
        QTRY_COMPARE(highlightProgress.Sum(), 200);
    } else {
        // Two clips of 150 pictures each, joined without a loss or a repeat at the seam.
        QCOMPARE(CountFrames(movie), 300);
        QCOMPARE(DecodeErrors(movie), QByteArray());
        // The two clips give 100 each; the join may add progress of its own, so the sum is bounded
        // from below only.
        QTRY_VERIFY(storyProgress.Sum() >= 200);
    }
    // Both clips finished would make 200, so a smaller sum shows that the stop cut the work short.
    QVERIFY(stoppedProgress.Sum() < 200);
}

void TranscoderTest::recordTravelsByName()
{
    // A queued call by name can copy its arguments only if their type is registered under that
    // very name.
    QVERIFY(QMetaType::type("HlTranscodeAnalysisData") != QMetaType::UnknownType);
    RecordReceiver receiver;
    HlTranscodeAnalysisData record = Clip("/movies/a.mp4", 1.5, 4.0, 3.0);
    record.outputPath = "/out/a.mp4";
    // The rate, the output path and the muted flag are set here because Clip() leaves them alone;
    // if copying dropped them, the comparisons below would show it.
    record.targetFps = 29.97;
    record.muted = true;
    bool invoked = false;
    // Sent from another thread, so the argument has to be stored in an event until the receiver's
    // thread handles it.
    std::thread sender([&] {
        invoked = QMetaObject::invokeMethod(&receiver, "Take", Qt::QueuedConnection,
                                            Q_ARG(HlTranscodeAnalysisData, record));
    });
    // Joined before the flag is read, which is why a plain bool is enough. The sender is gone by
    // the time the record is delivered, and nothing is delivered until events run in the wait
    // below.
    sender.join();
    QVERIFY(invoked);
    QTRY_COMPARE(receiver.records.size(), 1);
    const HlTranscodeAnalysisData& got = receiver.records.first();
    QCOMPARE(got.sourcePath, record.sourcePath);
    QCOMPARE(got.outputPath, record.outputPath);
    QCOMPARE(got.start, 1.5);
    QCOMPARE(got.end, 4.0);
    QCOMPARE(got.targetFps, 29.97);
    QCOMPARE(got.progressWeight, 3.0);
    QVERIFY(got.muted);
}

void TranscoderTest::streamHelpers()
{
    using Varnesk::CompareCodec;
    using Varnesk::GetStream;
    AVFormatContext* ctx = avformat_alloc_context();
    QVERIFY(ctx);
    AVStream* first = avformat_new_stream(ctx, nullptr);
    AVStream* second = avformat_new_stream(ctx, nullptr);
    AVStream* sound = avformat_new_stream(ctx, nullptr);
    first->codecpar->codec_id = second->codecpar->codec_id = AV_CODEC_ID_H264;
    first->codecpar->codec_type = second->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    sound->codecpar->codec_id = AV_CODEC_ID_AAC;
    sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    // Two streams match and the first must be returned. A codec with no stream and a null context
    // both give null, as the next checks show.
    QCOMPARE(GetStream(ctx, AV_CODEC_ID_H264), first);
    QCOMPARE(GetStream(ctx, AV_CODEC_ID_AAC), sound);
    QCOMPARE(GetStream(ctx, AV_CODEC_ID_HEVC), static_cast<AVStream*>(nullptr));
    QCOMPARE(GetStream(nullptr, AV_CODEC_ID_H264), static_cast<AVStream*>(nullptr));

    // Video with no aspect ratio anywhere is copied with 0/1; the rest travels with it.
    first->codecpar->width = 1920;
    first->codecpar->height = 1080;
    // The tag belongs to the container it was read from; the copy must have 0, which lets the
    // muxer of the new file choose its own.
    first->codecpar->codec_tag = MKTAG('a', 'v', 'c', '1');
    first->time_base = AVRational{1, 30000};
    first->avg_frame_rate = AVRational{30000, 1001};
    first->disposition = AV_DISPOSITION_DEFAULT;
    AVFormatContext* out = avformat_alloc_context();
    AVStream* copy = avformat_new_stream(out, nullptr);
    // Each case copies into a fresh stream, so a value left by an earlier copy cannot make a check
    // pass.
    QVERIFY(VideoUtils::CloneStreamProperties(first, copy));
    QCOMPARE(copy->codecpar->width, 1920);
    QCOMPARE(copy->codecpar->codec_tag, 0u);
    QCOMPARE(copy->codecpar->sample_aspect_ratio.num, 0);
    QCOMPARE(copy->codecpar->sample_aspect_ratio.den, 1);
    QCOMPARE(copy->time_base.den, 30000);
    QCOMPARE(copy->avg_frame_rate.num, 30000);
    QCOMPARE(copy->disposition, int(AV_DISPOSITION_DEFAULT));
    // The stream's own ratio when the codec has none; the codec's ratio travels with it.
    first->sample_aspect_ratio = AVRational{4, 3};
    AVStream* ratio = avformat_new_stream(out, nullptr);
    QVERIFY(VideoUtils::CloneStreamProperties(first, ratio));
    QCOMPARE(ratio->sample_aspect_ratio.num, 4);
    // The stream's 4/3 has to reach the codec parameters as well, because those had no ratio of
    // their own.
    QCOMPARE(ratio->codecpar->sample_aspect_ratio.num, 4);
    // The stream still says 4/3 and the codec now says 1/1; the copy must take the codec's value,
    // so its numerator is 1.
    first->codecpar->sample_aspect_ratio = AVRational{1, 1};
    AVStream* codecRatio = avformat_new_stream(out, nullptr);
    QVERIFY(VideoUtils::CloneStreamProperties(first, codecRatio));
    QCOMPARE(codecRatio->codecpar->sample_aspect_ratio.num, 1);
    // A stream of no known kind is not copied.
    AVStream* unknown = avformat_new_stream(ctx, nullptr);
    unknown->codecpar->codec_type = AVMEDIA_TYPE_UNKNOWN;
    QVERIFY(!VideoUtils::CloneStreamProperties(unknown, avformat_new_stream(out, nullptr)));
    // Sound copies as well, so the refusal above is due to the unknown kind and not to the lack of
    // a picture.
    QVERIFY(VideoUtils::CloneStreamProperties(sound, avformat_new_stream(out, nullptr)));

    // Codec contexts: same video alike, different sizes not, subtitles never.
    auto context = [](AVMediaType type, AVCodecID id, int width) {
        // The contexts are never opened: the comparison works on the plain fields, so no codec has
        // to be present.
        AVCodecContext* c = avcodec_alloc_context3(nullptr);
        c->codec_type = type;
        c->codec_id = id;
        c->width = width;
        c->height = width / 2;
        c->sample_rate = 48000;
        return c;
    };
    AVCodecContext* a = context(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 640);
    AVCodecContext* b = context(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 640);
    AVCodecContext* c = context(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 320);
    AVCodecContext* s1 = context(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_MOV_TEXT, 0);
    AVCodecContext* s2 = context(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_MOV_TEXT, 0);
    AVCodecContext* m1 = context(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, 0);
    AVCodecContext* m2 = context(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, 0);
    QVERIFY(CompareCodec(a, b));
    QVERIFY(!CompareCodec(a, c));
    // The two agree in each field set here and are still not alike, since subtitles are refused by
    // their kind.
    QVERIFY(!CompareCodec(s1, s2));
    QVERIFY(CompareCodec(m1, m2));
    // Changes one field of a pair that was just found alike, so the sample rate alone decides.
    m2->sample_rate = 44100;
    QVERIFY(!CompareCodec(m1, m2));
    // The function frees the context and clears the pointer it is given, which here is the loop's
    // copy; the named variables must not be used afterwards.
    for (AVCodecContext* each : {a, b, c, s1, s2, m1, m2})
        avcodec_free_context(&each);
    // Frees the streams along with the context, so none of them is freed by itself.
    avformat_free_context(out);
    avformat_free_context(ctx);
}

// Supplies a main with an event loop but without a display, which the queued progress and records
// need. The moc output is included because classes with Q_OBJECT are defined in a source file here
// and not in a header.
QTEST_GUILESS_MAIN(TranscoderTest)
#include "tst_transcoder.moc"
