#include "ActionData.h"
#include "AudioFilter.h"
#include "CameraMp4Fixture.h"
#include "CommitEvents.h"
#include "HlTranscodeAnalysisData.h"
#include "LeftoverFiles.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "ScratchFolders.h"
#include "SkinRides.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "TmpfsVolume.h"
#include "ExportControl.h"
#include "FileCommit.h"
#include "FuseFolder.h"
#include "VideoFilesManager.h"
#include "ExportSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Varnesk::HlTranscodeAnalysisData;
using Varnesk::ExportControl;
using Varnesk::FileCommit;
namespace VideoUtils = Varnesk::VideoUtils;
using VarneskTest::CodecNames;
using VarneskTest::DecodeErrors;
using VarneskTest::PictureHashes;
using VarneskTest::ProbeMovie;
using VarneskTest::ProbedDuration;
using VarneskTest::RmsLevel;
using VarneskTest::StreamOfType;

namespace {

const int KRate = 48000;

HlTranscodeAnalysisData Piece(const QString& path)
{
    HlTranscodeAnalysisData piece;
    piece.outputPath = path;
    return piece;
}

QList<HlTranscodeAnalysisData> Pieces(const QStringList& paths)
{
    QList<HlTranscodeAnalysisData> pieces;
    for (const QString& path : paths)
        pieces << Piece(path);
    return pieces;
}

class ProgressRecorder : public QObject
{
    Q_OBJECT
public:
    QList<int> steps;
public slots:
    void IncrementJoinProgress(int step) { steps << step; }
};

bool Join(const QStringList& paths, const QString& out, const QString& music = QString(), bool deletePieces = false,
          ProgressRecorder* observer = nullptr, int steps = 0)
{
    const ExportControl control(observer, &ProgressRecorder::IncrementJoinProgress);
    return VideoUtils::ConcatHighlights(Pieces(paths), QFile::encodeName(out).constData(), music, deletePieces,
                                        &control, steps);
}

struct Packet
{
    double pts = 0;
    double duration = 0;
};

// The packets of the file's picture ("v") or sound ("a"), in file order, times in seconds.
QVector<Packet> Packets(const QString& path, const QString& kind)
{
    QByteArray output;
    VarneskTest::RunProcess("ffprobe", {"-v", "error", "-select_streams", kind + ":0", "-show_entries",
                                        "packet=pts_time,duration_time", "-of", "csv=p=0", path},
                            &output);
    QVector<Packet> packets;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2)
            packets << Packet{fields[0].toDouble(), fields[1].toDouble()};
    }
    return packets;
}

// The file's first sound track as 16-bit mono samples at 48000 Hz, laid out by its time
// stamps the way a player follows them (overlaps cut, gaps filled with silence).
QVector<qint16> Samples(const QString& path, const QString& extraFilter = QString())
{
    QByteArray output;
    QString filter = "aresample=async=1:min_hard_comp=0.001:first_pts=0";
    if (!extraFilter.isEmpty())
        filter += "," + extraFilter;
    VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-af", filter, "-ac",
                                       "1", "-ar", QString::number(KRate), "-f", "s16le", "-"},
                            &output, 120000);
    QVector<qint16> samples(output.size() / 2);
    memcpy(samples.data(), output.constData(), size_t(samples.size()) * 2);
    return samples;
}

// The sound as a player that follows no time stamps hears it: the decoded samples one after
// the other from the track's start, 16-bit mono at 48000 Hz.
QVector<qint16> PlainSamples(const QString& path)
{
    QByteArray output;
    VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar",
                                       QString::number(KRate), "-f", "s16le", "-"},
                            &output, 120000);
    QVector<qint16> samples(output.size() / 2);
    memcpy(samples.data(), output.constData(), size_t(samples.size()) * 2);
    return samples;
}

// The file's first sound track as decoded: interleaved 16-bit stereo samples at 48000 Hz.
QVector<qint16> StereoSamples(const QString& path)
{
    QByteArray output;
    VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "2", "-ar",
                                       QString::number(KRate), "-f", "s16le", "-"},
                            &output, 120000);
    QVector<qint16> samples(output.size() / 2);
    memcpy(samples.data(), output.constData(), size_t(samples.size()) * 2);
    return samples;
}

// Where sound louder than `level` starts after at least `quietSeconds` of quiet, in seconds.
QVector<double> Onsets(const QVector<qint16>& samples, int level = 6000, double quietSeconds = 0.2)
{
    QVector<double> onsets;
    int quiet = KRate; // the start counts as after quiet
    for (int i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) > level) {
            if (quiet >= int(quietSeconds * KRate))
                onsets << double(i) / KRate;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Normalised correlation of length samples of b from atB with those of a from atA, searched
// over lags of a up to maxLag samples; the best value.
double BestCorrelation(const QVector<qint16>& a, int atA, const QVector<qint16>& b, int atB, int length, int maxLag)
{
    double best = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const int startA = atA + lag;
        if (startA < 0 || startA + length > a.size() || atB + length > b.size())
            continue;
        double ab = 0, aa = 0, bb = 0;
        for (int i = 0; i < length; ++i) {
            const double x = a[startA + i];
            const double y = b[atB + i];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

struct EnvironmentScope
{
    EnvironmentScope(const char* name, const QByteArray& value)
        : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char* name;
    QByteArray old;
    bool had;
};

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class StoryJoinTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void joinKeepsSoundWithPicture_data();
    void joinKeepsSoundWithPicture();
    void joinReportsProgressAndDeletesPieces();
    void joinFailures_data();
    void joinFailures();
    void clipsThatDifferAreRefused_data();
    void clipsThatDifferAreRefused();
    void failedWriteLeavesNothing();
    void musicRepeatsAndIsCut();
    void mixLevels_data();
    void mixLevels();
    void mixMakesStereoAt48000();
    void mixSoundsAsFfmpegMixesIt();
    void oddFolderNames();
    void mixIsFlushedBeforeItTakesTheMovieName();
    void killedMixLeavesWhatTheNextStartRemoves();
    void twoJoinsWithMusicAtOnce();
    void storyExportPipeline();
    void storyIsOneSteadyMovie();
    void overlaysWithoutSensorDataFail_data();
    void overlaysWithoutSensorDataFail();
    void stoppedTranscodesLeaveOtherExportsAlone();
    void readErrorsFailEveryStep();
    void cleanupTestCase();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Make(const QString& name, const QStringList& ffmpegArguments);
    // A clip as the story export writes it: 160x90 H.264 at 25 pictures a second and AAC
    // stereo at 48000 Hz, a 50 ms beep of 1 kHz at every whole second of the picture.
    QString Clip(const QString& name, double pictureSeconds, double soundSeconds);
    // A movie with a steady tone (or silence at level 0) as its sound.
    QString ToneMovie(const QString& name, double seconds, double level, int rate = KRate, int channels = 2);
    QString Music(const QString& name, const QString& source, double seconds);

    QTemporaryDir m_dir;
    QString m_tmp;
    QScopedPointer<EnvironmentScope> m_tmpScope;
};

QString StoryJoinTest::Make(const QString& name, const QStringList& ffmpegArguments)
{
    const QString path = Path(name);
    if (!QFile::exists(path) && !VarneskTest::MakeMovie(path, ffmpegArguments))
        return {};
    return path;
}

QString StoryJoinTest::Clip(const QString& name, double pictureSeconds, double soundSeconds)
{
    const QString beep = QString("aevalsrc=exprs=if(lt(t\\,%1)*lt(mod(t\\,1)\\,0.05)\\,0.8*sin(2*PI*1000*t)\\,0)"
                                 ":s=48000:d=%2")
                             .arg(pictureSeconds - 0.01)
                             .arg(soundSeconds);
    return Make(name, {"-f", "lavfi", "-i", QString("testsrc2=size=160x90:rate=25:duration=%1").arg(pictureSeconds),
                       "-f", "lavfi", "-i", beep, "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac",
                       "-ac", "2"});
}

QString StoryJoinTest::ToneMovie(const QString& name, double seconds, double level, int rate, int channels)
{
    const QString tone = QString("aevalsrc=exprs=%1*sin(2*PI*1000*t):s=%2:d=%3").arg(level).arg(rate).arg(seconds);
    return Make(name, {"-f", "lavfi", "-i", QString("testsrc2=size=160x90:rate=10:duration=%1").arg(seconds), "-f",
                       "lavfi", "-i", tone, "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac",
                       QString::number(channels)});
}

QString StoryJoinTest::Music(const QString& name, const QString& source, double seconds)
{
    return Make(name, {"-f", "lavfi", "-i", QString("%1:d=%2").arg(source).arg(seconds), "-ac", "2", "-c:a",
                       "libmp3lame", "-b:a", "192k"});
}

void StoryJoinTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A temporary folder of this test only, so that what the join leaves there can be seen.
    m_tmp = Path("tmp");
    QVERIFY(QDir().mkpath(m_tmp));
    m_tmpScope.reset(new EnvironmentScope("TMPDIR", QFile::encodeName(m_tmp)));
    QCOMPARE(QDir::tempPath(), QDir(m_tmp).canonicalPath());
    Q_INIT_RESOURCE(kvskin);
    QVERIFY(SkinRides::PinSkinFont());
    VideoUtils::Initialize();
}

void StoryJoinTest::cleanupTestCase()
{
    // Nothing any join made is left in the temporary folder.
    QCOMPARE(Entries(m_tmp), QStringList());
    m_tmpScope.reset();
}

void StoryJoinTest::joinKeepsSoundWithPicture_data()
{
    QTest::addColumn<double>("firstSound");
    // The next clip starts where the pictures of the one before end, whatever its sound.
    QTest::newRow("sound 20 ms longer than the picture") << 5.02;
    QTest::newRow("sound ending a second early") << 4.0;
}

void StoryJoinTest::joinKeepsSoundWithPicture()
{
    QFETCH(double, firstSound);
    const QString first = Clip(QString("first-%1.mp4").arg(firstSound), 5.0, firstSound);
    const QString second = Clip("second.mp4", 5.0, 5.02);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString out = Path(QString("joined-%1.mp4").arg(firstSound));
    QVERIFY(Join({first, second}, out));
    // deletePieces false keeps the clips; no music: nothing in the temporary folder.
    QVERIFY(QFile::exists(first) && QFile::exists(second));
    QCOMPARE(Entries(m_tmp), QStringList());

    const QJsonObject probe = ProbeMovie(out);
    QCOMPARE(CodecNames(probe), (QStringList{"h264", "aac"}));
    QCOMPARE(DecodeErrors(out), QByteArray());
    const double frame = 1024.0 / KRate;
    QVERIFY2(std::abs(ProbedDuration(probe.value("format").toObject()) - 10.0) <= frame / 2,
             qPrintable(QString::number(ProbedDuration(probe.value("format").toObject()))));

    // The pictures are the clips' packets, one clip after the other, one picture apart.
    QCOMPARE(PictureHashes(out), PictureHashes(first) + PictureHashes(second));
    QVector<Packet> pictures = Packets(out, "v");
    QCOMPARE(pictures.size(), 250);
    std::sort(pictures.begin(), pictures.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    for (int i = 0; i < pictures.size(); ++i)
        QVERIFY2(std::abs(pictures[i].pts - i / 25.0) < 1e-4 && std::abs(pictures[i].duration - 1 / 25.0) < 1e-4,
                 qPrintable(QString("picture %1 at %2 s").arg(i).arg(pictures[i].pts)));
    // The sound is one unbroken run of frames (silence where the first clip's sound ended).
    const QVector<Packet> sounds = Packets(out, "a");
    for (int i = 1; i < sounds.size(); ++i)
        QVERIFY2(std::abs(sounds[i].pts - sounds[i - 1].pts - frame) < 1e-4,
                 qPrintable(QString("sound packet %1 at %2 s").arg(i).arg(sounds[i].pts)));

    // Every beep is heard at its second of its clip, by a player that follows no time stamps.
    const QVector<double> onsets = Onsets(PlainSamples(out));
    QVector<double> expected;
    for (int s = 0; s < 5; ++s) {
        if (s < firstSound)
            expected << s;
    }
    for (int s = 0; s < 5; ++s)
        expected << 5.0 + s;
    QCOMPARE(onsets.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(onsets[i] - expected[i]) < frame,
                 qPrintable(QString("beep %1 at %2, expected %3").arg(i).arg(onsets[i]).arg(expected[i])));
}

void StoryJoinTest::joinReportsProgressAndDeletesPieces()
{
    const QString source = Clip("short.mp4", 1.0, 1.0);
    QStringList pieces;
    for (int i = 0; i < 3; ++i) {
        pieces << Path(QString("piece%1.mp4").arg(i));
        QVERIFY(QFile::copy(source, pieces.last()));
    }
    ProgressRecorder recorder;
    const QString out = Path("three.mp4");
    QVERIFY(Join(pieces, out, QString(), true, &recorder, 9));
    // The first clip's share is 0, the last clip's is left to the caller.
    QTRY_COMPARE(recorder.steps, (QList<int>{3, 3}));
    for (const QString& piece : pieces)
        QVERIFY(!QFile::exists(piece));
    QVERIFY(std::abs(ProbedDuration(ProbeMovie(out).value("format").toObject()) - 3.0) <= 0.08);
}

void StoryJoinTest::joinFailures_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("music");
    QTest::addColumn<QStringList>("errors");

    const QString clip = Clip("clip2.mp4", 2.0, 2.0);
    const QString silent = Make("pictureonly.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1",
                                                    "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString noise = Path("noise.mp3");
    QFile file(noise);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(4096, '\x5a'));
    file.close();
    QTest::newRow("a clip without sound") << QStringList{clip, silent} << QString()
                                          << QStringList{"ConcatHighlights: " + silent + " has no AAC sound"};
    QTest::newRow("a missing clip") << QStringList{clip, Path("missing.mp4")} << QString()
                                    << QStringList{"ConcatHighlights: could not open file: " + Path("missing.mp4")};
    QTest::newRow("music that cannot be read")
        << QStringList{clip} << noise << QStringList{"InitOutput: conf error", "AddMusicToVideo failed"};
    QTest::newRow("a music file that is missing")
        << QStringList{clip} << Path("missing.mp3") << QStringList{"Could not copy audio file"};
}

void StoryJoinTest::joinFailures()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, music);
    QFETCH(QStringList, errors);
    const QString out = Path("failed.mp4");
    LogCapture log;
    QVERIFY(!Join(pieces, out, music));
    for (const QString& error : errors)
        QVERIFY2(log.Contains(error), qPrintable(log.Text()));
    QVERIFY(log.Contains("[ERROR]"));
    QVERIFY(!QFileInfo::exists(out));
    for (const QString& piece : pieces) {
        if (!piece.contains("missing"))
            QVERIFY(QFile::exists(piece));
    }
    QCOMPARE(Entries(Path("")).filter(QRegularExpression("^\\.failed-")), QStringList());
}

void StoryJoinTest::clipsThatDifferAreRefused_data()
{
    QTest::addColumn<QStringList>("second"); // the second clip's encoding options
    QTest::addColumn<QString>("difference");

    QTest::newRow("another size") << QStringList{"-s", "640x480"}
                                  << "picture size 640x480 (first clip 320x240)";
    QTest::newRow("another profile") << QStringList{"-preset", "medium"}
                                     << "picture profile High (first clip Constrained Baseline)";
    QTest::newRow("another sample rate") << QStringList{"-ar", "44100"}
                                         << "sample rate 44100 Hz (first clip 48000 Hz)";
    QTest::newRow("another channel count") << QStringList{"-ac", "1"} << "sound channels 1 (first clip 2)";
}

void StoryJoinTest::clipsThatDifferAreRefused()
{
    // A clip whose packets cannot be decoded under the first clip's parameters is never
    // copied into the story: the join fails naming the clip and what differs, and nothing is
    // left under the story's name.
    QFETCH(QStringList, second);
    QFETCH(QString, difference);
    const auto clip = [this](const QString& name, const QStringList& options) {
        return Make(name, QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f", "lavfi",
                                      "-i", "sine=f=1000:sample_rate=48000:d=1", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"}
                              + options);
    };
    const QString first = clip("differ-first.mp4", {});
    const QString other = clip(QString("differ-%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-'), second);
    QVERIFY(!first.isEmpty() && !other.isEmpty());
    const QString out = Path("differ-story.mp4");
    // The clip is named by the movie it was made from.
    QList<HlTranscodeAnalysisData> pieces = Pieces({first, other});
    pieces[1].sourcePath = Path("ride-2.mp4");
    LogCapture log;
    const ExportControl control;
    QVERIFY(!VideoUtils::ConcatHighlights(pieces, QFile::encodeName(out).constData(), QString(), false, &control, 0));
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(Entries(Path("")).filter(QRegularExpression("^\\.differ-story")), QStringList());
    const Varnesk::ExportFailure failure = control.Failure();
    QCOMPARE(int(failure.kind), int(Varnesk::ExportFailure::Kind::ClipsDiffer));
    QCOMPARE(failure.path, pieces[1].sourcePath);
    QCOMPARE(failure.difference, difference);
    QVERIFY2(log.Contains(other + " differs from the first clip"), qPrintable(log.Text()));
    // The same clips in the same order join.
    QVERIFY(Join({first, first}, out));
    QCOMPARE(DecodeErrors(out), QByteArray());
}

void StoryJoinTest::failedWriteLeavesNothing()
{
    const QString clip = Clip("write-clip.mp4", 5.0, 5.0);
    const QString music = Music("write-music.mp3", "sine=frequency=300:sample_rate=44100", 3);
    QVERIFY(!clip.isEmpty() && !music.isEmpty());
    if (::geteuid() == 0) {
        const QString volume = Path("small-volume");
        QVERIFY(QDir().mkpath(volume));
        const VarneskTest::TmpfsVolume tmpfs(volume, "64k");
        if (tmpfs.IsMounted()) {
            // The join itself cannot be written whole.
            {
                LogCapture log;
                QVERIFY(!Join({clip, clip}, volume + "/story.mp4"));
                QVERIFY2(log.Contains("ConcatHighlights: error muxing packet") || log.Contains("av_write_trailer failed")
                             || log.Contains("could not close output file"),
                         qPrintable(log.Text()));
                QCOMPARE(Entries(volume), QStringList());
            }
            // The join fits, the mix beside it does not.
            const qint64 joined = QFileInfo(clip).size();
            QVERIFY(QProcess::execute("mount", {"-o", QString("remount,size=%1").arg(joined + joined / 2), volume}) == 0);
            {
                LogCapture log;
                QVERIFY(!Join({clip}, volume + "/story.mp4", music));
                QVERIFY2(log.Contains("AddMusicToVideo failed"), qPrintable(log.Text()));
                QCOMPARE(Entries(volume), QStringList());
            }
            return;
        }
    }
    const QString tool = qEnvironmentVariable("VARNESK_TEST_BIN_DIR") + "/kvexport";
    if (!QFile::exists(tool))
        QSKIP("the export tool is not built");
    const QString out = Path("limited.mp4");
    QByteArray printed;
    const int status = VarneskTest::RunProcess(
        "bash", {"-c", "trap '' XFSZ; ulimit -f 32; exec \"$0\" \"$@\"", tool, "join", out, clip, clip}, &printed);
    QCOMPARE(status, 1);
    QVERIFY2(printed.contains("Error: ") && printed.contains("join: failed"), printed.constData());
    QVERIFY(!QFileInfo::exists(out));
}

void StoryJoinTest::musicRepeatsAndIsCut()
{
    const QString movie = ToneMovie("silent25.mp4", 25, 0);
    const QString shortMusic = Music("noise10.mp3", "anoisesrc=color=white:amplitude=0.5:sample_rate=44100:seed=5", 10);
    const QString longMusic = Music("noise60.mp3", "anoisesrc=color=white:amplitude=0.5:sample_rate=44100:seed=6", 60);
    QVERIFY(!movie.isEmpty() && !shortMusic.isEmpty() && !longMusic.isEmpty());

    const QString repeated = Path("repeated.mp4");
    QVERIFY(VideoUtils::AddMusicToVideo(movie, shortMusic, repeated));
    QCOMPARE(DecodeErrors(repeated), QByteArray());
    const QVector<qint16> mixed = Samples(repeated);
    QVERIFY2(std::abs(mixed.size() / double(KRate) - 25.0) <= 0.1, qPrintable(QString::number(mixed.size())));
    QVERIFY(std::abs(ProbedDuration(StreamOfType(ProbeMovie(repeated), "audio")) - 25.0) <= 0.1);
    // The music starts again from its beginning at 10 and 20 s, within a few milliseconds.
    const QVector<qint16> music = Samples(shortMusic);
    for (double at : {0.0, 10.0, 20.0}) {
        const double correlation =
            BestCorrelation(mixed, int((at + 0.1) * KRate), music, KRate / 10, KRate / 2, KRate / 100);
        QVERIFY2(correlation > 0.8, qPrintable(QString("at %1 s: %2").arg(at).arg(correlation)));
    }
    // And not anywhere else.
    QVERIFY(BestCorrelation(mixed, int(5.1 * KRate), music, KRate / 10, KRate / 2, KRate / 100) < 0.3);

    const QString cut = Path("cut.mp4");
    QVERIFY(VideoUtils::AddMusicToVideo(movie, longMusic, cut));
    QVERIFY(std::abs(Samples(cut).size() / double(KRate) - 25.0) <= 0.1);
    QVERIFY(std::abs(ProbedDuration(ProbeMovie(cut).value("format").toObject()) - 25.0) <= 0.1);
}

void StoryJoinTest::mixLevels_data()
{
    QTest::addColumn<double>("movieLevel");
    QTest::addColumn<double>("musicLevel");
    QTest::addColumn<double>("expectedDb"); // the mix's level against the louder source's
    QTest::newRow("movie tone under silent music") << 0.5 << 0.0 << 20 * std::log10(0.15);
    QTest::newRow("music over a silent movie") << 0.0 << 0.5 << 20 * std::log10(0.5);
}

void StoryJoinTest::mixLevels()
{
    QFETCH(double, movieLevel);
    QFETCH(double, musicLevel);
    QFETCH(double, expectedDb);
    const QString movie = ToneMovie(QString("tone%1.mp4").arg(movieLevel), 6, movieLevel);
    const QString music = Music(QString("tone%1.mp3").arg(musicLevel),
                                QString("aevalsrc=exprs=%1*sin(2*PI*500*t):s=44100").arg(musicLevel), 6);
    QVERIFY(!movie.isEmpty() && !music.isEmpty());
    const QString out = Path(QString("level%1.mp4").arg(movieLevel));
    QVERIFY(VideoUtils::AddMusicToVideo(movie, music, out));
    const double source = movieLevel > 0 ? RmsLevel(movie, 1, 5) : RmsLevel(music, 1, 5);
    const double mixed = RmsLevel(out, 1, 5);
    QVERIFY2(std::abs(mixed - source - expectedDb) <= 0.5,
             qPrintable(QString("source %1 dB, mix %2 dB").arg(source).arg(mixed)));
}

void StoryJoinTest::mixMakesStereoAt48000()
{
    const QString movie = ToneMovie("mono44.mp4", 3, 0.3, 44100, 1);
    const QString music = Music("short.mp3", "sine=frequency=300:sample_rate=44100", 2);
    const QString out = Path("stereo48.mp4");
    QVERIFY(VideoUtils::AddMusicToVideo(movie, music, out));
    const QJsonObject probe = ProbeMovie(out);
    QCOMPARE(CodecNames(probe), (QStringList{"h264", "aac"}));
    const QJsonObject sound = StreamOfType(probe, "audio");
    QCOMPARE(sound.value("channels").toInt(), 2);
    QCOMPARE(sound.value("sample_rate").toString(), QString("48000"));
    QCOMPARE(PictureHashes(out), PictureHashes(movie));
    QCOMPARE(DecodeErrors(out), QByteArray());
    QVERIFY(std::abs(ProbedDuration(sound) - 3.0) <= 0.1);

    // A movie without sound, and one whose first stream is its sound, are refused.
    const QString pictureOnly = Make("nosound.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=1",
                                                     "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString soundFirst = Make("soundfirst.mp4", {"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i",
                                                       "testsrc2=size=160x90:rate=10:duration=1", "-map", "0:a",
                                                       "-map", "1:v", "-c:v", "libx264", "-c:a", "aac"});
    LogCapture log;
    QVERIFY(!VideoUtils::AddMusicToVideo(pictureOnly, music, Path("refused1.mp4")));
    QVERIFY2(log.Contains("InitInputFilter: no such stream"), qPrintable(log.Text()));
    QVERIFY(!VideoUtils::AddMusicToVideo(soundFirst, music, Path("refused2.mp4")));
    QVERIFY2(log.Contains("is not a picture"), qPrintable(log.Text()));
    QCOMPARE(log.Text().count("AddMusicToVideo failed"), 2);
}

void StoryJoinTest::mixSoundsAsFfmpegMixesIt()
{
    // Different sound left and right, and music shorter than the movie, so that a swapped
    // channel, a level or a repeat placed otherwise shows.
    const QString movie =
        Make("lr-movie.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=5", "-f", "lavfi", "-i",
                              "aevalsrc=exprs=0.5*sin(2*PI*700*t)|0.25*sin(2*PI*1300*t):s=44100:d=5", "-c:v",
                              "libx264", "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const QString music = Music("lr-music.mp3", "anoisesrc=color=pink:amplitude=0.4:sample_rate=44100:seed=8", 2);
    QVERIFY(!movie.isEmpty() && !music.isEmpty());
    const QString ours = Path("lr-ours.mp4");
    QVERIFY(VideoUtils::AddMusicToVideo(movie, music, ours));
    // ffmpeg running the mixer's own graph on the same files, encoding with the same encoder.
    const QString theirs = Path("lr-ffmpeg.mp4");
    QCOMPARE(VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", movie, "-filter_complex",
                                                Varnesk::AudioFilter::GraphText(music), "-map", "0:v", "-map", "[out]",
                                                "-c:v", "copy", "-c:a", "aac", theirs}),
             0);
    const QVector<qint16> mixed = StereoSamples(ours);
    const QVector<qint16> reference = StereoSamples(theirs);
    // As long, to the encoder's frame.
    QVERIFY2(std::abs(mixed.size() - reference.size()) <= 2 * 1024,
             qPrintable(QString("%1 against %2 samples").arg(mixed.size()).arg(reference.size())));
    QVERIFY(reference.size() >= 2 * KRate * 49 / 10);
    // And the same sound, sample by sample: what differs lies far below the signal.
    double signal = 0, error = 0;
    for (int i = 0; i < std::min(mixed.size(), reference.size()); ++i) {
        signal += double(reference[i]) * reference[i];
        error += (double(mixed[i]) - reference[i]) * (double(mixed[i]) - reference[i]);
    }
    const double db = error > 0 ? 10 * std::log10(error / signal) : -200;
    QVERIFY2(db < -40, qPrintable(QString("the difference is %1 dB under the signal").arg(-db)));
}

void StoryJoinTest::mixIsFlushedBeforeItTakesTheMovieName()
{
    const QString clip = ToneMovie("flushed-clip.mp4", 2, 0);
    const QString music = Music("flushed-music.mp3", "anoisesrc=color=white:amplitude=0.5:sample_rate=44100:seed=3", 2);
    QVERIFY(!clip.isEmpty() && !music.isEmpty());
    // On a small file system of the test's own where one can be mounted.
    const QString folder = Path("flushed-volume");
    QVERIFY(QDir().mkpath(folder));
    VarneskTest::TmpfsVolume volume(folder, "64m");
    const QString copy = folder + "/clip.mp4";
    QVERIFY(QFile::copy(clip, copy));
    QStringList events;
    std::mutex mutex;
    FileCommit::SetObserver([&](const QString& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events << event;
    });
    const QString out = folder + "/story.mp4";
    const bool joined = Join({copy}, out, music, true);
    FileCommit::SetObserver(nullptr);
    QVERIFY(joined);
    QCOMPARE(Entries(folder), QStringList{"story.mp4"});
    // The mixed movie's data was on the disk before it took the joined movie's name.
    QCOMPARE(VarneskTest::CommitFault(events, out), QString());
}

void StoryJoinTest::oddFolderNames()
{
    const QString clip = ToneMovie("odd-clip.mp4", 3, 0);
    const QString music = Music("odd-music.mp3", "anoisesrc=color=white:amplitude=0.5:sample_rate=44100:seed=9", 2);
    QVERIFY(!clip.isEmpty() && !music.isEmpty());
    const QVector<qint16> musicSamples = Samples(music);
    // Characters the filter graph gives a meaning to, a placeholder and Cyrillic letters, in
    // the temporary folder and in the destination's folder.
    const QString oddTmp = Path("tmp :,;'[]%2=a \\ Жук");
    const QString oddOut = Path("out :,;'[]%1 Ёж");
    QVERIFY(QDir().mkpath(oddTmp) && QDir().mkpath(oddOut));
    // Links planted under names a shared temporary folder might be used with lead nowhere.
    const QString victim = Path("victim.txt");
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::WriteOnly) && victimFile.write("keep") == 4);
    victimFile.close();
    const QStringList planted{"tmpAudio.mp3", "tmpVideo.mp4"};
    for (const QString& name : planted)
        QVERIFY(QFile::link(victim, oddTmp + "/" + name));
    {
        EnvironmentScope tmp("TMPDIR", QFile::encodeName(oddTmp));
        const QString out = oddOut + "/история.mp4";
        const QString copy = oddOut + "/клип.mp4";
        QVERIFY(QFile::copy(clip, copy));
        QVERIFY(Join({copy}, out, music, true));
        QCOMPARE(Entries(oddTmp), planted);
        QCOMPARE(VarneskTest::ReadFileBytes(victim), QByteArray("keep"));
        QCOMPARE(Entries(oddOut), QStringList{"история.mp4"});
        const QVector<qint16> mixed = Samples(out);
        QVERIFY(BestCorrelation(mixed, KRate / 10, musicSamples, KRate / 10, KRate / 2, KRate / 100) > 0.8);
    }
    QVERIFY(QDir(oddTmp).removeRecursively() && QDir(oddOut).removeRecursively());
}

void StoryJoinTest::killedMixLeavesWhatTheNextStartRemoves()
{
    const QString tool = qEnvironmentVariable("VARNESK_TEST_BIN_DIR") + "/kvexport";
    if (!QFile::exists(tool))
        QSKIP("the export tool is not built");
    const QString clip = ToneMovie("killed-clip.mp4", 1, 0);
    QVERIFY(!clip.isEmpty());
    // The music comes through a pipe: the join waits in its copy of the music, its temporary
    // folder made, for as long as nothing is written.
    const QString pipe = Path("killed-music.mp3");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString tmp = Path("killed-tmp");
    const QString runtime = Path("killed-runtime");
    QVERIFY(QDir().mkpath(tmp) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess join;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", tmp);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    join.setProcessEnvironment(environment);
    join.setProcessChannelMode(QProcess::MergedChannels);
    join.start(tool, {"join", Path("killed.mp4"), clip, "--music", pipe});
    QVERIFY(join.waitForStarted());
    std::atomic<int> writer{-1};
    const auto cleanup = qScopeGuard([&] {
        join.kill();
        join.waitForFinished();
        if (writer >= 0)
            ::close(writer);
    });
    // Opening the pipe for writing returns once the join has opened it to read.
    QEventLoop loop;
    std::thread opener([&] {
        writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    connect(&join, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (writer < 0) {
        // The join never came to the music: the other end opened here lets the opener return.
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        opener.join();
        ::close(reader);
        QFAIL(qPrintable("the join did not read the music: " + join.readAll()));
    }
    opener.join();

    // A run that lives keeps its folder, whenever the start-up clean-up runs.
    const QStringList folders = Entries(tmp);
    QVERIFY2(folders.size() == 1, qPrintable(folders.join(", ")));
    QVERIFY2(folders.first().startsWith(Varnesk::ScratchFolders::KStoryExportFolderPrefix), qPrintable(folders.first()));
    QVERIFY(Varnesk::LeftoverFiles::RemoveLeftovers(tmp, {Varnesk::ScratchFolders::KStoryExportFolderPrefix}).isEmpty());
    QCOMPARE(Entries(tmp), folders);
    // Killed in the middle, it leaves the folder; the next start removes it.
    join.kill();
    QVERIFY(join.waitForFinished());
    QCOMPARE(Entries(tmp), folders);
    QCOMPARE(Varnesk::LeftoverFiles::RemoveLeftovers(tmp, {Varnesk::ScratchFolders::KStoryExportFolderPrefix}),
             QStringList{QDir(tmp).filePath(folders.first())});
    QCOMPARE(Entries(tmp), QStringList());
}

void StoryJoinTest::twoJoinsWithMusicAtOnce()
{
    const QString clip = ToneMovie("parallel-clip.mp4", 4, 0.3);
    const QString music = Music("parallel.mp3", "sine=frequency=300:sample_rate=44100", 2);
    QVERIFY(!clip.isEmpty() && !music.isEmpty());
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        const QString out = Path(QString("parallel%1.mp4").arg(i));
        threads.emplace_back([=, &succeeded] {
            if (Join({clip, clip}, out, music))
                ++succeeded;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(succeeded.load(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString out = Path(QString("parallel%1.mp4").arg(i));
        QCOMPARE(DecodeErrors(out), QByteArray());
        QVERIFY(std::abs(ProbedDuration(ProbeMovie(out).value("format").toObject()) - 8.0) <= 0.1);
    }
    QCOMPARE(Entries(m_tmp), QStringList());
}

namespace {

// Runs the works on the global pool and waits for all of them; the number that succeeded.
int RunOnThePool(const QList<std::function<bool()>>& works)
{
    std::atomic<int> done{0};
    std::atomic<int> succeeded{0};
    for (const std::function<bool()>& work : works) {
        QThreadPool::globalInstance()->start([work, &done, &succeeded] {
            if (work())
                ++succeeded;
            ++done;
        });
    }
    if (!QTest::qWaitFor([&done, &works] { return done.load() == works.size(); }, 180000))
        return -1;
    return succeeded.load();
}

HlTranscodeAnalysisData StoryClip(const QString& source, const QString& output, double start, double end)
{
    HlTranscodeAnalysisData clip;
    clip.sourcePath = source;
    clip.outputPath = output;
    clip.start = clip.startOriginal = start;
    clip.end = clip.endOriginal = end;
    return clip;
}

} // namespace

void StoryJoinTest::storyExportPipeline()
{
    // Two camera movies (picture, sound, sensor data), a movie without sound and the outro.
    VarneskTest::CameraMp4Fixture::Options options;
    options.seconds = 4;
    const QString cameraA = Path("cameraA.mp4");
    const QString cameraB = Path("cameraB.mp4");
    QVERIFY(VarneskTest::CameraMp4Fixture::Write(cameraA, options));
    options.seed = 11;
    options.fileId = QUuid::createUuid();
    QVERIFY(VarneskTest::CameraMp4Fixture::Write(cameraB, options));
    const QString mute = Make("pipeline-mute.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=4",
                                                    "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString outro = ToneMovie("pipeline-outro.mp4", 2, 0.3);
    const QString music = Music("pipeline.mp3", "anoisesrc=color=white:amplitude=0.5:sample_rate=44100:seed=4", 10);
    QVERIFY(!mute.isEmpty() && !outro.isEmpty() && !music.isEmpty());

    const QString story = Path("story.mp4");
    const QString storyBase = story.left(story.size() - 4);
    QList<HlTranscodeAnalysisData> clips{StoryClip(cameraA, storyBase + "_0.mp4", 0.5, 2.5),
                                         StoryClip(cameraB, storyBase + "_1.mp4", 1.0, 3.0),
                                         StoryClip(mute, storyBase + "_2.mp4", 0.0, 2.0),
                                         StoryClip(outro, storyBase + "_3.mp4", 0.0, 2.0)};
    clips[1].overlays << KVSkinLib::PositionedOverlay();
    clips[1].overlays.last().Overlay = KVSkinLib::OTSpeed;
    clips[1].overlays.last().Origin = KVSkinLib::BottomLeft;
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QCOMPARE(QSize(width, height), QSize(160, 90));
    QVERIFY(clips[1].actionDataManager);

    // The muted clip: its range cut, given a silent track, then transcoded from 0.
    const QString cut = clips[0].outputPath.left(clips[0].outputPath.size() - 4) + "_1.mp4";
    const QString silent = clips[0].outputPath.left(clips[0].outputPath.size() - 4) + "_2.mp4";
    QVERIFY(VideoUtils::CutHighlight(QFile::encodeName(cameraA).constData(), QFile::encodeName(cut).constData(),
                                     clips[0]));
    QVERIFY(VideoUtils::AddSilentAudio(cut, silent));
    QVERIFY(QFile::remove(cut));
    HlTranscodeAnalysisData muted = clips[0];
    muted.start = 0;
    muted.end = clips[0].end - clips[0].start;

    QList<std::function<bool()>> works;
    works << [&] { return VideoUtils::TranscodeHighlight(silent, muted.outputPath, width, height, fps, muted, false); };
    for (int i = 1; i < clips.size(); ++i) {
        const HlTranscodeAnalysisData clip = clips[i];
        works << [=] {
            return VideoUtils::TranscodeHighlight(clip.sourcePath, clip.outputPath, width, height, fps, clip, false);
        };
    }
    QCOMPARE(RunOnThePool(works), works.size());
    delete clips[1].actionDataManager;
    QVERIFY(QFile::remove(silent));

    // The clips with the soundtrack, then the outro with its own sound.
    const QString withoutOutro = storyBase + "_tmp.mp4";
    QVERIFY(VideoUtils::ConcatHighlights(clips.mid(0, 3), QFile::encodeName(withoutOutro).constData(), music, true,
                                         nullptr, 0));
    QVERIFY(VideoUtils::ConcatHighlights({Piece(withoutOutro), clips[3]}, QFile::encodeName(story).constData(),
                                         QString(), true, nullptr, 0));
    QCOMPARE(Entries(Path("")).filter(QRegularExpression("^story")), QStringList{"story.mp4"});

    const QJsonObject probe = ProbeMovie(story);
    QCOMPARE(CodecNames(probe), (QStringList{"h264", "aac"}));
    QCOMPARE(DecodeErrors(story), QByteArray());
    const double length = ProbedDuration(probe.value("format").toObject());
    QVERIFY2(std::abs(length - 8.0) <= 2.0 / fps, qPrintable(QString::number(length)));
    QVERIFY(std::abs(ProbedDuration(StreamOfType(probe, "audio")) - ProbedDuration(StreamOfType(probe, "video"))) <= 0.1);
    // Sound over the whole length: the soundtrack under the clips, the outro's tone after.
    const QVector<qint16> sound = Samples(story);
    QVERIFY(std::abs(sound.size() / double(KRate) - length) <= 0.1);
    const QVector<qint16> musicSamples = Samples(music);
    for (double at : {0.2, 3.0, 5.5})
        QVERIFY2(BestCorrelation(sound, int(at * KRate), musicSamples, int(at * KRate), KRate / 2, KRate / 50) > 0.7,
                 qPrintable(QString::number(at)));
    QVERIFY(BestCorrelation(sound, int(6.5 * KRate), musicSamples, int(6.5 * KRate), KRate / 2, KRate / 50) < 0.2);
    QVERIFY(RmsLevel(story, 6.3, 7.7) > -25);
}

namespace {

// The decoded pictures' times in seconds and whether each is a flash (its top right quarter,
// away from the gauges drawn at the bottom left, nearly white).
QVector<QPair<double, bool>> PictureFlashes(const QString& path)
{
    QByteArray times;
    VarneskTest::RunProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                        "-of", "csv=p=0", path},
                            &times);
    QByteArray levels;
    VarneskTest::RunProcess("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode",
                                       "passthrough", "-vf", "crop=iw/2:ih/2:iw/2:0,scale=1:1:flags=area,format=gray",
                                       "-f", "rawvideo", "-"},
                            &levels, 120000);
    QVector<QPair<double, bool>> pictures;
    for (const QByteArray& line : times.split('\n')) {
        // A picture with side data ends its line with a comma and adds an empty line.
        const QByteArray time = line.split(',').first().trimmed();
        if (!time.isEmpty() && pictures.size() < levels.size())
            pictures.append({time.toDouble(), quint8(levels[pictures.size()]) > 200});
    }
    return pictures;
}

} // namespace

void StoryJoinTest::storyIsOneSteadyMovie()
{
    // Two camera movies whose first picture of every second is white and whose sound beeps
    // then: one at the story's 30 pictures a second, one at 25 and twice the size.
    VarneskTest::CameraMp4Fixture::Options options;
    options.seconds = 12;
    options.frameRate = 30;
    options.syncMarks = true;
    const QString cameraA = Path("steady-a.mp4");
    QVERIFY(VarneskTest::CameraMp4Fixture::Write(cameraA, options));
    options.seconds = 6;
    options.frameRate = 25;
    options.videoWidth = 320;
    options.videoHeight = 180;
    options.seed = 12;
    options.fileId = QUuid::createUuid();
    const QString cameraB = Path("steady-b.mp4");
    QVERIFY(VarneskTest::CameraMp4Fixture::Write(cameraB, options));
    const QString outro = Make("steady-outro.mp4",
                               {"-f", "lavfi", "-i",
                                "testsrc2=size=160x90:rate=30:duration=2,drawbox=x=0:y=0:w=iw:h=ih:c=white:t=fill:"
                                "enable='lt(mod(t\\,1)\\,0.01)'",
                                "-f", "lavfi", "-i",
                                "aevalsrc=exprs='if(lt(mod(t\\,1)\\,0.05)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=2",
                                "-c:v", "libx264", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"});
    // A quiet low hum as the soundtrack: the beeps stay the loudest sound.
    const QString music = Music("steady.mp3", "aevalsrc=exprs=0.1*sin(2*PI*200*t):s=44100", 30);
    QVERIFY(!outro.isEmpty() && !music.isEmpty());

    // Ten clips, every one over a whole second of its movie, some with gauges, then the outro.
    const struct
    {
        bool second;
        double start;
        double end;
        bool gauges;
    } ranges[] = {{false, 0.5, 2.3, true},  {false, 2.3, 4.1, false}, {true, 0.7, 2.9, true},
                  {false, 4.2, 5.5, true},  {false, 5.9, 7.2, false}, {false, 7.0, 8.4, false},
                  {false, 8.5, 9.9, true},  {true, 3.1, 4.6, false},  {false, 9.8, 11.2, false},
                  {false, 0.9, 2.2, false}};
    const QString storyBase = Path("steady");
    QList<HlTranscodeAnalysisData> clips;
    for (const auto& range : ranges) {
        clips << StoryClip(range.second ? cameraB : cameraA, storyBase + QString("_%1.mp4").arg(clips.size()),
                           range.start, range.end);
        if (range.gauges) {
            clips.last().overlays << KVSkinLib::PositionedOverlay();
            clips.last().overlays.last().Overlay = KVSkinLib::OTSpeed;
            clips.last().overlays.last().Origin = KVSkinLib::BottomLeft;
        }
    }
    clips << StoryClip(outro, storyBase + "_outro.mp4", 0.0, 2.0);
    KVSkinLib::CamDataStats stats;
    int width = 0, height = 0;
    double fps = 0;
    QVERIFY(VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0));
    QCOMPARE(QSize(width, height), QSize(160, 90));
    QCOMPARE(fps, 30.0);
    QList<std::function<bool()>> works;
    for (const HlTranscodeAnalysisData& clip : clips) {
        works << [=] {
            return VideoUtils::TranscodeHighlight(clip.sourcePath, clip.outputPath, width, height, fps, clip, false);
        };
    }
    QCOMPARE(RunOnThePool(works), works.size());
    for (const HlTranscodeAnalysisData& clip : clips)
        delete clip.actionDataManager;

    // Each clip has the pictures that reach its end; the story is their sum.
    double clipsLength = 0;
    for (const HlTranscodeAnalysisData& clip : clips) {
        const QVector<Packet> pictures = Packets(clip.outputPath, "v");
        QCOMPARE(pictures.size(), int(std::ceil((clip.end - clip.start) * 30 - 1e-6)));
        clipsLength += pictures.size() / 30.0;
    }

    const QString withoutOutro = storyBase + "_tmp.mp4";
    const QString story = Path("steady.mp4");
    QVERIFY(VideoUtils::ConcatHighlights(clips.mid(0, 10), QFile::encodeName(withoutOutro).constData(), music, true,
                                         nullptr, 0));
    QVERIFY(VideoUtils::ConcatHighlights({Piece(withoutOutro), clips.last()}, QFile::encodeName(story).constData(),
                                         QString(), true, nullptr, 0));

    // Read without a word of complaint.
    QCOMPARE(DecodeErrors(story), QByteArray());
    // One steady rate: every picture lasts one frame, each after the one before.
    const QVector<Packet> pictures = Packets(story, "v");
    QVERIFY(pictures.size() > 1);
    for (int i = 0; i < pictures.size(); ++i) {
        QVERIFY2(std::abs(pictures[i].duration - 1 / 30.0) < 1e-4,
                 qPrintable(QString("picture %1 lasts %2 s").arg(i).arg(pictures[i].duration)));
        if (i > 0)
            QVERIFY2(std::abs(pictures[i].pts - pictures[i - 1].pts - 1 / 30.0) < 1e-4,
                     qPrintable(QString("picture %1 at %2 s after %3 s")
                                    .arg(i)
                                    .arg(pictures[i].pts)
                                    .arg(pictures[i - 1].pts)));
    }
    // The sound is one unbroken run of frames.
    const QVector<Packet> sounds = Packets(story, "a");
    for (int i = 1; i < sounds.size(); ++i)
        QVERIFY2(std::abs(sounds[i].pts - sounds[i - 1].pts - 1024.0 / KRate) < 1e-4,
                 qPrintable(
                     QString("sound packet %1 at %2 s after %3 s").arg(i).arg(sounds[i].pts).arg(sounds[i - 1].pts)));
    // As long as its clips and the outro, to within a picture.
    const double length = ProbedDuration(ProbeMovie(story).value("format").toObject());
    QVERIFY2(std::abs(length - clipsLength) <= 1 / 30.0,
             qPrintable(QString("%1 s, clips %2 s").arg(length).arg(clipsLength)));
    QVERIFY2(std::abs(pictures.size() / 30.0 - clipsLength) < 1e-6, qPrintable(QString::number(pictures.size())));

    // Every flash is heard with its beep, to within one sound frame, in every clip: after every
    // join, however the clips before it ended.
    const QVector<QPair<double, bool>> seen = PictureFlashes(story);
    QCOMPARE(seen.size(), pictures.size());
    QVector<double> flashes;
    for (int i = 0; i < seen.size(); ++i) {
        if (seen[i].second && (i == 0 || !seen[i - 1].second))
            flashes << seen[i].first;
    }
    const double soundStart = StreamOfType(ProbeMovie(story), "audio").value("start_time").toString().toDouble();
    QVector<double> beeps;
    // The beeps last 50 ms; one may end 150 ms before the next clip starts with another.
    for (double onset : Onsets(PlainSamples(story), 2500, 0.1))
        beeps << soundStart + onset;
    const auto listed = [](const QVector<double>& times) {
        QStringList texts;
        for (double time : times)
            texts << QString::number(time, 'f', 3);
        return texts.join(' ');
    };
    QVERIFY2(flashes.size() >= clips.size() && beeps.size() == flashes.size(),
             qPrintable(QString("flashes %1; beeps %2").arg(listed(flashes), listed(beeps))));
    for (int i = 0; i < flashes.size(); ++i)
        QVERIFY2(std::abs(beeps[i] - flashes[i]) < 1024.0 / KRate,
                 qPrintable(QString("flash at %1 s, beep at %2 s").arg(flashes[i]).arg(beeps[i])));
}

void StoryJoinTest::overlaysWithoutSensorDataFail_data()
{
    QTest::addColumn<bool>("analysis");
    // The card fails to read the camera movie's sensor data: the analysis finds nothing to
    // draw the gauges from.
    QTest::newRow("analysis") << true;
    // A clip handed to the transcoder with gauges and without their data.
    QTest::newRow("transcoding") << false;
}

void StoryJoinTest::overlaysWithoutSensorDataFail()
{
    QFETCH(bool, analysis);
    VarneskTest::CameraMp4Fixture::Options options;
    options.fileId = QUuid::createUuid();
    const QString folder = Path(QString("nodata-%1").arg(analysis));
    QVERIFY(QDir().mkpath(folder));
    QString camera = QDir(folder).filePath("M0010001.MP4");
    QVERIFY(VarneskTest::CameraMp4Fixture::Write(camera, options));
    std::unique_ptr<VarneskTest::FuseFolder> fuse;
    if (analysis) {
        // Reads of the sensor data's atom fail; the picture and sound read well.
        const QByteArray bytes = VarneskTest::ReadFileBytes(camera);
        const int type = bytes.indexOf("KVAD");
        QVERIFY(type >= 4);
        const qint64 atomStart = type - 4;
        const qint64 atomSize = qFromBigEndian<quint32>(bytes.constData() + atomStart);
        VarneskTest::FuseFolder::Options failing;
        failing.failingFile = "M0010001.MP4";
        failing.failingRanges << qMakePair(atomStart + 8, atomStart + atomSize);
        fuse = std::make_unique<VarneskTest::FuseFolder>(folder, Path("nodata-card"), failing);
        if (!fuse->IsMounted())
            QSKIP(qPrintable(fuse->Problem()));
        camera = QDir(fuse->MountPoint()).filePath("M0010001.MP4");
    }
    const auto release = qScopeGuard([&camera] { Varnesk::VideoFilesManager::Instance()->ReleaseMovieFile(camera); });
    HlTranscodeAnalysisData clip = StoryClip(camera, Path(QString("nodata-clip-%1.mp4").arg(analysis)), 0.0, 1.0);
    clip.overlays << KVSkinLib::PositionedOverlay();
    clip.overlays.last().Overlay = KVSkinLib::OTSpeed;
    clip.overlays.last().Origin = KVSkinLib::BottomLeft;

    LogCapture log;
    if (analysis) {
        // After a clip whose sensor data was read.
        VarneskTest::CameraMp4Fixture::Options readable;
        readable.fileId = QUuid::createUuid();
        const QString good = Path("nodata-good.mp4");
        QVERIFY(VarneskTest::CameraMp4Fixture::Write(good, readable));
        QList<HlTranscodeAnalysisData> clips{StoryClip(good, Path("nodata-good-clip.mp4"), 0.0, 1.0), clip};
        clips[0].overlays = clip.overlays;
        KVSkinLib::CamDataStats stats;
        int width = 0, height = 0;
        double fps = 0;
        const bool analyzed = VideoUtils::AnalyzeHighlights4Transcoding(stats, clips, width, height, fps, nullptr, 0);
        for (const HlTranscodeAnalysisData& each : clips)
            delete each.actionDataManager;
        QVERIFY(!analyzed);
        // Nothing read is left behind.
        QVERIFY(!clips[0].actionDataManager && !clips[1].actionDataManager);
    } else {
        QVERIFY(!VideoUtils::TranscodeHighlight(camera, clip.outputPath, 160, 90, 10, clip, false));
        QVERIFY(!QFileInfo::exists(clip.outputPath));
    }
    QVERIFY2(log.Contains("[ERROR]") && log.Contains(camera), qPrintable(log.Text()));
    QVERIFY2(log.Contains("sensor data"), qPrintable(log.Text()));
}

void StoryJoinTest::stoppedTranscodesLeaveOtherExportsAlone()
{
    const QString source = Make("long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=20", "-f",
                                             "lavfi", "-i", "sine=frequency=440:duration=20", "-c:v", "libx264",
                                             "-pix_fmt", "yuv420p", "-c:a", "aac"});
    QVERIFY(!source.isEmpty());
    const auto stopped = std::make_shared<ExportControl>();
    std::atomic<int> started{0};
    QList<std::function<bool()>> works;
    for (int i = 0; i < 3; ++i) {
        HlTranscodeAnalysisData clip = StoryClip(source, Path(QString("stopped%1.mp4").arg(i)), i, 20);
        clip.control = stopped;
        works << [clip, &started] {
            ++started;
            return VideoUtils::TranscodeHighlight(clip.sourcePath, clip.outputPath, 640, 360, 30, clip, false);
        };
    }
    // Stopped as soon as the first has begun: the running ones and those still queued on the
    // pool all end unfinished.
    std::thread stopper([&started, &stopped] {
        while (started.load() < 1)
            std::this_thread::yield();
        stopped->Stop();
    });
    const int succeeded = RunOnThePool(works);
    stopper.join();
    QCOMPARE(succeeded, 0);
    // Another export's clip is not touched by that stop.
    HlTranscodeAnalysisData clip = StoryClip(source, Path("other-export.mp4"), 0, 1);
    clip.control = std::make_shared<ExportControl>();
    QVERIFY(VideoUtils::TranscodeHighlight(source, clip.outputPath, 160, 90, 25, clip, false));
}

void StoryJoinTest::readErrorsFailEveryStep()
{
    // A clip whose middle cannot be read, served by a file system of the test's own; the
    // same bytes in an ordinary folder beside it.
    const QString intactFolder = Path("intact");
    QVERIFY(QDir().mkpath(intactFolder));
    const QString made = Clip("readerror-source.mp4", 4.0, 4.0);
    QVERIFY(!made.isEmpty());
    const QString intact = QDir(intactFolder).filePath("clip.mp4");
    QVERIFY(QFile::exists(intact) || QFile::copy(made, intact));
    const qint64 size = QFileInfo(intact).size();
    VarneskTest::FuseFolder::Options options;
    options.failingFile = "clip.mp4";
    options.failingRanges << qMakePair(size * 2 / 5, size * 3 / 5);
    const VarneskTest::FuseFolder fuse(intactFolder, Path("failing"), options);
    if (!fuse.IsMounted())
        QSKIP(qPrintable(fuse.Problem()));
    const QString failing = QDir(fuse.MountPoint()).filePath("clip.mp4");
    const QString music = Music("readerror-music.mp3", "sine=frequency=440", 3.0);
    const QString good = Clip("readerror-good.mp4", 1.0, 1.0);
    HlTranscodeAnalysisData cut;
    cut.start = cut.startOriginal = 0;
    cut.end = cut.endOriginal = 4;

    // Each step over the failing file fails and names it; over the intact one it succeeds.
    const QList<QPair<QString, std::function<bool(const QString&, const QString&)>>> steps{
        {"transcode",
         [&](const QString& in, const QString& out) {
             HlTranscodeAnalysisData clip = cut;
             clip.sourcePath = in;
             return VideoUtils::TranscodeHighlight(in, out, 160, 90, 25, clip, false);
         }},
        {"cut",
         [&](const QString& in, const QString& out) {
             return VideoUtils::CutHighlight(QFile::encodeName(in).constData(), QFile::encodeName(out).constData(), cut);
         }},
        {"silent", [](const QString& in, const QString& out) { return VideoUtils::AddSilentAudio(in, out); }},
        {"join", [&](const QString& in, const QString& out) { return Join({good, in}, out); }},
        {"mix", [&](const QString& in, const QString& out) { return VideoUtils::AddMusicToVideo(in, music, out); }},
    };
    for (const auto& step : steps) {
        const QString out = Path("readerror-" + step.first + ".mp4");
        LogCapture log;
        QVERIFY2(!step.second(failing, out), qPrintable(step.first));
        QVERIFY2(log.Contains("reading " + failing + " failed"), qPrintable(step.first + ": " + log.Text()));
        QVERIFY2(log.Contains("[ERROR]"), qPrintable(step.first));
        QFile::remove(out);
        QVERIFY2(step.second(intact, out), qPrintable(step.first));
        QCOMPARE(DecodeErrors(out), QByteArray());
    }
    // A failed join leaves nothing at its destination; the pieces stay.
    QVERIFY(!Join({good, failing}, Path("readerror-join2.mp4")));
    QVERIFY(!QFileInfo::exists(Path("readerror-join2.mp4")));
    QVERIFY(QFile::exists(good) && QFile::exists(failing));
}

QTEST_MAIN(StoryJoinTest)
#include "tst_storyjoin.moc"
