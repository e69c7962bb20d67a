#include "AudioDecoder.h"
#include "CameraMp4Fixture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaneRenderer.h"
#include "PulseNullSink.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoDecoder.h"
#include "private/MovieStreamerPrivate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using Varnesk::AudioDecoder;
using Varnesk::MovieStreamer;
using Varnesk::MovieStreamerBase;
using Varnesk::MovieStreamerPrivate;
using Varnesk::VideoDecoder;

namespace {

// Every picture of a movie as ffmpeg decodes it, in presentation order, with its time from
// the movie's start: what the player shows is recognised as the reference picture it is
// closest to.
struct ReferencePictures
{
    int width = 0;
    int height = 0;
    QVector<QByteArray> luma;
    QVector<double> pts;
    QVector<double> end;

    bool Load(const QString& path)
    {
        QByteArray probe;
        if (VarneskTest::RunProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "stream=width,height:frame=best_effort_timestamp_time,"
                                                "pkt_duration_time:format=start_time",
                                                "-of", "json", path},
                                    &probe)
            != 0)
            return false;
        const QJsonObject info = QJsonDocument::fromJson(probe).object();
        const QJsonObject stream = info.value("streams").toArray().first().toObject();
        width = stream.value("width").toInt();
        height = stream.value("height").toInt();
        const double start = info.value("format").toObject().value("start_time").toString().toDouble();
        for (const QJsonValue& value : info.value("frames").toArray()) {
            const QJsonObject frame = value.toObject();
            pts.append(frame.value("best_effort_timestamp_time").toString().toDouble() - start);
            end.append(pts.last() + frame.value("pkt_duration_time").toString().toDouble());
        }
        if (width <= 0)
            return false;
        const QByteArray output = VarneskTest::ReferenceFrames(path);
        const int bytes = width * height * 3 / 2;
        for (int offset = 0; offset + bytes <= output.size(); offset += bytes)
            luma.append(output.mid(offset, width * height));
        return !luma.isEmpty() && luma.size() == pts.size();
    }

    // Index of the picture whose luma is nearest to the given yuv420p picture; -1 when
    // none is near (more than 3 levels off on average).
    int Identify(const QByteArray& yuv) const
    {
        if (yuv.size() < width * height)
            return -1;
        int best = -1;
        double bestError = std::numeric_limits<double>::max();
        const auto* a = reinterpret_cast<const uchar*>(yuv.constData());
        for (int i = 0; i < luma.size(); ++i) {
            double error = 0;
            const auto* b = reinterpret_cast<const uchar*>(luma[i].constData());
            for (int p = 0; p < width * height; ++p) {
                const double d = double(a[p]) - double(b[p]);
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                best = i;
            }
        }
        return bestError / (width * height) <= 9.0 ? best : -1;
    }

    // The picture a seek to target must show: the first one that ends more than 1 ms
    // after it; the last one when none does.
    int Expected(double target) const
    {
        for (int i = 0; i < end.size(); ++i) {
            if (end[i] > target + 0.001)
                return i;
        }
        return end.size() - 1;
    }
};

// Plays the video view: refreshes the player every few milliseconds and records which
// reference picture each shown picture is. The picture that ends a seek is the one whose
// refresh cleared the video decoder's seek (it was pending before the refresh and is not
// after it); pictures shown before the decoder took the seek over are older ones.
class SeekWatch : public QObject
{
    Q_OBJECT
public:
    SeekWatch(MovieStreamer* player, const ReferencePictures& references)
        : _player(player)
        , _references(references)
    {
        _timer.setInterval(4);
        connect(&_timer, &QTimer::timeout, this, &SeekWatch::Refresh);
        _timer.start();
    }

    void Refresh()
    {
        VideoDecoder* video = _player->Engine()->GetVideoDecoder();
        const bool pending = video->SeekPending();
        KVSkinLib::CamData camData;
        if (!_player->RefreshVideo(&_renderer, &camData))
            return;
        shown.append(_references.Identify(_renderer.yuv));
        // Until the sound of a run begins to play the pictures wait for it and no clock leads.
        AudioDecoder* audio = _player->Engine()->ActiveAudioDecoder();
        masterOffset.append(audio && !audio->IsPlaying() ? 0.0
                                                          : _player->Engine()->MasterClock() - _player->CurrentTime());
        if (pending && !video->SeekPending()) {
            seekAt = shown.size() - 1;
            seekTime = _player->CurrentTime();
            emit SeekPictureShown();
        }
    }

    QVector<int> shown; // reference index of every shown picture (-1: not recognised)
    QVector<double> masterOffset; // the master clock minus the shown picture's time, seconds
    int seekAt = -1;    // index into shown of the last seek picture
    double seekTime = -1;

signals:
    void SeekPictureShown();

private:
    MovieStreamer* _player;
    const ReferencePictures& _references;
    PlaneRenderer _renderer;
    QTimer _timer;
};

QString Pictures(const QVector<int>& indices)
{
    QStringList list;
    for (int index : indices)
        list << QString::number(index);
    return list.join(' ');
}

} // namespace

// Seeks land on the picture of their target: in movies whose key pictures are further apart
// than the seek distances, with B pictures, with and without sound, paused and playing.
class TestPlaybackSeek : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void seekSequenceShowsEachTarget_data();
    void seekSequenceShowsEachTarget();
    void pausedSeeksInARowEndOnTheLast_data();
    void pausedSeeksInARowEndOnTheLast();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    QMap<QString, ReferencePictures> m_references;
};

void TestPlaybackSeek::initTestCase()
{
    // Sound goes to a null sink: with sound the audio clock leads, without it the video's own.
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));

    // Each picture shows its index in binary: eight bars, white for a set bit.
    const QString bars = "color=c=black:s=160x96:r=30:d=3,geq=lum='if(mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)\\,235\\,16)'"
                         ":cb=128:cr=128";
    const QString sine = "sine=frequency=440:sample_rate=48000:duration=3";
    const QStringList gop30 = {"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-keyint_min", "30",
                               "-sc_threshold", "0", "-pix_fmt", "yuv420p"};
    QVERIFY(VarneskTest::MakeMovie(Path("bars-bf2.mp4"),
                                   QStringList{"-f", "lavfi", "-i", bars, "-f", "lavfi", "-i", sine} + gop30
                                       + QStringList{"-bf", "2", "-c:a", "aac", "-shortest"}));
    QVERIFY(VarneskTest::MakeMovie(Path("bars-bf3-silent.mp4"),
                                   QStringList{"-f", "lavfi", "-i", bars} + gop30
                                       + QStringList{"-bf", "3", "-x264-params", "b-pyramid=normal"}));
    QVERIFY(VarneskTest::MakeMovie(Path("bars-bf2.ts"), {"-i", Path("bars-bf2.mp4"), "-c", "copy"}));
    // A one-second camera file: 10 pictures per second, one key picture, sound.
    VarneskTest::CameraMp4Fixture::Options camera;
    camera.seconds = 1;
    QString error;
    QVERIFY2(VarneskTest::CameraMp4Fixture::Write(Path("camera.mp4"), camera, nullptr, &error), qPrintable(error));

    for (const char* file : {"bars-bf2.mp4", "bars-bf3-silent.mp4", "bars-bf2.ts", "camera.mp4"}) {
        ReferencePictures references;
        QVERIFY2(references.Load(Path(file)), file);
        m_references.insert(file, references);
    }
    QCOMPARE(m_references["bars-bf2.mp4"].luma.size(), 90);
    QCOMPARE(m_references["camera.mp4"].luma.size(), 10);
}

void TestPlaybackSeek::seekSequenceShowsEachTarget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("paused");
    for (const char* file : {"bars-bf2.mp4", "bars-bf3-silent.mp4", "bars-bf2.ts", "camera.mp4"}) {
        for (bool paused : {true, false})
            QTest::addRow("%s, %s", file, paused ? "paused" : "playing") << QString(file) << paused;
    }
}

void TestPlaybackSeek::seekSequenceShowsEachTarget()
{
    QFETCH(QString, file);
    QFETCH(bool, paused);
    const ReferencePictures& references = m_references[file];
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path(file), -1, -1));
    QVERIFY(player && player->IsValid());
    const double duration = player->Duration();
    const int count = references.pts.size();
    const double frame = references.end[0] - references.pts[0];
    // Forwards and backwards, between pictures, around picture boundaries and key pictures,
    // to the start, the last picture and the end.
    const QVector<double> targets = {0.18,
                                     references.pts[count * 6 / 10] + 0.4 * frame,
                                     references.pts[count / 3] - 0.0005,
                                     0.0,
                                     references.pts[count - 1],
                                     references.pts[count * 3 / 10] + 0.5 * frame,
                                     duration,
                                     references.pts[count / 3] + 0.0005,
                                     references.pts[2] - 0.0015,
                                     references.pts[count * 9 / 10],
                                     0.18};
    SeekWatch watch(player.get(), references);
    QSignalSpy stopped(player.get(), &MovieStreamerBase::MovieStopped);
    QStringList faults;
    auto picture = [&](int index) {
        return index < 0 ? QString("unknown") : QString("%1 (%2 s)").arg(index).arg(references.pts[index]);
    };
    for (double target : targets) {
        QTRY_VERIFY_WITH_TIMEOUT(!player->SeekPending(), VarneskTest::ScaledMs(10000));
        if (!paused && (!player->IsRunning() || player->Paused())) {
            // Playing: from the start, or on from where the player rests after a run.
            if (player->IsRunning())
                player->Pause();
            else
                player->Play();
            const int before = watch.shown.size();
            QTRY_VERIFY_WITH_TIMEOUT(watch.shown.size() >= before + 2, VarneskTest::ScaledMs(10000));
        }
        QSignalSpy seekShown(&watch, &SeekWatch::SeekPictureShown);
        QVERIFY2(player->Engine()->Seek(target, true, true), qPrintable(QString("seek to %1 s refused").arg(target)));
        QVERIFY2(seekShown.wait(VarneskTest::ScaledMs(10000)), qPrintable(QString("no picture for the seek to %1 s").arg(target)));
        const int expected = references.Expected(target);
        const int shown = watch.shown[watch.seekAt];
        if (shown != expected || std::fabs(watch.seekTime - references.pts[expected]) > 1e-5)
            faults << QString("seek to %1 s: picture %2, current time %3 s, instead of %4")
                          .arg(target)
                          .arg(picture(shown))
                          .arg(watch.seekTime)
                          .arg(picture(expected));
        if (!paused) {
            // Playing on from the seek picture, not from somewhere else.
            const int at = watch.seekAt;
            const int wanted = std::min(4, count - expected);
            QTRY_VERIFY_WITH_TIMEOUT(watch.shown.size() >= at + wanted, VarneskTest::ScaledMs(10000));
            const QVector<int> next = watch.shown.mid(at, wanted);
            bool onwards = true;
            for (int i = 1; i < next.size(); ++i)
                onwards = onwards && next[i] > next[i - 1] && next[i] <= next[i - 1] + 3;
            if (!onwards)
                faults << QString("after the seek to %1 s played on with pictures %2").arg(target).arg(Pictures(next));
            // The pictures follow the clock that leads them: it must tell the new place.
            for (int i = at; i < at + wanted; ++i) {
                if (std::fabs(watch.masterOffset[i]) > 0.5) {
                    faults << QString("after the seek to %1 s the master clock was %2 s off picture %3")
                                  .arg(target)
                                  .arg(watch.masterOffset[i])
                                  .arg(picture(watch.shown[i]));
                    break;
                }
            }
        }
        if (expected + (paused ? 3 : 8) >= count) {
            // The run may end by itself near the end; stopped here otherwise. Either way the
            // player comes to rest paused on the first picture.
            const int stops = stopped.count();
            player->Stop();
            QTRY_VERIFY_WITH_TIMEOUT(stopped.count() > stops, VarneskTest::ScaledMs(10000));
            QTRY_VERIFY_WITH_TIMEOUT(!player->SeekPending(), VarneskTest::ScaledMs(10000));
            QCOMPARE(watch.shown[watch.seekAt], 0);
        } else if (!paused) {
            player->Pause();
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

void TestPlaybackSeek::pausedSeeksInARowEndOnTheLast_data()
{
    QTest::addColumn<QString>("file");
    for (const char* file : {"bars-bf2.mp4", "bars-bf3-silent.mp4"})
        QTest::newRow(file) << QString(file);
}

// A scrub asks for seeks faster than they are served: none is refused, and the player ends
// on the picture of the last one.
void TestPlaybackSeek::pausedSeeksInARowEndOnTheLast()
{
    QFETCH(QString, file);
    const ReferencePictures& references = m_references[file];
    std::unique_ptr<MovieStreamer> player(MovieStreamer::LoadMovie(Path(file), -1, -1));
    QVERIFY(player && player->IsValid());
    SeekWatch watch(player.get(), references);
    QVERIFY(player->Engine()->Seek(0.5, true, true));
    QTRY_VERIFY_WITH_TIMEOUT(!player->SeekPending() && watch.seekAt >= 0, VarneskTest::ScaledMs(10000));
    QVERIFY(player->Paused());

    QVector<double> targets;
    for (int i = 0; i < 10; ++i)
        targets << 2.6 - 0.23 * i;
    int asked = 0;
    int refused = 0;
    QTimer seeker;
    seeker.setInterval(40);
    connect(&seeker, &QTimer::timeout, [&] {
        if (!player->Engine()->Seek(targets[asked], true, true))
            ++refused;
        if (++asked == targets.size())
            seeker.stop();
    });
    seeker.start();
    QTRY_VERIFY_WITH_TIMEOUT(asked == targets.size(), VarneskTest::ScaledMs(10000));
    QCOMPARE(refused, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!player->SeekPending(), VarneskTest::ScaledMs(10000));
    const int expected = references.Expected(targets.last());
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown.last(), expected, VarneskTest::ScaledMs(2000));
    QVERIFY(std::fabs(player->CurrentTime() - references.pts[expected]) < 1e-5);
    QVERIFY(player->Paused());
}

QTEST_GUILESS_MAIN(TestPlaybackSeek)
#include "tst_playbackseek.moc"
