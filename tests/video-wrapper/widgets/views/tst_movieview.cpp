#include "CameraMp4Fixture.h"
#include "EventCount.h"
#include "FrameRefreshPacer.h"
#include "HighlightEditor.h"
#include "HighlightMarker.h"
#include "HighlightPin.h"
#include "HighlightsHandler.h"
#include "LogCapture.h"
#include "MovieStreamer.h"
#include "PlayBallWidget.h"
#include "PulseNullSink.h"
#include "ScrubPreviewWidget.h"
#include "TestTime.h"
#include "ThreadWakeups.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"
#include "VideoGraphicsView.h"
#include "private/HighlightBar.h"
#include "private/HighlightEndpoint.h"
#include "private/HighlightIcon.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

using Varnesk::HighlightEditor;
using Varnesk::HighlightsHandler;
using Varnesk::MovieStreamer;
using Varnesk::VideoControls;
using Varnesk::VideoFilesManager;
using Varnesk::VideoGraphicsView;
using VarneskTest::CameraMp4Fixture;

// The movie view of the video page: the control bar over the picture, markers for a whole
// movie, the editor for one highlight, and the controls hiding themselves in full screen.
class TestMovieView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void movieShowsOneMarkerPerHighlight();
    void highlightSpansTheEditorsRange();
    void fullScreenHidesAndShowsEverything();
    void destroyedWhileLoadedStaysQuiet();
    void pausedMovieRestsQuietly();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    static QProgressBar* Bar(VideoControls* controls) { return controls->findChild<QProgressBar*>("videoProgressBar"); }
    static void MoveMouse(VideoGraphicsView& view, QPoint position);
    // Whether everything the auto-hide governs is visible (the bubble only shows on hover).
    bool BarAndItemsVisible(VideoGraphicsView& view) const;
    // The handler's index of the marker of this record, or -1.
    static int IndexOf(HighlightsHandler* handler, const KVTag& tag);

    QTemporaryDir m_dir;
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    QVector<KVTag> m_tags;
    KVTag m_selected; // the one record whose pin the full-screen test draws
};

void TestMovieView::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    QString error;
    CameraMp4Fixture::Options options;
    options.seconds = 4;
    QVERIFY2(CameraMp4Fixture::Write(Path("camera.mp4"), options, nullptr, &error), qPrintable(error));
    VideoFilesManager::Instance()->GetHighlights(Path("camera.mp4"), m_tags);
    QVERIFY(m_tags.size() >= 3);
}

void TestMovieView::MoveMouse(VideoGraphicsView& view, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, position, view.viewport()->mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
}

int TestMovieView::IndexOf(HighlightsHandler* handler, const KVTag& tag)
{
    const QVector<KVTag> shown = handler->GetHighlights();
    for (int i = 0; i < shown.size(); ++i) {
        if (std::memcmp(shown[i].uuid, tag.uuid, UUID_SIZE) == 0)
            return i;
    }
    return -1;
}

bool TestMovieView::BarAndItemsVisible(VideoGraphicsView& view) const
{
    VideoControls* controls = view.GetVideoControls();
    if (controls->isHidden() || !controls->GetPlayBall()->isVisible())
        return false;
    if (HighlightsHandler* handler = view.GetHighlightsHandler()) {
        for (int i = 0; i < handler->GetHighlights().size(); ++i) {
            if (handler->IsPinShown(i) != (i == IndexOf(handler, m_selected)))
                return false;
        }
    }
    if (HighlightEditor* editor = view.GetHighlightEditor())
        return editor->GetBar()->isVisible() && editor->GetIcon()->isVisible();
    return true;
}

void TestMovieView::movieShowsOneMarkerPerHighlight()
{
    VideoGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString path = Path("camera.mp4");
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(path, -1, -1));
    QVERIFY(streamer);

    QVERIFY(view.GetVideoControls()->isHidden());
    view.OnMovieLoaded(streamer.get());
    VideoControls* controls = view.GetVideoControls();
    QVERIFY(controls->isVisible());
    QCOMPARE(Bar(controls)->maximum(), qRound(streamer->EndTime() * 1000));
    HighlightsHandler* handler = view.GetHighlightsHandler();
    QVERIFY(handler);
    QVERIFY(!view.GetHighlightEditor());
    // Read beside the window: the markers come after the load.
    QTRY_COMPARE(handler->GetHighlights().size(), m_tags.size());
    // One drawn pin above one dot per record, on the record's start.
    for (const KVTag& tag : qAsConst(m_tags)) {
        const int i = IndexOf(handler, tag);
        QVERIFY(i >= 0);
        const QPoint start = controls->GetPositionForTime(tag.start);
        QCOMPARE(handler->GetPointCentre(i), start);
        const Varnesk::HighlightPin* pin = handler->GetMarkers()[i]->GetPin();
        QCOMPARE(QPoint(pin->GetPositionX(), pin->GetPositionY()), start);
        QVERIFY(handler->IsPinShown(i));
    }

    // A selection draws exactly its pins; a resize moves the markers with the bar.
    view.HighlightsSelectionChanged({m_tags[0], m_tags[2]});
    for (int i = 0; i < m_tags.size(); ++i)
        QCOMPARE(handler->IsPinShown(IndexOf(handler, m_tags[i])), i == 0 || i == 2);
    view.resize(900, 500);
    QTRY_COMPARE(handler->GetPointCentre(IndexOf(handler, m_tags[1])),
                 controls->GetPositionForTime(m_tags[1].start));
    QVERIFY(!view.ParentWidgetMousePress());

    // A change written through the file manager moves its marker; the view passes the reload on.
    QSignalSpy reloaded(&view, &VideoGraphicsView::HighlightsReloaded);
    KVTag moved = m_tags[1];
    moved.start += 1.0f;
    moved.end += 1.0f;
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, moved));
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(handler->GetPointCentre(IndexOf(handler, moved)), controls->GetPositionForTime(moved.start));
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, m_tags[1]));
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));

    // A marker's request to open its highlight leaves the view with the movie's path.
    QSignalSpy load(&view, &VideoGraphicsView::LoadHighlight);
    emit handler->LoadHighlight(path, m_tags[2]);
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.first().at(0).toString(), path);

    view.OnMovieUnloaded();
    QVERIFY(!view.GetHighlightsHandler());
    QVERIFY(!view.GetHighlightEditor());
    QVERIFY(controls->isHidden());
    QVERIFY(!controls->GetPlayBall()->isVisible());
}

void TestMovieView::highlightSpansTheEditorsRange()
{
    VideoGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString path = Path("camera.mp4");
    KVTag tag = m_tags[0];
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(path, tag.start, tag.end));
    QVERIFY(streamer);

    view.OnHighlightLoaded(streamer.get(), tag);
    HighlightEditor* editor = view.GetHighlightEditor();
    QVERIFY(editor);
    QVERIFY(!view.GetHighlightsHandler());
    VideoControls* controls = view.GetVideoControls();
    QCOMPARE(controls->GetBarThickness(), HighlightEditor::KBarHeight);
    QCOMPARE(Bar(controls)->minimum(), qRound(editor->GetMinStartTime() * 1000));
    QCOMPARE(Bar(controls)->maximum(), qRound(editor->GetMaxEndTime() * 1000));
    QCOMPARE(editor->GetLeftEndpoint()->GetPosition(), controls->GetPositionForTime(tag.start));

    // No markers in highlight mode: a selection and a press beside the player change nothing.
    view.HighlightsSelectionChanged({tag});
    QVERIFY(!view.ParentWidgetMousePress());

    QSignalSpy back(&view, &VideoGraphicsView::BackToMovie);
    emit editor->BackToMovie(path);
    QCOMPARE(back.count(), 1);

    view.OnMovieUnloaded();
    QVERIFY(!view.GetHighlightEditor());
    QVERIFY(controls->isHidden());
}

void TestMovieView::fullScreenHidesAndShowsEverything()
{
    VideoGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(Path("camera.mp4"), -1, -1));
    QVERIFY(streamer);
    view.OnMovieLoaded(streamer.get());
    m_selected = m_tags[0];
    view.HighlightsSelectionChanged({m_selected});
    QTimer* timer = view.GetHideControlsTimer();
    VideoControls* controls = view.GetVideoControls();

    // Outside full screen the countdown never runs, whatever the mouse does.
    MoveMouse(view, QPoint(100, 100));
    QVERIFY(!timer->isActive());

    // The full-screen button asks the page; the page's answer starts the countdown.
    QSignalSpy toggle(&view, &VideoGraphicsView::ToggleFullScreen);
    view.OnToggleFullScreen();
    QCOMPARE(toggle.count(), 1);
    emit view.ToggledFullScreen(true);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), VideoGraphicsView::KHideControlsMs);
    QVERIFY(timer->isSingleShot());

    controls->ShowScrubPreviewAtX(200);
    QVERIFY(controls->GetScrubPreview()->isVisible());
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QVERIFY(controls->isHidden());
    QVERIFY(!controls->GetScrubPreview()->isVisible());
    QVERIFY(!controls->GetPlayBall()->isVisible());
    for (int i = 0; i < view.GetHighlightsHandler()->GetHighlights().size(); ++i)
        QVERIFY(!view.GetHighlightsHandler()->IsPinShown(i));

    // A movement shows everything and restarts the countdown from the full 3 s.
    timer->stop();
    MoveMouse(view, QPoint(120, 100));
    QVERIFY(timer->isActive());
    QVERIFY(timer->remainingTime() > VideoGraphicsView::KHideControlsMs - 1000);
    QVERIFY(BarAndItemsVisible(view));

    // Leaving full screen while hidden shows everything at once and stops the countdown.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QVERIFY(controls->isHidden());
    emit view.ToggledFullScreen(false);
    QVERIFY(!timer->isActive());
    QVERIFY(BarAndItemsVisible(view));

    // The editor hides and shows with the bar as well.
    view.OnMovieUnloaded();
    KVTag tag = m_tags[1];
    std::unique_ptr<MovieStreamer> highlight(MovieStreamer::LoadMovie(Path("camera.mp4"), tag.start, tag.end));
    QVERIFY(highlight);
    view.OnHighlightLoaded(highlight.get(), tag);
    emit view.ToggledFullScreen(true);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QVERIFY(!view.GetHighlightEditor()->GetBar()->isVisible());
    QVERIFY(!view.GetHighlightEditor()->GetIcon()->isVisible());
    MoveMouse(view, QPoint(50, 50));
    QVERIFY(BarAndItemsVisible(view));
    view.OnMovieUnloaded();
}

void TestMovieView::destroyedWhileLoadedStaysQuiet()
{
    const QString path = Path("camera.mp4");
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(path, -1, -1));
    QVERIFY(streamer);
    auto view = std::make_unique<VideoGraphicsView>();
    view->resize(640, 360);
    view->show();
    view->OnMovieLoaded(streamer.get());
    QPointer<HighlightsHandler> handler = view->GetHighlightsHandler();
    QVERIFY(handler);
    view.reset();
    // The handler went with the view, so the queued reload of this change reaches nothing.
    QVERIFY(handler.isNull());
    KVTag moved = m_tags[2];
    moved.end += 0.5f;
    QSignalSpy changed(VideoFilesManager::Instance(), &VideoFilesManager::HighlightsChanged);
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, moved));
    QVERIFY(changed.count() == 1 || changed.wait(VarneskTest::ScaledMs(5000)));
    QCoreApplication::processEvents();
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, m_tags[2]));
    QCoreApplication::processEvents();
}

void TestMovieView::pausedMovieRestsQuietly()
{
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(Path("camera.mp4"), -1, -1));
    QVERIFY(streamer);
    VideoGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.OnMovieLoaded(streamer.get());
    streamer->Play();
    QTRY_VERIFY_WITH_TIMEOUT(streamer->CurrentTime() > 0.3, VarneskTest::ScaledMs(20000));
    streamer->Pause();
    QTRY_VERIFY(streamer->Paused() && !streamer->SeekPending());
    QCoreApplication::processEvents();

    // A quiet second: the picture is not drawn again, the play bar does not tick, and the
    // sound threads rest (the stream is held, not fed silence every 5 ms).
    VarneskTest::EventCount paints(view.viewport(), QEvent::Paint);
    VarneskTest::EventCount barTicks(view.GetVideoControls(), QEvent::Timer);
    const qint64 soundBefore = VarneskTest::ThreadWakeups("SoundOutputThre");
    const qint64 decoderBefore = VarneskTest::ThreadWakeups("AudioDecoderThr");
    const qint64 serverBefore = VarneskTest::ThreadWakeups("threaded-ml");
    QTest::qWait(1000);
    QVERIFY2(paints.count <= 3, qPrintable(QString("%1 paints").arg(paints.count)));
    QVERIFY2(barTicks.count <= 2, qPrintable(QString("%1 ticks of the bar").arg(barTicks.count)));
    // Nor does the redraw pacing look now and then: a play or a seek starts it again.
    QVERIFY(!view.GetRefreshPacer()->IsActive());
    const qint64 soundWakeups = VarneskTest::ThreadWakeups("SoundOutputThre") - soundBefore;
    const qint64 decoderWakeups = VarneskTest::ThreadWakeups("AudioDecoderThr") - decoderBefore;
    const QString wakeups = QString("wake-ups: sound thread %1, sound decoder %2, sound server connection %3")
                                .arg(soundWakeups)
                                .arg(decoderWakeups)
                                .arg(VarneskTest::ThreadWakeups("threaded-ml") - serverBefore);
    qInfo().noquote() << wakeups;
    QVERIFY2(soundWakeups < 60 && decoderWakeups < 60, qPrintable(wakeups));

    // A seek while paused still brings its picture and moves the bar; playing on draws again.
    const int paintsBefore = paints.count;
    streamer->Seek(1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!streamer->SeekPending(), VarneskTest::ScaledMs(20000));
    QTRY_VERIFY(paints.count > paintsBefore);
    QTRY_VERIFY(qAbs(Bar(view.GetVideoControls())->value() - 1000) <= 50);
    const double from = streamer->CurrentTime();
    streamer->Pause();
    QVERIFY(!streamer->Paused());
    QTRY_VERIFY_WITH_TIMEOUT(streamer->CurrentTime() > from + 0.3, VarneskTest::ScaledMs(20000));
    QVERIFY(paints.count > paintsBefore + 5);
    view.OnMovieUnloaded();
}

QTEST_MAIN(TestMovieView)
#include "tst_movieview.moc"
