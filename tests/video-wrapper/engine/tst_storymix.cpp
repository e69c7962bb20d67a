#include "LogCapture.h"
#include "MovieFixture.h"
#include "SoundtrackMix.h"
#include "StoryHighlight.h"
#include "StoryStreamer.h"
#include "TestTime.h"
#include "private/SoundtrackMixer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using Varnesk::SoundtrackMixer;
using Varnesk::SoundtrackPcm;
using Varnesk::StoryHighlight;
using Varnesk::StoryStreamer;
namespace SoundtrackMix = Varnesk::SoundtrackMix;

Q_DECLARE_METATYPE(AVSampleFormat)

namespace {

// A soundtrack whose frame k holds k modulo 20000 on the left and minus half of that on the
// right: the value heard tells the frame it came from.
constexpr int KRamp = 20000;
std::shared_ptr<const SoundtrackPcm> Ramp(int64_t frames)
{
    auto pcm = std::make_shared<SoundtrackPcm>();
    pcm->samples.resize(size_t(frames) * 2);
    for (int64_t k = 0; k < frames; ++k) {
        pcm->samples[size_t(2 * k)] = int16_t(k % KRamp);
        pcm->samples[size_t(2 * k + 1)] = int16_t(-(k % KRamp) / 2);
    }
    return pcm;
}

} // namespace

// The story's soundtrack mix without a sound server: the mixer on its own, and where the
// story player places the soundtrack under the clip that plays.
class TestStoryMix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mixerAddsTheFrameOfTheStoryTime_data();
    void mixerAddsTheFrameOfTheStoryTime();
    void exportAndPreviewShareTheGains();
    void storyPlacesTheSoundtrackUnderItsClip();

private:
    QTemporaryDir m_dir;
    LogCapture m_log;
};

void TestStoryMix::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No sound server: the clips play without an output, the soundtrack is still placed.
    qputenv("PULSE_SERVER", QByteArray("unix:" + m_dir.filePath("no-server").toUtf8()));
}

void TestStoryMix::mixerAddsTheFrameOfTheStoryTime_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<AVSampleFormat>("format");
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("moviePts");
    QTest::addColumn<double>("gain");
    // The soundtrack frame (at 48000 Hz, may lie between two) of the chunk's first frame; -1:
    // nothing is added.
    QTest::addColumn<double>("firstFrame");
    const double s = SoundtrackMixer::KRate;
    // A 4 s soundtrack.
    QTest::newRow("story time") << 48000 << 2 << AV_SAMPLE_FMT_S16 << 2.0 << 1.25 << 1.0 << 3.25 * s;
    QTest::newRow("looped") << 48000 << 2 << AV_SAMPLE_FMT_S16 << 10.0 << 3.0 << 1.0 << 1.0 * s;
    QTest::newRow("before the story") << 48000 << 2 << AV_SAMPLE_FMT_S16 << -2.0 << 1.0 << 1.0 << -1.0;
    QTest::newRow("gain") << 48000 << 2 << AV_SAMPLE_FMT_S16 << 0.0 << 0.5 << 0.5 << 0.5 * s;
    QTest::newRow("float output") << 48000 << 2 << AV_SAMPLE_FMT_FLT << 1.0 << 0.1 << 1.0 << 1.1 * s;
    QTest::newRow("mono output") << 48000 << 1 << AV_SAMPLE_FMT_S16 << 1.0 << 0.1 << 1.0 << 1.1 * s;
    QTest::newRow("44100 Hz output") << 44100 << 2 << AV_SAMPLE_FMT_S16 << 1.0 << 0.2 << 1.0 << 1.2 * s;
}

void TestStoryMix::mixerAddsTheFrameOfTheStoryTime()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(AVSampleFormat, format);
    QFETCH(double, shift);
    QFETCH(double, moviePts);
    QFETCH(double, gain);
    QFETCH(double, firstFrame);
    SoundtrackMixer mixer;
    const int64_t length = 4 * SoundtrackMixer::KRate;
    mixer.SetPcm(Ramp(length));
    mixer.Place(shift, gain);
    constexpr int KFrames = 480;
    const int bytesPerSample = av_get_bytes_per_sample(format);
    QByteArray chunk(KFrames * channels * bytesPerSample, '\0');
    mixer.MixInto(reinterpret_cast<uint8_t*>(chunk.data()), KFrames, format, channels, rate, moviePts);

    // The left channel's (or the only channel's) value of output frame k, in soundtrack units.
    const auto heard = [&](int k) {
        const int index = k * channels;
        if (format == AV_SAMPLE_FMT_FLT)
            return double(reinterpret_cast<const float*>(chunk.constData())[index]) * 32768.0;
        return double(reinterpret_cast<const qint16*>(chunk.constData())[index]);
    };
    if (firstFrame < 0) {
        for (int k = 0; k < KFrames; ++k)
            QCOMPARE(heard(k), 0.0);
        QCOMPARE(mixer.LastMixedFrame(), int64_t(-1));
        return;
    }
    for (int k : {0, 1, 100, KFrames - 1}) {
        const double frame = firstFrame + double(k) * SoundtrackMixer::KRate / rate;
        const double left = std::fmod(frame, KRamp);
        // A single channel has the mean of left and right.
        const double expected = gain * (channels == 1 ? (left - left / 2) / 2 : left);
        QVERIFY2(std::abs(heard(k) - expected) <= 1.0,
                 qPrintable(QString("frame %1: heard %2, expected %3").arg(k).arg(heard(k)).arg(expected)));
    }
    if (channels == 2 && format == AV_SAMPLE_FMT_S16 && rate == SoundtrackMixer::KRate) {
        const qint16 right = reinterpret_cast<const qint16*>(chunk.constData())[1];
        QCOMPARE(double(right), std::round(gain * -(std::fmod(firstFrame, KRamp) / 2)));
        QCOMPARE(mixer.LastMixedFrame(), int64_t(std::llround(firstFrame)) + KFrames - 1);
    }
}

void TestStoryMix::exportAndPreviewShareTheGains()
{
    // The export's mixing graph carries the gains the preview mixes with.
    const SoundtrackMix::Gains under = SoundtrackMix::StoryGains(true, false);
    QVERIFY(under.soundtrack > under.clip);
    QCOMPARE(SoundtrackMix::StoryGains(false, false).clip, 1.0);
    QCOMPARE(SoundtrackMix::StoryGains(false, false).soundtrack, 0.0);
    QCOMPARE(SoundtrackMix::StoryGains(true, true).clip, 0.0);
    QCOMPARE(SoundtrackMix::StoryGains(true, true).soundtrack, under.soundtrack);
    QCOMPARE(SoundtrackMix::SoundtrackFrameAt(10, 4), int64_t(2));
    QCOMPARE(SoundtrackMix::SoundtrackFrameAt(-1, 4), int64_t(-1));
    QCOMPARE(SoundtrackMix::SoundtrackFrameAt(3, 0), int64_t(-1));
}

void TestStoryMix::storyPlacesTheSoundtrackUnderItsClip()
{
    QStringList clips;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        clips << m_dir.filePath(name);
        QVERIFY(VarneskTest::MakeMovie(clips.last(), {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi",
                                                      "-i", "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v",
                                                      "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt",
                                                      "yuv420p", "-c:a", "aac"}));
    }
    const QString music = m_dir.filePath("music.wav");
    QVERIFY(VarneskTest::MakeMovie(music, {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100", "-t", "2"}));
    // [a 0.5-2.5 at 0, b 1.0-2.0 at 2, c 0.0-3.0 at 3]
    std::unique_ptr<StoryStreamer> story(StoryStreamer::LoadStory(
        {new StoryHighlight(clips[0], 0.5, 2.5), new StoryHighlight(clips[1], 1.0, 2.0),
         new StoryHighlight(clips[2], 0.0, 3.0)},
        music, QString()));
    QSignalSpy done(story.get(), &StoryStreamer::MusicSeekDone);
    QVERIFY(done.wait(VarneskTest::ScaledMs(20000)));
    QTRY_VERIFY_WITH_TIMEOUT(!story->IsOpeningFiles(), VarneskTest::ScaledMs(20000));
    const SoundtrackMixer* mix = story->Soundtrack();
    QVERIFY(mix->HasPcm());
    // Two seconds of 44.1 kHz sound, converted to the mixer's rate.
    QVERIFY2(std::abs(mix->Frames() - 2 * SoundtrackMixer::KRate) < 64, qPrintable(QString::number(mix->Frames())));
    const double soundtrackGain = SoundtrackMix::StoryGains(true, false).soundtrack;
    // Where the story time lies in the soundtrack, under the clip loaded: the movie time plus
    // the mixer's shift, counted in soundtrack frames.
    const auto frameOfMovieTime = [&](double movieSeconds) {
        return SoundtrackMix::SoundtrackFrameAt(std::llround((movieSeconds + mix->Shift()) * SoundtrackMixer::KRate),
                                                mix->Frames());
    };
    const auto loaded = [&](int index) {
        return story->GetCurrentPlayableItemIndex() == index && story->Engine() != nullptr;
    };

    // A seek into the second clip: 2.4 s of story is 1.4 s of its movie, 0.4 s into the
    // looped soundtrack's second round.
    story->Seek(2.4);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(1), VarneskTest::ScaledMs(10000));
    QCOMPARE(frameOfMovieTime(1.4), int64_t(std::llround(0.4 * SoundtrackMixer::KRate)));
    QCOMPARE(mix->Gain(), soundtrackGain);

    // A pause keeps it where it is, and so does playing on.
    story->Play();
    story->Pause();
    QCOMPARE(frameOfMovieTime(1.4), int64_t(std::llround(0.4 * SoundtrackMixer::KRate)));
    story->Pause();
    QCOMPARE(frameOfMovieTime(1.4), int64_t(std::llround(0.4 * SoundtrackMixer::KRate)));
    story->Pause();

    // The first clip trimmed by one second: the second one starts at 1.0 s of story.
    story->UpdateStoryHighlight(0, StoryHighlight(clips[0], 0.5, 1.5));
    QTRY_VERIFY_WITH_TIMEOUT(loaded(1), VarneskTest::ScaledMs(10000));
    QCOMPARE(frameOfMovieTime(1.4), int64_t(std::llround(1.4 * SoundtrackMixer::KRate)));

    // Moved to the front, it starts the story.
    const Varnesk::StoryPlayableElem* moved = story->GetPlayableItem(1);
    story->ReorderHighlights({1}, 0);
    QCOMPARE(story->GetPlayableItem(0), moved);
    QTRY_VERIFY_WITH_TIMEOUT(story->Engine() && story->GetCurrentPlayableItemIndex() >= 0, VarneskTest::ScaledMs(10000));
    QCOMPARE(story->GetPlayableItem(story->GetCurrentPlayableItemIndex()), moved);
    QCOMPARE(frameOfMovieTime(1.4), int64_t(std::llround(0.4 * SoundtrackMixer::KRate)));

    // Muted, the clip still has the soundtrack over it; removed, the soundtrack is silent.
    story->MuteHighlight(0, true);
    QCOMPARE(mix->Gain(), soundtrackGain);
    story->SetBackgroundMusic(QString());
    QCOMPARE(mix->Gain(), 0.0);
    QVERIFY(!mix->HasPcm());
}

QTEST_GUILESS_MAIN(TestStoryMix)
#include "tst_storymix.moc"
