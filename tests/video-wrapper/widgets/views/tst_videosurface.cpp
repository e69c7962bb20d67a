/*
 * Runs a real VideoSurface in an exposed window against media that the one-time setup generates in
 * a temporary directory, and checks its signals, player and view. Apart from the kvplay and
 * full-screen cases, each case gets its surface from MakeSurface, loads a movie, a tag or a story
 * into it, then seeks, plays or edits. Files open and pictures decode outside the test's own
 * thread, so results are polled against scaled deadlines, and a story has to pass StoryOpened
 * before its elements are relied on. The cases share av.mp4, two overlay lists and one log
 * capture, which is cleared just before the step whose messages matter.
 */
#include "ActionData.h"
#include "CameraMp4Fixture.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PulseNullSink.h"
#include "RenderTestSupport.h"
#include "Skin.h"
#include "StoryGraphicsView.h"
#include "StoryHighlight.h"
#include "TestTime.h"
#include "StoryStreamer.h"
#include "TestEnvironment.h"
#include "VideoControls.h"
#include "VideoGraphicsScene.h"
#include "VideoGraphicsView.h"
#include "VideoNativeWidget.h"
#include "VideoSurface.h"
#include "private/MovieStreamerPrivate.h"
#include "private/StoryReaderOpener.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using KVSkinLib::PositionedOverlays;
using Varnesk::MovieStreamer;
using Varnesk::StoryGraphicsView;
using Varnesk::StoryHighlight;
using Varnesk::StoryStreamer;
using Varnesk::VideoGraphicsView;
using Varnesk::VideoNativeWidget;
using Varnesk::VideoSurface;

namespace {

// How long a test waits for a seek or a picture: a deadline, scaled for a crowded machine.
const int KWaitMs = VarneskTest::ScaledMs(20000);

// The story's files open on the player's worker: true once they are open.
bool StoryOpened(VideoSurface* surface)
{
    // The spy waits only while the files are still opening: for a story that is already open the
    // signal has passed, and waiting for it would run into the deadline. Any other kind of player
    // fails the cast and gives false at once.
    StoryStreamer* story = qobject_cast<StoryStreamer*>(surface->GetMovieStreamer());
    return story && (!story->IsOpeningFiles() || QSignalSpy(story, &StoryStreamer::FilesOpened).wait(VarneskTest::ScaledMs(10000)));
}

} // namespace

// The player widget of the video and story pages: loading and unloading, keys, the story's
// overlays and edits, wrong-purpose calls, teardown while playing, and kvplay's grab of it.
class TestVideoSurface : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondLoadUnloadsTheFirstPlayerFirst();
    void volumeGivenToTheLoadIsNotEchoed();
    void arrowsSkipFiveSecondsOnlyForWholeMovies();
    void rightArrowNearTheEndPausesOnTheEnd();
    void spaceWaitsForTheFirstPictureThenToggles();
    void highlightSelectionSeeksToTheLastStart();
    void overrideHoldsBackTheElementsOverlays();
    void storyPlaysItsElementsInTurn();
    void storyEditsReachTheStoryPlayer();
    // QtTest calls the slot with the _data suffix first and then runs the test of the same name
    // once for each row it added, with init and cleanup around each run if the class has them.
    void gpsTraceFollowsEachElement_data();
    void gpsTraceFollowsEachElement();
    void initVideoWidgetKeepsOrReplacesTheView();
    void wrongPurposeCallsAreLoggedAndGoOn_data();
    void wrongPurposeCallsAreLoggedAndGoOn();
    void destroyedWhilePlayingUnloadsOnce_data();
    void destroyedWhilePlayingUnloadsOnce();
    void paintToggleAndUnloadRightAfterAJump();
    void kvplayGrabsTheSeekPicture();
    void playsAgainAfterFullScreenAndBack();

private:
    // Keeps whatever the cases write inside the temporary directory, so that names such as av.mp4
    // cannot clash with another run.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A surface of that purpose in an active window, with the graphics view.
    std::unique_ptr<VideoSurface> MakeSurface(VideoSurface::SurfacePurpose purpose);
    // Makes new elements at each call, so one story's elements are not shared with the next.
    QVector<StoryHighlight*> Story() const;
    // Seeks and waits until the picture of the seek is on screen.
    static bool SeekAndShow(VideoSurface& surface, double seconds);
    // Within 0.05 s counts as equal. One picture at 25 a second lasts 0.04 s, so a position that
    // rests on the start of the picture covering the target still matches: a seek to 2.03 that
    // shows the picture of 2.00 passes.
    static bool Near(double a, double b) { return std::abs(a - b) < 0.05; }
    static QStringList EngineThreads();

    // Declared before the sink and so destroyed after it: the sink works in a subdirectory of this
    // one, which QTemporaryDir removes together with its contents.
    QTemporaryDir m_dir;
    // Collects for the whole run. A case that searches it for a message clears it first, otherwise
    // it would find what an earlier case logged.
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    // The overlays of the first and the second element of Story(). They differ in gauge and
    // corner, so an announced list tells which element it belongs to.
    PositionedOverlays m_first;
    PositionedOverlays m_second;
};

// Runs once before the other slots. If a check fails here QtTest runs none of the cases, as they
// all need the sink or the files made below.
void TestVideoSurface::initTestCase()
{
    // The spies keep signal arguments as QVariant, which takes a custom type only once it is
    // registered. Without this the value<PositionedOverlays>() calls in the story cases would have
    // nothing to read.
    qRegisterMetaType<KVSkinLib::PositionedOverlays>("KVSkinLib::PositionedOverlays");
    // The gauges' pictures.
    Q_INIT_RESOURCE(kvskin);
    // The rate given to the sink is that of the sine track generated next, 48000 samples a second.
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    // Twelve seconds at 25 pictures a second are 300 pictures, with a key frame at least every 25,
    // so a seek has at most about a second to decode. The whole-second targets the cases use fall
    // on the start of a picture, as 2.0 s does on picture 50.
    QVERIFY(VarneskTest::MakeMovie(Path("av.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f",
                                                    "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "12",
                                                    "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                                                    "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    // Plain text under a movie's file name: the load has to fail on the content, since the file
    // exists and its extension looks right.
    QFile text(Path("notes.mp4"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a movie at all\n");
    text.close();
    using namespace KVSkinLib;
    m_first = {{OTSpeed, TopLeft, {}}};
    m_second = {{OTAltitude, BottomRight, {}}};
}

// Gives back a surface whose window is exposed and active, or null. It reports failure by null
// because QVERIFY leaves a function with a bare return and so fits only void ones; callers check
// the pointer with QVERIFY.
std::unique_ptr<VideoSurface> TestVideoSurface::MakeSurface(VideoSurface::SurfacePurpose purpose)
{
    auto surface = std::make_unique<VideoSurface>(nullptr, VideoSurface::STNone);
    surface->InitVideoWidget(purpose, VideoSurface::STGraphics);
    // The same 16:9 shape as the 320x180 test movie, one and a half times its size.
    surface->resize(480, 270);
    surface->show();
    if (!QTest::qWaitForWindowExposed(surface.get()))
        return nullptr;
    // Without a window manager the X server may not hand out focus: the application's own
    // active window is what the shortcuts ask for.
    surface->activateWindow();
    QApplication::setActiveWindow(surface.get());
    // Stops here when the window did not become active, since the key presses of the cases would
    // then have no effect and fail far from the cause.
    if (QApplication::activeWindow() != surface.get())
        return nullptr;
    return surface;
}

// Two cuts of 0.6 s from one file, at 1.0 and at 5.0, so the story lasts 1.2 s and its second
// element begins at story time 0.6. The elements are made with new, and the callers pass them
// straight on to LoadStory without deleting them.
QVector<StoryHighlight*> TestVideoSurface::Story() const
{
    return {new StoryHighlight(Path("av.mp4"), 1.0, 1.6, false, m_first),
            new StoryHighlight(Path("av.mp4"), 5.0, 5.6, false, m_second)};
}

// Polls until the seek has landed, for at most ten scaled seconds, and gives false when the time
// runs out. A player that is not a MovieStreamer is judged only by its first picture and its
// pending flag, since its position is not compared.
bool TestVideoSurface::SeekAndShow(VideoSurface& surface, double seconds)
{
    MovieStreamer* player = qobject_cast<MovieStreamer*>(surface.GetMovieStreamer());
    surface.Seek(seconds);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < VarneskTest::ScaledMs(10000)) {
        // The wait comes before the checks so that the event loop turns at least once after the
        // seek, and keeps turning between polls; the surface takes in new pictures only while it
        // does.
        QTest::qWait(10);
        if (!surface.IsFirstFrameRefreshed() || surface.GetMovieStreamer()->SeekPending())
            continue;
        // No longer pending is not enough: the position must match the target too. A target in the
        // last 0.05 s is accepted as it is, because the last picture begins before the end of the
        // stream.
        if (!player || Near(player->CurrentTime(), seconds) || seconds >= player->EndTime() - 0.05)
            return true;
    }
    return false;
}

// Names the playback threads of this process that are still alive, read from Linux's /proc. The
// kernel cuts thread names to 15 characters, hence the clipped prefixes: "VideoDecoderThr" is
// exactly 15 long.
QStringList TestVideoSurface::EngineThreads()
{
    QStringList names;
    const QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread can end between the listing and this open, so an entry that cannot be read is
        // skipped and not treated as an error.
        QFile comm(tasks.filePath(task + "/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends the name with a newline, which would defeat the exact comparison with
        // "FrameReader".
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name == "FrameReader" || name.startsWith("VideoDecoderThr") || name.startsWith("AudioDecoderThr"))
            names.append(name);
    }
    return names;
}

// Records the announcements of several loads in order, each with a note on whether the first
// player still exists at that moment. That shows both the order of unload and load and that two
// players are never alive together.
void TestVideoSurface::secondLoadUnloadsTheFirstPlayerFirst()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QSignalSpy unloaded(surface.get(), &VideoSurface::MovieUnloaded);
    // Unloading an empty surface is allowed and announces nothing.
    surface->UnloadMovie();
    QCOMPARE(unloaded.count(), 0);

    QStringList events;
    // A QPointer turns null when its object is destroyed, so the handlers below can test for the
    // old player without touching freed memory.
    QPointer<MovieStreamer> first;
    // The plain text "unloaded" means that the player was already destroyed when the signal came.
    connect(surface.get(), &VideoSurface::MovieUnloaded, this, [&] { events << (first ? "unloaded, first alive" : "unloaded"); });
    // On the first load the pointer is still null, so "loaded" is noted and the player remembered.
    // On the second the pointer is null again because that player is gone, so the note is the same
    // and the new player takes its place.
    connect(surface.get(), &VideoSurface::MovieLoaded, this, [&](MovieStreamer* streamer) {
        events << (first ? "loaded, first alive" : "loaded");
        if (!first)
            first = streamer;
        // Queries answer as if nothing were loaded while the announcement runs.
        QVERIFY(!surface->GetMovieStreamer());
    });
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    QVERIFY(first);
    QCOMPARE(surface->GetMovieStreamer(), first.data());
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    // Had the old player outlived either announcement, one of these entries would end in "first
    // alive".
    QCOMPARE(events, (QStringList{"loaded", "unloaded", "loaded"}));

    // Not a movie: the loaded one goes, nothing new comes.
    events.clear();
    // The unload happens although the new file turns out to be unusable, so a failed load leaves
    // the surface empty instead of going back to the former movie.
    QVERIFY(!surface->LoadMovie(Path("notes.mp4"), 1.0));
    QCOMPARE(events, QStringList{"unloaded"});
    QVERIFY(!surface->GetMovieStreamer());
    QVERIFY(!surface->IsRunning());
    // With no player the position reads as zero, so callers need no check of their own.
    QCOMPARE(surface->CurrentTime(), 0.0);
    // The failed load has already unloaded, so this call must not announce it a second time.
    surface->UnloadMovie();
    QCOMPARE(events, QStringList{"unloaded"});
}

// A volume passed in with the load is set without a signal, whereas a later change on the player
// is passed on by the surface. A listener that stores the volume therefore does not hear back the
// value it supplied.
void TestVideoSurface::volumeGivenToTheLoadIsNotEchoed()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QSignalSpy volume(surface.get(), &VideoSurface::VolumeChanged);
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 0.5));
    MovieStreamer* player = qobject_cast<MovieStreamer*>(surface->GetMovieStreamer());
    QVERIFY(player && player->HasAudioStream());
    QCOMPARE(player->Volume(), 0.5);
    QCOMPARE(volume.count(), 0);
    player->Volume(0.25);
    QCOMPARE(volume.count(), 1);
    QCOMPARE(volume.at(0).at(0).toDouble(), 0.25);
}

// With a tag loaded the arrow keys do nothing; with a whole movie they move by five seconds and
// stop at the start.
void TestVideoSurface::arrowsSkipFiveSecondsOnlyForWholeMovies()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QSignalSpy forward(surface.get(), &VideoSurface::SkippedForward);
    QSignalSpy backward(surface.get(), &VideoSurface::SkippedBackward);

    // A range from 1.0 to 4.0 s is shorter than one skip, so from 2.0 either arrow would leave it:
    // to 7.0 or to -3.0.
    KVTag tag;
    tag.start = 1.0f;
    tag.end = 4.0f;
    QVERIFY(surface->LoadTag(Path("av.mp4"), tag, 1.0));
    QVERIFY(surface->IsHighlightMode());
    QVERIFY(SeekAndShow(*surface, 2.0));
    QTest::keyClick(surface.get(), Qt::Key_Right);
    QTest::keyClick(surface.get(), Qt::Key_Left);
    // Neither key may even announce a skip. As counts cannot be negative, a sum of zero means both
    // are zero.
    QCOMPARE(forward.count() + backward.count(), 0);
    QVERIFY(Near(surface->CurrentTime(), 2.0));

    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    QVERIFY(!surface->IsHighlightMode());
    QVERIFY(SeekAndShow(*surface, 2.0));
    QTest::keyClick(surface.get(), Qt::Key_Right);
    QCOMPARE(forward.count(), 1);
    // 2.0 + 5 = 7.0, and the left arrow then gives 7.0 - 5 = 2.0. Each press waits until the one
    // before has landed, so that it starts from a known position.
    QTRY_VERIFY_WITH_TIMEOUT(!surface->GetMovieStreamer()->SeekPending() && Near(surface->CurrentTime(), 7.0), KWaitMs);
    QTest::keyClick(surface.get(), Qt::Key_Left);
    QCOMPARE(backward.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!surface->GetMovieStreamer()->SeekPending() && Near(surface->CurrentTime(), 2.0), KWaitMs);
    // From 2.0 back to the start, not below it.
    QTest::keyClick(surface.get(), Qt::Key_Left);
    QCOMPARE(backward.count(), 2);
    // 2.0 - 5 would be -3.0 and is cut to 0.0. The skip is still announced, which the count of 2
    // above confirms.
    QTRY_VERIFY_WITH_TIMEOUT(!surface->GetMovieStreamer()->SeekPending() && Near(surface->CurrentTime(), 0.0), KWaitMs);
    // The movie was never played, and skipping must not start it.
    QVERIFY(surface->IsPaused());
}

// Skips from a playing position less than five seconds before the end, and expects the player to
// pause there instead of refusing the skip.
void TestVideoSurface::rightArrowNearTheEndPausesOnTheEnd()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    MovieStreamer* player = qobject_cast<MovieStreamer*>(surface->GetMovieStreamer());
    const double end = player->EndTime();
    // For a 12 s file this is about 8.7 s. Playing on to 9.0 or later proves that the movie runs,
    // and a skip of five seconds from there would reach 14 s.
    QVERIFY(SeekAndShow(*surface, end - 3.3));
    surface->PlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(!surface->IsPaused() && surface->CurrentTime() >= end - 3.0, KWaitMs);
    QSignalSpy forward(surface.get(), &VideoSurface::SkippedForward);
    QSignalSpy stopped(player, &MovieStreamer::MovieStopped);
    // Cleared right before the key press, so that the last check sees only what the skip logged.
    m_log.Clear();
    QTest::keyClick(surface.get(), Qt::Key_Right);
    QCOMPARE(forward.count(), 1);
    // The pause takes effect with the key press itself, before the seek has landed.
    QVERIFY(surface->IsPaused());
    // The seek to the end shows the last picture, which begins one picture before the end;
    // or the engine reaches the end of the stream first and the player rests on its start.
    QTRY_VERIFY2_WITH_TIMEOUT((!player->SeekPending() && surface->CurrentTime() > end - 0.1) || stopped.count() > 0,
                              qPrintable(QString("at %1 of %2").arg(surface->CurrentTime()).arg(end)), KWaitMs);
    QVERIFY(surface->IsPaused());
    // A skip past the end has to be shortened to the end, not handed on as it is and turned down
    // with this message.
    QVERIFY(!m_log.Contains("Cannot seek beyond video duration"));
}

// Follows the space key through three states: no picture yet, where it does nothing; a running
// player, where it toggles the pause; and a stopped player, where it starts a new run.
void TestVideoSurface::spaceWaitsForTheFirstPictureThenToggles()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    MovieStreamer* player = qobject_cast<MovieStreamer*>(surface->GetMovieStreamer());
    // Sent straight after the load, before the event loop could bring a picture.
    QTest::keyClick(surface.get(), Qt::Key_Space);
    QVERIFY(!surface->IsRunning());

    // The seek starts a run that is paused on its picture, which is the state the toggle needs.
    QVERIFY(SeekAndShow(*surface, 1.0));
    QVERIFY(surface->IsRunning() && surface->IsPaused());
    QTest::keyClick(surface.get(), Qt::Key_Space);
    QVERIFY(surface->IsRunning() && !surface->IsPaused());
    QTRY_VERIFY_WITH_TIMEOUT(surface->CurrentTime() > 1.2, KWaitMs);
    QTest::keyClick(surface.get(), Qt::Key_Space);
    QVERIFY(surface->IsPaused());

    // Stopped where it was, without the rest on the first picture.
    player->Engine()->Stop(false);
    QVERIFY(!surface->IsRunning());
    QSignalSpy played(player, &MovieStreamer::MoviePlayed);
    player->Pause(); // the run that starts is not paused
    QTest::keyClick(surface.get(), Qt::Key_Space);
    // A stopped player cannot be resumed, so the key has to begin a new run, which the MoviePlayed
    // signal confirms.
    QVERIFY(surface->IsRunning());
    QVERIFY(played.count() >= 1);
}

// A new selection moves the player to the start of the tag that comes last in the list, and only
// when the second argument is true.
void TestVideoSurface::highlightSelectionSeeksToTheLastStart()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    QVERIFY(SeekAndShow(*surface, 1.0));
    QList<KVTag> tags;
    // Deliberately out of order: the last entry starts at 4.0 while the latest start is 8.0, so a
    // jump to the maximum would be told apart from a jump to the last.
    for (float start : {2.0f, 8.0f, 4.0f}) {
        KVTag tag(true);
        tag.start = start;
        tag.end = start + 1;
        tags.append(tag);
    }
    surface->HighlightsSelectionChanged({}, true);
    // A seek that should not happen gives no signal to wait for, so the case leaves it 100 ms to
    // show itself.
    QTest::qWait(100);
    QVERIFY(Near(surface->CurrentTime(), 1.0));
    surface->HighlightsSelectionChanged(tags, true);
    QTRY_VERIFY_WITH_TIMEOUT(!surface->GetMovieStreamer()->SeekPending() && Near(surface->CurrentTime(), 4.0), KWaitMs);
    // The last of these two tags starts at 8.0, so a seek made in spite of the false argument
    // would leave 4.0.
    surface->HighlightsSelectionChanged(tags.mid(0, 2), false);
    QTest::qWait(100);
    QVERIFY(Near(surface->CurrentTime(), 4.0));
}

// While an override is active the view shows the override, and changes of the playing element
// announce nothing. Stopping it brings back the overlays of whichever element is current by then.
void TestVideoSurface::overrideHoldsBackTheElementsOverlays()
{
    auto surface = MakeSurface(VideoSurface::SPStory);
    QVERIFY(surface);
    QSignalSpy overlays(surface.get(), &VideoSurface::OverlaysChanged);
    // The list carried by the latest announcement; it may be called only after at least one signal
    // has been counted.
    const auto last = [&overlays] { return overlays.last().at(0).value<PositionedOverlays>(); };

    // Without a story the override is kept but announces nothing.
    using namespace KVSkinLib;
    const PositionedOverlays preview{{OTGForce, TopRight, {}}};
    surface->OverrideOverlays(preview);
    QCOMPARE(overlays.count(), 0);
    QVERIFY(surface->LoadStory(Story(), QString(), QString()));
    QVERIFY(StoryOpened(surface.get()));
    QVERIFY(surface->IsOverridingOverlays());
    // The override set before the load outlives it, so the first element's own overlays are not
    // announced.
    QCOMPARE(overlays.count(), 0);
    surface->StopOverridingOverlays();
    QCOMPARE(overlays.count(), 1);
    QCOMPARE(last(), m_first);
    StoryGraphicsView* view = qobject_cast<StoryGraphicsView*>(surface->GetVideoWidget());
    QCOMPARE(view->GetVideoScene()->GetPositionedOverlays(), m_first);

    surface->OverrideOverlays(preview);
    QCOMPARE(overlays.count(), 2);
    QCOMPARE(last(), preview);
    // The current index changes at once, but the count of announcements stays at 2 because the
    // preview still holds.
    surface->SeekToPlayableItem(1);
    StoryStreamer* story = qobject_cast<StoryStreamer*>(surface->GetMovieStreamer());
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    QCOMPARE(overlays.count(), 2);
    // Gives the second element's list, not the first's that was current when the override began.
    surface->StopOverridingOverlays();
    QCOMPARE(overlays.count(), 3);
    QCOMPARE(last(), m_second);
    // Stopping when no override is active stays silent.
    surface->StopOverridingOverlays();
    QCOMPARE(overlays.count(), 3);

    // Another element's overlays are stored silently; the playing one's are announced.
    const PositionedOverlays other{{OTHeartRate, BottomLeft, {}}};
    surface->SetHighlightOverlays(0, other);
    QCOMPARE(overlays.count(), 3);
    QCOMPARE(story->GetHighlightOverlays(0), other);
    surface->SetHighlightOverlays(1, other);
    QCOMPARE(overlays.count(), 4);
    QCOMPARE(view->GetVideoScene()->GetPositionedOverlays(), other);
}

// Plays a story through its cut to the end and checks the order of elements, the overlays
// announced for each and the state it rests in.
void TestVideoSurface::storyPlaysItsElementsInTurn()
{
    auto surface = MakeSurface(VideoSurface::SPStory);
    QVERIFY(surface);
    QSignalSpy overlays(surface.get(), &VideoSurface::OverlaysChanged);
    // The setup makes neither the music nor the outro file, and the story still opens. The count
    // of 2 and the 1.2 s below show that only the two highlights are playable items.
    QVERIFY(surface->LoadStory(Story(), "music.m4a", "outro.mp4"));
    QVERIFY(StoryOpened(surface.get()));
    StoryStreamer* story = qobject_cast<StoryStreamer*>(surface->GetMovieStreamer());
    QVERIFY(story);
    QCOMPARE(story->GetPlayableItemsCount(), 2);
    // 5.6 - 5.0 is not exactly 0.6 in binary; QCOMPARE compares doubles with a relative tolerance,
    // so the sum still matches.
    QCOMPARE(story->Duration(), 1.2);
    QCOMPARE(story->VideoSize(), QSize(320, 180));
    // Both spies are made before playback starts, so that neither the cut nor the end can be
    // missed.
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);

    surface->PlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 1, KWaitMs);
    // The first element is already loaded when play begins, so the first announcement is that of
    // element 1.
    QCOMPARE(loaded.at(0).at(0).toInt(), 1);
    // Story time runs on across the cut: anything above 0.6 lies in the second element, though its
    // file position is above 5.0.
    QTRY_VERIFY_WITH_TIMEOUT(story->CurrentTime() > 0.6, KWaitMs);
    QVERIFY(story->CurrentTime() <= 1.2);
    QCOMPARE(overlays.last().at(0).value<PositionedOverlays>(), m_second);
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(5000)));
    // At the end the story rests paused on its first picture, its element loaded once its
    // decoders are prepared.
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.last().at(0).toInt(), 0, KWaitMs);
    QCOMPARE(overlays.last().at(0).value<PositionedOverlays>(), m_first);
    QTRY_VERIFY_WITH_TIMEOUT(!story->SeekPending() && Near(story->CurrentTime(), 0.0), KWaitMs);
    QVERIFY(story->Paused());
}

// Adds, reorders, deletes, changes and mutes elements, and after each step checks the list and the
// current index. The elements have different start times, so these serve as their names.
void TestVideoSurface::storyEditsReachTheStoryPlayer()
{
    auto surface = MakeSurface(VideoSurface::SPStory);
    QVERIFY(surface);
    // Without a story player the elements stay the caller's.
    QVector<StoryHighlight*> spare{new StoryHighlight(Path("av.mp4"), 8.0, 9.0)};
    // A refused call leaves the element untouched, which is why the same vector can be added again
    // once the story is loaded.
    QVERIFY(!surface->AddStoryHighlights(spare));
    QVERIFY(surface->LoadStory({new StoryHighlight(Path("av.mp4"), 0.0, 1.0),
                                new StoryHighlight(Path("av.mp4"), 2.0, 3.0),
                                new StoryHighlight(Path("av.mp4"), 4.0, 5.0)},
                               QString(), QString()));
    QVERIFY(StoryOpened(surface.get()));
    StoryStreamer* story = qobject_cast<StoryStreamer*>(surface->GetMovieStreamer());
    // The start times in list order, for instance {0, 2, 4, 8} after the addition.
    const auto starts = [story] {
        QVector<double> result;
        for (int i = 0; i < story->GetPlayableItemsCount(); ++i)
            result.append(story->GetPlayableItem(i)->GetStartTimeSeconds());
        return result;
    };
    QVERIFY(surface->AddStoryHighlights(spare));
    QCOMPARE(starts(), (QVector<double>{0.0, 2.0, 4.0, 8.0}));

    // Positions come highest first; the destination is a place in the list without them.
    surface->ReorderHighlights({3, 2}, 0);
    QCOMPARE(starts(), (QVector<double>{4.0, 8.0, 0.0, 2.0}));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    // The two elements ahead of it last one second each.
    QCOMPARE(story->GetPlayableItemOffset(2), 2.0);
    // Taking out 4 leaves {8, 0, 2}, so place 3 is the end of the shortened list. The current
    // index goes with the moved element from 0 to 3.
    surface->ReorderHighlights({0}, 3);
    QCOMPARE(starts(), (QVector<double>{8.0, 0.0, 2.0, 4.0}));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 3);

    // Highest first again: removing position 3 does not shift position 0, whereas the other order
    // would make the second index point past its element. The current element is among those
    // deleted, and the index falls back to 0.
    surface->DeleteStoryPlayableElems({3, 0});
    QCOMPARE(starts(), (QVector<double>{0.0, 2.0}));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);

    // Another element than the current one changes without disturbing the loaded one.
    surface->UpdateStoryHighlight(1, StoryHighlight(Path("av.mp4"), 2.0, 4.5, true));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    QCOMPARE(story->Duration(), 3.5);
    QVERIFY(story->GetPlayableItem(1)->IsMuted());
    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    surface->SeekToPlayableItem(1);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 1);
    // The index moves at once but the engine may come only when the element has loaded, so the
    // engine is tested here before the next lines call into it.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && story->Engine(), KWaitMs);
    QCOMPARE(loaded.last().at(0).toInt(), 1);
    QCOMPARE(story->Engine()->Volume(), 0);
    // Unmuting the playing element reaches its engine at once: the volume goes from 0 to the full
    // 256 without a reload.
    surface->MuteHighlight(1, false);
    QCOMPARE(story->Engine()->Volume(), 256);
    QTRY_VERIFY_WITH_TIMEOUT(!story->SeekPending() && Near(story->CurrentTime(), 1.0), KWaitMs);
}

// The second row gives the elements no overlays, so the gauge can come only from the preview.
void TestVideoSurface::gpsTraceFollowsEachElement_data()
{
    QTest::addColumn<bool>("overridden");
    QTest::newRow("the elements' own overlays") << false;
    QTest::newRow("an overlay preview") << true;
}

// The trace of a story of two camera files: after each cut the gauge draws the new element's
// own ride, also while a preview holds back the elements' overlays.
void TestVideoSurface::gpsTraceFollowsEachElement()
{
    QFETCH(bool, overridden);
    using namespace KVSkinLib;
    QStringList files;
    // Different seeds give the two files different rides; the check that the two reference
    // pictures differ relies on it.
    for (quint32 seed : {3u, 41u}) {
        VarneskTest::CameraMp4Fixture::Options options;
        options.seconds = 3;
        options.seed = seed;
        options.previewTrack = false;
        files << Path(QString("ride%1.mp4").arg(seed));
        QVERIFY(VarneskTest::CameraMp4Fixture::Write(files.last(), options));
    }
    auto surface = MakeSurface(VideoSurface::SPStory);
    QVERIFY(surface);
    const PositionedOverlays trace{{OTGpsTrace, BottomLeft, {}}};
    // Each cut lasts 0.8 s, long enough to play and short enough that the whole story ends within
    // the waits below.
    QVERIFY(surface->LoadStory({new StoryHighlight(files[0], 0.5, 1.3, false, overridden ? PositionedOverlays() : trace),
                                new StoryHighlight(files[1], 0.5, 1.3, false, overridden ? PositionedOverlays() : trace)},
                               QString(), QString()));
    QVERIFY(StoryOpened(surface.get()));
    // The preview shows a trace over elements that have none of their own.
    if (overridden)
        surface->OverrideOverlays(trace);
    StoryStreamer* story = qobject_cast<StoryStreamer*>(surface->GetMovieStreamer());
    StoryGraphicsView* view = qobject_cast<StoryGraphicsView*>(surface->GetVideoWidget());
    Varnesk::VideoGraphicsScene* scene = view->GetVideoScene();
    surface->SeekToPlayableItem(0);
    QTRY_VERIFY_WITH_TIMEOUT(surface->IsFirstFrameRefreshed() && !story->SeekPending(), KWaitMs);
    scene->SetOverlays(scene->GetPositionedOverlays());
    // Kept for its viewport, which the reference gauges must share if their pictures are to match
    // pixel by pixel.
    QSharedPointer<Skin> gauge = scene->GetSkin(trace[0]);
    QVERIFY(gauge);

    // What the gauge draws over each file's ride, laid out like the scene's.
    QVector<QImage> rides;
    for (const QString& file : files) {
        // The data lives only to the end of the loop's turn, so the picture has to be drawn within
        // it.
        std::unique_ptr<Varnesk::ActionDataManager> data(Varnesk::ActionDataManager::CreateInstance(file));
        QVERIFY(data);
        QSharedPointer<Skin> skin = Skin::CreateSkin(OTGpsTrace);
        skin->SetReferentOrigin(BottomLeft);
        skin->SetViewport(gauge->Viewport());
        skin->Init(data.get(), HTManual);
        rides.append(skin->ToImage(QImage::Format_ARGB32_Premultiplied));
    }
    // If both files drew the same trace, the comparisons after the cut would pass even with a
    // gauge stuck on the old ride.
    QVERIFY(rides[0] != rides[1]);
    // Asks the scene for the skin at each call instead of reusing the one fetched above, as the
    // scene may have put another in its place at a cut.
    const auto drawn = [&] { return scene->GetSkin(trace[0])->ToImage(QImage::Format_ARGB32_Premultiplied); };
    QCOMPARE(drawn(), rides[0]);

    QSignalSpy loaded(story, &StoryStreamer::HighlightLoaded);
    QSignalSpy stopped(story, &StoryStreamer::MovieStopped);
    surface->PlayMovie();
    QVERIFY(loaded.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(loaded.last().at(0).toInt(), 1);
    QCOMPARE(drawn(), rides[1]);
    QVERIFY(stopped.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 0);
    // The first element comes back once its decoders are prepared.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.last().at(0).toInt(), 0, KWaitMs);
    // Resting on the first element again must also bring back its ride, not leave that of the last
    // one played.
    QCOMPARE(drawn(), rides[0]);
    QCOMPARE(surface->IsOverridingOverlays(), overridden);
}

// Asking for the view that is already there keeps the same widget. Asking for another type
// replaces it, and the loaded player moves over to the new one without a reload.
void TestVideoSurface::initVideoWidgetKeepsOrReplacesTheView()
{
    auto surface = MakeSurface(VideoSurface::SPMovie);
    QVERIFY(surface);
    QWidget* widget = surface->GetVideoWidget();
    QCOMPARE(widget->objectName(), QString("_videoWidget"));
    surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    QCOMPARE(surface->GetVideoWidget(), widget);

    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    MovieStreamer* player = qobject_cast<MovieStreamer*>(surface->GetMovieStreamer());
    surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STNative);
    VideoNativeWidget* native = qobject_cast<VideoNativeWidget*>(surface->GetVideoWidget());
    QVERIFY(native);
    // The same player as before the switch, so playback state is not lost with the old view.
    QCOMPARE(native->GetMovieStreamer(), player);
    surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    VideoGraphicsView* view = qobject_cast<VideoGraphicsView*>(surface->GetVideoWidget());
    QVERIFY(view);
    // The graphics view has controls that hold the player as well, so they have to be connected
    // again after the switch.
    QCOMPARE(view->GetVideoControls()->GetMovieStreamer(), player);
    QVERIFY(!view->GetVideoControls()->isHidden());

    // The native widget hears highlights, with its own copy of the record.
    KVTag tag;
    tag.start = 1.0f;
    tag.end = 2.0f;
    surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STNative);
    QVERIFY(surface->LoadTag(Path("av.mp4"), tag, 1.0));
    // Fetched again because the widget has been replaced twice since the pointer was first set.
    native = qobject_cast<VideoNativeWidget*>(surface->GetVideoWidget());
    QCOMPARE(native->GetMovieStreamer(), surface->GetMovieStreamer());
    surface->UnloadMovie();
    // The widget must let go of the player when it is unloaded, or it would keep a pointer to a
    // destroyed object.
    QVERIFY(!native->GetMovieStreamer());
    QVERIFY(!surface->IsFirstFrameRefreshed());
}

// Each row names a purpose, the call to make on such a surface and the condition whose text the
// failed assertion logs.
void TestVideoSurface::wrongPurposeCallsAreLoggedAndGoOn_data()
{
    QTest::addColumn<int>("purpose");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("condition");
    // The column is declared as int and a value must have its column's type, so the enumerators go
    // through int constants; the test converts them back.
    const int movie = VideoSurface::SPMovie;
    const int story = VideoSurface::SPStory;
    QTest::newRow("LoadMovie on a story surface") << story << "LoadMovie" << "SPMovie == _surfacePurpose";
    QTest::newRow("LoadTag on a story surface") << story << "LoadTag" << "SPMovie == _surfacePurpose";
    QTest::newRow("selection on a story surface") << story << "HighlightsSelectionChanged"
                                                  << "SPMovie == _surfacePurpose";
    QTest::newRow("LoadStory on a movie surface") << movie << "LoadStory" << "SPStory == _surfacePurpose";
    QTest::newRow("placeholders on a movie surface") << movie << "ShowOverlayPositionPlaceholders"
                                                     << "SPStory == _surfacePurpose";
    QTest::newRow("item seek on a movie surface") << movie << "SeekToPlayableItem" << "SPStory == _surfacePurpose";
    QTest::newRow("mute without a story") << movie << "MuteHighlight" << "NULL != storyStreamer";
    QTest::newRow("negative element") << story << "OnStoryHighlightLoaded" << "hlIndex >= 0";
    QTest::newRow("movie view over a story") << story << "InitVideoWidget" << "NULL != movieStreamer";
}

// A failed assertion here is a log entry, not an abort: the call must still do its work, or at
// least return, and leave the condition in the log.
void TestVideoSurface::wrongPurposeCallsAreLoggedAndGoOn()
{
    QFETCH(int, purpose);
    QFETCH(QString, call);
    QFETCH(QString, condition);
    auto surface = MakeSurface(VideoSurface::SurfacePurpose(purpose));
    QVERIFY(surface);
    m_log.Clear();
    KVTag tag;
    tag.start = 1.0f;
    tag.end = 2.0f;
    // Stays true for the calls that have no result to look at, such as the seek without a story:
    // for them returning is enough.
    bool wentOn = true;
    if (call == "LoadMovie")
        wentOn = surface->LoadMovie(Path("av.mp4"), 1.0) && surface->GetMovieStreamer();
    else if (call == "LoadTag")
        wentOn = surface->LoadTag(Path("av.mp4"), tag, 1.0) && surface->IsHighlightMode();
    else if (call == "HighlightsSelectionChanged")
        surface->HighlightsSelectionChanged({tag}, true);
    else if (call == "LoadStory")
        wentOn = surface->LoadStory(Story(), QString(), QString());
    else if (call == "ShowOverlayPositionPlaceholders") {
        QSignalSpy shown(surface.get(), &VideoSurface::ShowOverlayPlaceholders);
        surface->ShowOverlayPositionPlaceholders(true);
        wentOn = shown.count() == 1;
    } else if (call == "SeekToPlayableItem")
        surface->SeekToPlayableItem(0);
    else if (call == "MuteHighlight")
        surface->MuteHighlight(0, true);
    else if (call == "OnStoryHighlightLoaded") {
        QVERIFY(surface->LoadStory(Story(), QString(), QString()));
        QVERIFY(StoryOpened(surface.get()));
        QSignalSpy overlays(surface.get(), &VideoSurface::OverlaysChanged);
        surface->OnStoryHighlightLoaded(-1);
        // The negative index must not be looked up in the story; it leads to a single announcement
        // of an empty list.
        wentOn = overlays.count() == 1 && overlays.at(0).at(0).value<PositionedOverlays>().isEmpty();
    } else if (call == "InitVideoWidget") {
        QVERIFY(surface->LoadStory(Story(), QString(), QString()));
        QVERIFY(StoryOpened(surface.get()));
        QSignalSpy loaded(surface.get(), &VideoSurface::MovieLoaded);
        surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
        // The view changes to the movie's kind, but the story player is not announced as a loaded
        // movie.
        wentOn = loaded.isEmpty() && qobject_cast<VideoGraphicsView*>(surface->GetVideoWidget());
    }
    QVERIFY(wentOn);
    QVERIFY2(m_log.Contains(QString("Assertion '%1' failed").arg(condition)), qPrintable(m_log.Text()));
}

void TestVideoSurface::destroyedWhilePlayingUnloadsOnce_data()
{
    QTest::addColumn<bool>("story");
    QTest::newRow("movie") << false;
    QTest::newRow("story") << true;
}

// Destroys a surface in the middle of playback and expects one unload signal, a destroyed player
// and no engine threads left behind.
void TestVideoSurface::destroyedWhilePlayingUnloadsOnce()
{
    QFETCH(bool, story);
    auto surface = MakeSurface(story ? VideoSurface::SPStory : VideoSurface::SPMovie);
    QVERIFY(surface);
    if (story) {
        QVERIFY(surface->LoadStory(Story(), QString(), QString()));
        QVERIFY(StoryOpened(surface.get()));
    } else {
        QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    }
    surface->PlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(surface->IsRunning() && !surface->IsPaused() && surface->CurrentTime() > 0.2, KWaitMs);
    // Makes sure that there are threads to end; without it the empty list at the close would prove
    // nothing.
    QVERIFY(!EngineThreads().isEmpty());
    QPointer<QObject> player = surface->GetMovieStreamer();
    // The spy keeps its count after the surface is gone, so signals sent from the destructor can
    // still be checked.
    QSignalSpy unloaded(surface.get(), &VideoSurface::MovieUnloaded);
    surface.reset();
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!player);
    // The engine has waited for its threads; each leaves the process list a moment after it
    // reported its end (Qt's threads are detached), later on a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(EngineThreads(), QStringList(), KWaitMs);
}

// A click on an element of another file (not the next element, whose decoders are prepared
// ahead), and before that element has loaded: an overlay edit of it is shown at once, the
// surface paints with its gauges, the space key toggles, and the surface goes. Nothing reads
// the engine the jump dropped, and the engine threads end.
void TestVideoSurface::paintToggleAndUnloadRightAfterAJump()
{
    // A second path to the same content, so the last element counts as another file at no cost of
    // encoding one. The link may already be there, hence the check for it first.
    const QString other = Path("av-link.mp4");
    QVERIFY(QFile::exists(other) || QFile::link(Path("av.mp4"), other));
    auto surface = MakeSurface(VideoSurface::SPStory);
    QVERIFY(surface);
    // All three elements carry the first list, so the second list can reach the view only through
    // the edit below.
    QVERIFY(surface->LoadStory({new StoryHighlight(Path("av.mp4"), 1.0, 1.6, false, m_first),
                                new StoryHighlight(Path("av.mp4"), 3.0, 3.6, false, m_first),
                                new StoryHighlight(other, 5.0, 5.6, false, m_first)},
                               QString(), QString()));
    QVERIFY(StoryOpened(surface.get()));
    StoryStreamer* story = qobject_cast<StoryStreamer*>(surface->GetMovieStreamer());
    surface->SeekToPlayableItem(0);
    QTRY_VERIFY_WITH_TIMEOUT(surface->IsFirstFrameRefreshed() && !story->SeekPending(), KWaitMs);
    QVERIFY(!EngineThreads().isEmpty());
    QSignalSpy overlays(surface.get(), &VideoSurface::OverlaysChanged);
    QSignalSpy unloaded(surface.get(), &VideoSurface::MovieUnloaded);
    m_log.Clear();

    // Goes from element 0 past element 1 straight to 2.
    surface->SeekToPlayableItem(2);
    QCOMPARE(story->GetCurrentPlayableItemIndex(), 2);
    // Where the element's decoders were ready already, the jump has loaded it and said so.
    overlays.clear();
    surface->SetHighlightOverlays(2, m_second);
    QCOMPARE(overlays.count(), 1);
    StoryGraphicsView* view = qobject_cast<StoryGraphicsView*>(surface->GetVideoWidget());
    QCOMPARE(view->GetVideoScene()->GetPositionedOverlays(), m_second);
    // repaint() draws before it returns, unlike update(), so the view paints now and not after the
    // element has had time to load.
    view->repaint();
    QTest::keyClick(surface.get(), Qt::Key_Space);
    view->repaint();
    QVERIFY2(!m_log.Contains("Assertion '_currentPlayingIndex"), qPrintable(m_log.Text()));
    surface.reset();
    QCOMPARE(unloaded.count(), 1);
    // Decoders still being prepared land with no one to take them.
    QVERIFY(Varnesk::StoryReaderOpener::Pool()->waitForDone(VarneskTest::ScaledMs(10000)));
    // Delivers what the workers posted before they finished, now that the surface is gone.
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE_WITH_TIMEOUT(EngineThreads(), QStringList(), KWaitMs);
}

// Runs the kvplay program on a pattern movie and compares the picture it grabs with the same
// picture taken from the raw frames.
void TestVideoSurface::kvplayGrabsTheSeekPicture()
{
    const QString movie = Path("grab.mp4");
    QVERIFY(RenderTest::MakePatternMovie(movie, 640, 360, 125));
    const QString raw = Path("grab.yuv");
    QVERIFY(RenderTest::ExtractRaw(movie, raw));

    QProcess kvplay;
    kvplay.start(VarneskTest::TestEnvironment::BinPath("kvplay"),
                 {movie, "--surface", "--seek", "3.3", "--grab", Path("grab.png")});
    // waitForFinished blocks without a local event loop, which is enough because kvplay plays in a
    // process of its own.
    QVERIFY(kvplay.waitForFinished(VarneskTest::ScaledMs(60000)));
    QCOMPARE(kvplay.exitCode(), 0);
    const QJsonObject result = QJsonDocument::fromJson(kvplay.readAllStandardOutput()).object();
    QCOMPARE(result.value("stopReason").toString(), QString("grabbed"));
    // The picture that covers 3.3 s at 25 pictures a second begins at 3.28 s.
    QVERIFY(std::abs(result.value("seekPts").toDouble() - 3.28) < 0.001);
    // Turns an array of four numbers, x, y, width and height, into a rectangle.
    const auto rect = [&result](const char* key) {
        const QJsonArray a = result.value(key).toArray();
        return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
    };
    const QRect video = rect("videoRect");
    const QRect bar = rect("controlsRect");
    const QImage image = QImage(Path("grab.png")).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(960, 540));
    QVERIFY(QRect(QPoint(0, 0), image.size()).contains(video));

    // The control bar lies over the bottom edge of the picture.
    QVERIFY2(std::abs(bar.bottom() - video.bottom()) <= 1, qPrintable(QString("%1 %2").arg(bar.bottom()).arg(video.bottom())));
    QVERIFY(bar.top() > video.top() + video.height() / 2);
    QVERIFY(bar.left() >= video.left() && bar.right() <= video.right());

    // 3.3 s times 25 is 82.5, so the picture on show is number 82 counted from zero, and 82 / 25
    // gives the 3.28 s checked above. It is scaled to the size of the video rectangle to compare
    // like with like.
    const QImage reference = RenderTest::FfmpegRgb(raw, 640, 360, 82, video.width(), video.height());
    QVERIFY(!reference.isNull());
    // Only the part above the control bar, since the bar covers the movie below it.
    const QRect above(video.left(), video.top(), video.width(), bar.top() - video.top());
    const RenderTest::Difference difference = RenderTest::Compare(image, reference, above);
    QVERIFY2(difference.mean < 4.0, qPrintable(QString("mean %1, max %2").arg(difference.mean).arg(difference.max)));
}

// The video page's full screen: the surface leaves its holder for a top-level full-screen
// window while a movie plays, comes back, and a highlight of the movie is opened and played.
void TestVideoSurface::playsAgainAfterFullScreenAndBack()
{
    // Without a stay-on-top hint: with it on the top-level window, Mesa's software renderer
    // wrote past the viewport's buffers and the program died.
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    // The holder is its parent and destroys it, so a plain pointer is enough. The surface changes
    // parents below and must be back in the holder by the end.
    auto* surface = new VideoSurface(&holder, VideoSurface::STNone);
    surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STGraphics);
    layout->addWidget(surface);
    holder.resize(480, 270);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QVERIFY(surface->LoadMovie(Path("av.mp4"), 1.0));
    surface->PlayMovie();
    QTRY_VERIFY_WITH_TIMEOUT(surface->IsFirstFrameRefreshed() && surface->CurrentTime() > 0.2, KWaitMs);

    // What the X server shows of the surface.
    auto screenPicture = [&] {
        // Takes the picture from the screen and not from the widget, so a surface that decodes but
        // no longer draws to its window is noticed.
        return QGuiApplication::primaryScreen()->grabWindow(holder.winId()).toImage();
    };
    // Gathered instead of failing at once, so that one run tells in which of the ten rounds
    // playback stood still.
    QStringList faults;
    for (int round = 0; round < 10; ++round) {
        // As the page does it.
        holder.hide();
        // Without a parent the surface becomes a window of its own. Changing the parent or the
        // window flags hides a widget, so it has to be shown after both.
        layout->removeWidget(surface);
        surface->setParent(nullptr);
        surface->setWindowFlags(Qt::FramelessWindowHint);
        surface->showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(surface));
        const double shown = surface->CurrentTime();
        // The movie was playing on the way in, so its time has to advance in full screen without
        // another call to play.
        QTRY_VERIFY_WITH_TIMEOUT(surface->CurrentTime() > shown + 0.1, KWaitMs);
        surface->showNormal();
        surface->setParent(&holder);
        layout->insertWidget(0, surface);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        // A highlight opened now plays at once: its picture on screen changes and its time runs.
        KVTag tag;
        // Starts at 1.0, 1.7 and so on up to 7.3 in the tenth round; with three seconds added the
        // last ends at 10.3, inside the 12 s file.
        tag.start = float(1.0 + 0.7 * round);
        tag.end = tag.start + 3.0f;
        QVERIFY(surface->LoadTag(Path("av.mp4"), tag, 1.0));
        surface->PlayMovie();
        // Waits for the new highlight to show a picture at its own start, so the second measured
        // below does not include the time to load it.
        QTRY_VERIFY_WITH_TIMEOUT(surface->IsFirstFrameRefreshed() && surface->CurrentTime() >= tag.start - 0.05,
                                 VarneskTest::ScaledMs(10000));
        QElapsedTimer clock;
        clock.start();
        const double first = surface->CurrentTime();
        const QImage before = screenPicture();
        // Half a second of movie time within one real second, not scaled for slow machines. The
        // screen is compared only when the time has moved on, by which point about 12 further
        // pictures have passed.
        if (!QTest::qWaitFor([&] { return surface->CurrentTime() >= first + 0.5; }, 1000))
            faults << QString("round %1: the time went from %2 s to %3 s in a second")
                          .arg(round).arg(first).arg(surface->CurrentTime());
        else if (screenPicture() == before)
            faults << QString("round %1: the picture on screen stayed the same").arg(round);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the generated meta-object code, necessary because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_MAIN(TestVideoSurface)
#include "tst_videosurface.moc"
