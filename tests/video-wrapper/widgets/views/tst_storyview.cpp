/*
 * Drives the story page's view and the plain-widget player with synthetic mouse and hover events,
 * and checks button pictures, placeholder geometry, timers and painted pixels. initTestCase first
 * encodes short test movies into a temporary directory, and the later tests open them by name.
 * Tests that need a story hand the view a raw pointer to the one kept in m_story, then unload it
 * before their local view ends. The two native widget tests open a MovieStreamer of their own
 * instead and do not touch m_story.
 */
#include "FrameRefreshPacer.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "OverlayPositionPlaceholder.h"
#include "StoryGraphicsView.h"
#include "StoryHighlight.h"
#include "StoryStreamer.h"
#include "TestTime.h"
#include "VideoControls.h"
#include "VideoGraphicsScene.h"
#include "VideoNativeWidget.h"
#include "VideoRendererDefault.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using KVSkinLib::OriginSource;
using KVSkinLib::PositionedOverlay;
using KVSkinLib::PositionedOverlays;
using Varnesk::MovieStreamer;
using Varnesk::OverlayPositionPlaceholder;
using Varnesk::StoryGraphicsView;
using Varnesk::StoryHighlight;
using Varnesk::StoryStreamer;
using Varnesk::VideoNativeWidget;

// Lets a QVariant hold the enum, which the value<OriginSource>() call on the spied signal needs.
// The macro has to stand outside any namespace and before that call.
Q_DECLARE_METATYPE(KVSkinLib::OriginSource)

// The story page's view (play button, corner placeholders, 16:9 preferred width) and the
// plain-widget player with the software renderer.
class TestStoryView : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the others. A slot ending in _data fills the table for
    // the slot of the same name, which then runs once per row.
    void initTestCase();
    void preferredWidthIsSixteenNinthsOfTheHeight_data();
    void preferredWidthIsSixteenNinthsOfTheHeight();
    void placeholdersFollowThePicture_data();
    void placeholdersFollowThePicture();
    void placeholdersStayWhileNoElementIsLoaded();
    void buttonPictureFollowsTheState_data();
    void buttonPictureFollowsTheState();
    void pauseButtonLeavesOneSecondAfterTheMouse();
    void freeCornersAreOffered_data();
    void freeCornersAreOffered();
    void pressedPlaceholderAnnouncesItsCornerOnAnyRelease();
    void hidingClearsTheHoverFill();
    void nativeWidgetPaintsBackgroundAndPacedPictures();
    void nativeWidgetShowsAHighlightOverTheWholeMovie();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A story of one element of the movie, loaded into the view; the view owns nothing.
    StoryStreamer* LoadStory(StoryGraphicsView& view, const QString& movie);
    static QImage Picture(const QString& name);
    static QImage ButtonImage(StoryGraphicsView& view) { return view.GetButtonItem()->pixmap().toImage(); }
    static void SendMouse(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButton button);

    // Deletes the generated movies together with the test object.
    QTemporaryDir m_dir;
    // Kept here rather than in each test because the views get only a raw pointer. Replacing it
    // destroys the previous story, so a view must have unloaded that one first.
    std::unique_ptr<StoryStreamer> m_story;
};

void TestStoryView::initTestCase()
{
    // QSignalSpy records arguments by their run-time type, so the enum has to be registered under
    // its qualified name before a spy on OverlayPositionSelected is created.
    qRegisterMetaType<KVSkinLib::OriginSource>("KVSkinLib::OriginSource");
    // One 16:9 and one 4:3 picture size. The file names are the ones the placeholder rows look up,
    // and one second at 5 pictures per second is enough because only the size matters there.
    for (const QString& size : {QString("1920x1080"), QString("1440x1080")}) {
        QVERIFY(VarneskTest::MakeMovie(Path(size + ".mp4"),
                                       {"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=5").arg(size), "-t", "1",
                                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    }
    // Four seconds at 25 pictures per second leave room to play on past the samples taken at 0.2 s
    // and 0.4 s later, and make the highlight from 1 to 2 s a true part of the movie.
    QVERIFY(VarneskTest::MakeMovie(Path("small.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-t",
                                                       "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                                       "yuv420p"}));
}

// Replaces m_story and gives the view the new story only after its element has become the current
// one, or the wait has run out. A timeout just warns, since QVERIFY returns without a value and
// cannot be used in a function that returns a pointer; the caller's checks then decide.
StoryStreamer* TestStoryView::LoadStory(StoryGraphicsView& view, const QString& movie)
{
    m_story.reset(StoryStreamer::LoadStory({new StoryHighlight(movie, 0.0, 1.0)}, QString(), QString()));
    // The element comes once its file has opened on the player's worker.
    if (!QTest::qWaitFor([this] { return m_story->GetCurrentPlayableItemIndex() == 0; }, 10000))
        qWarning() << "the story's element did not load";
    view.OnStoryLoaded(m_story.get());
    return m_story.get();
}

QImage TestStoryView::Picture(const QString& name)
{
    // A null image stands for "no button": it equals what a pixmap item without a pixmap gives, so
    // rows with an empty name need no separate check.
    if (name.isEmpty())
        return QPixmap().toImage();
    // Goes through QPixmap, as the button's picture does, because QImage's comparison also takes
    // the pixel format into account and a PNG read straight into a QImage may have another one.
    return QPixmap(":/story/resources/story/" + name + ".png").toImage();
}

// The position is in the target's own coordinates. sendEvent delivers at once, so the effect can
// be checked on the next line without running the event loop.
void TestStoryView::SendMouse(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButton button)
{
    // Qt reports the buttons still held after the event: a left press carries Left as both button
    // and buttons, a left release carries Left as button and none as buttons.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, position, target->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void TestStoryView::preferredWidthIsSixteenNinthsOfTheHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::newRow("360 high") << 360 << 640;
    // 361 * 16 / 9 is 641.78, so 641 tells truncation from rounding, which would give 642.
    QTest::newRow("361 high, truncated") << 361 << 641;
    QTest::newRow("nothing high") << 0 << 0;
}

void TestStoryView::preferredWidthIsSixteenNinthsOfTheHeight()
{
    QFETCH(int, height);
    QFETCH(int, width);
    StoryGraphicsView view;
    // No row expects 300, so a hint that merely echoed the current width would fail.
    view.resize(300, height);
    QCOMPARE(view.sizeHint().width(), width);
    // With a fixed policy a layout takes the hint as the only allowed width, which is what makes
    // the 16:9 width binding.
    QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

void TestStoryView::placeholdersFollowThePicture_data()
{
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QRectF>("topLeft");
    QTest::addColumn<QRectF>("topRight");
    QTest::addColumn<QRectF>("bottomLeft");
    QTest::addColumn<QRectF>("bottomRight");
    // The picture fills the 640 x 360 view. The left edge is 0.074 of its width (47.36), the
    // placeholder 0.248 wide (158.72) and 0.242 high (87.12). The right column mirrors the left:
    // 640 - 433.92 - 158.72 is 47.36 again.
    QTest::newRow("1920 x 1080 story") << "1920x1080.mp4" << QRectF(47.36, 24.48, 158.72, 87.12)
                                      << QRectF(433.92, 24.48, 158.72, 87.12)
                                      << QRectF(47.36, 248.40, 158.72, 87.12)
                                      << QRectF(433.92, 248.40, 158.72, 87.12);
    // The picture is 480 x 360 with a bar of 80 on either side. The same fractions now apply to
    // 480: 80 + 0.074 * 480 is 115.52, and 0.248 * 480 is 119.04. Heights and vertical positions
    // stay as in the row above.
    QTest::newRow("1440 x 1080 story, pillarboxed") << "1440x1080.mp4" << QRectF(115.52, 24.48, 119.04, 87.12)
                                                    << QRectF(405.44, 24.48, 119.04, 87.12)
                                                    << QRectF(115.52, 248.40, 119.04, 87.12)
                                                    << QRectF(405.44, 248.40, 119.04, 87.12);
}

void TestStoryView::placeholdersFollowThePicture()
{
    QFETCH(QString, movie);
    QFETCH(QRectF, topLeft);
    QFETCH(QRectF, topRight);
    QFETCH(QRectF, bottomLeft);
    QFETCH(QRectF, bottomRight);
    StoryGraphicsView view;
    view.resize(640, 360);
    LoadStory(view, Path(movie));
    view.UpdateControls(QSize(-1, -1));
    // Indexed by the corner's enum value, which runs clockwise from the top left, so the bottom
    // right comes before the bottom left, unlike in the table's columns.
    const QRectF expected[4] = {topLeft, topRight, bottomRight, bottomLeft};
    for (int corner = 0; corner < 4; ++corner) {
        const QRectF actual = view.GetOverlayPlaceholder(OriginSource(corner))->geometry();
        // Compares whole hundredths of a pixel, 47.36 as 4736, so that the last binary digits of
        // the computed doubles do not decide the result.
        const auto hundredths = [](const QRectF& r) {
            return QVector<int>{qRound(r.x() * 100), qRound(r.y() * 100), qRound(r.width() * 100),
                                qRound(r.height() * 100)};
        };
        QCOMPARE(hundredths(actual), hundredths(expected[corner]));
    }
    // Values just outside 0 to 3 must give null rather than a placeholder.
    QVERIFY(!view.GetOverlayPlaceholder(OriginSource(4)));
    QVERIFY(!view.GetOverlayPlaceholder(OriginSource(-1)));
    view.OnMovieUnloaded();
}

// Builds its story directly, because LoadStory always adds one element and waits for it. With an
// empty picture size there is nothing to lay the corners out against, so the geometry set
// beforehand has to survive.
void TestStoryView::placeholdersStayWhileNoElementIsLoaded()
{
    StoryGraphicsView view;
    view.resize(640, 360);
    // A story without elements has no picture size yet.
    m_story.reset(StoryStreamer::LoadStory({}, QString(), QString()));
    QVERIFY(m_story->VideoSize().isEmpty());
    OverlayPositionPlaceholder* placeholder = view.GetOverlayPlaceholder(KVSkinLib::BottomRight);
    // An arbitrary rectangle that no layout of this view would produce, so any recalculation shows
    // up in the comparison.
    placeholder->setGeometry(QRectF(1, 2, 3, 4));
    view.OnStoryLoaded(m_story.get());
    view.resize(800, 450);
    view.UpdateControls(QSize(800, 450));
    QCOMPARE(placeholder->geometry(), QRectF(1, 2, 3, 4));
    view.OnMovieUnloaded();
}

// An empty picture means no button. While paused the button shows even without the mouse, while
// playing only under it, and scrubbing removes it in both states.
void TestStoryView::buttonPictureFollowsTheState_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("scrubbing");
    QTest::addColumn<QString>("picture");
    QTest::newRow("playing, mouse away") << false << false << false << false << "";
    QTest::newRow("playing, hovered") << false << true << false << false << "bt_mystory_pause_normal";
    QTest::newRow("playing, pressed") << false << true << true << false << "bt_mystory_pause_pressed";
    QTest::newRow("paused, mouse away") << true << false << false << false << "bt_mystory_play_normal";
    QTest::newRow("paused, hovered") << true << true << false << false << "bt_mystory_play_normal";
    QTest::newRow("paused, pressed") << true << true << true << false << "bt_mystory_play_pressed";
    QTest::newRow("scrubbing while paused and hovered") << true << true << false << true << "";
    QTest::newRow("scrubbing while playing and hovered") << false << true << false << true << "";
}

void TestStoryView::buttonPictureFollowsTheState()
{
    QFETCH(bool, paused);
    QFETCH(bool, hovered);
    QFETCH(bool, pressed);
    QFETCH(bool, scrubbing);
    QFETCH(QString, picture);
    StoryGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (paused)
        view.OnMoviePaused();
    else
        view.OnMoviePlayed();
    if (hovered) {
        // A synthetic enter event makes the hover state independent of where the real pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&view, &enter);
    }
    if (scrubbing)
        view.OnScrubbingStarted();
    if (pressed)
        SendMouse(view.viewport(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    QCOMPARE(ButtonImage(view), Picture(picture));
    if (!picture.isEmpty()) {
        // Centred in the view.
        const QPixmap shown = view.GetButtonItem()->pixmap();
        // 320 and 180 are half the view's size. The halves of the picture are integer divisions,
        // so a picture 75 wide would start at 320 - 37 = 283.
        QCOMPARE(view.GetButtonItem()->offset(),
                 QPointF(320 - shown.width() / 2, 180 - shown.height() / 2));
    }
    if (pressed) {
        SendMouse(view.viewport(), QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton);
        // Both pressed rows are hovered as well, so after the release the button stays and only
        // changes to its normal picture, even while playing.
        QCOMPARE(ButtonImage(view), Picture(picture.replace("_pressed", "_normal")));
    }
    if (scrubbing) {
        view.OnScrubbingFinished();
        // Both scrubbing rows are hovered, so the button returns in the playing state too.
        QCOMPARE(ButtonImage(view), Picture(paused ? "bt_mystory_play_normal" : "bt_mystory_pause_normal"));
    }
}

void TestStoryView::pauseButtonLeavesOneSecondAfterTheMouse()
{
    StoryGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The window system's geometry notices redraw the button too: let them pass first.
    QTest::qWait(50);
    view.OnMoviePlayed();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &enter);
    QCOMPARE(ButtonImage(view), Picture("bt_mystory_pause_normal"));
    QApplication::sendEvent(&view, &leave);
    // Leaving only starts the countdown; the pause picture must still be there until it runs out.
    QCOMPARE(view.GetControlsTimer()->interval(), 1000);
    QVERIFY(view.GetControlsTimer()->isSingleShot());
    QVERIFY(view.GetControlsTimer()->isActive());
    QCOMPARE(ButtonImage(view), Picture("bt_mystory_pause_normal"));

    // Coming back within the second cancels the timer.
    QApplication::sendEvent(&view, &enter);
    QVERIFY(!view.GetControlsTimer()->isActive());
    QApplication::sendEvent(&view, &leave);
    // Started just after the timer, so it reads slightly less than the real delay. Together with
    // the up to 5% by which Qt's coarse timers may fire early, this is why the lower limit below
    // is 900 and not 1000.
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(view.GetButtonItem()->pixmap().isNull(), VarneskTest::ScaledMs(3000));
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!view.GetControlsTimer()->isActive());
}

// A group takes a whole row and is placed by its left corner, so only left corners are offered for
// it. An overlay at the bottom right therefore rules out the bottom left for a group, and a group
// at the bottom left takes both bottom corners from a single overlay.
void TestStoryView::freeCornersAreOffered_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<PositionedOverlays>("overlays");
    QTest::addColumn<QVector<int>>("shown");
    using namespace KVSkinLib;
    QTest::newRow("single, no overlays") << false << PositionedOverlays{} << QVector<int>{0, 1, 2, 3};
    QTest::newRow("single, speed at top left")
        << false << PositionedOverlays{{OTSpeed, TopLeft, {}}} << QVector<int>{TopRight, BottomRight, BottomLeft};
    QTest::newRow("group, no overlays") << true << PositionedOverlays{} << QVector<int>{TopLeft, BottomLeft};
    QTest::newRow("group, altitude at bottom right")
        << true << PositionedOverlays{{OTAltitude, BottomRight, {}}} << QVector<int>{TopLeft};
    QTest::newRow("group, a group at top left")
        << true << PositionedOverlays{{OTGroup, TopLeft, {OTSpeed, OTAltitude}}} << QVector<int>{BottomLeft};
    QTest::newRow("single, a group at bottom left")
        << false << PositionedOverlays{{OTGroup, BottomLeft, {OTSpeed, OTGForce}}} << QVector<int>{TopLeft, TopRight};
}

void TestStoryView::freeCornersAreOffered()
{
    QFETCH(bool, group);
    QFETCH(PositionedOverlays, overlays);
    QFETCH(QVector<int>, shown);
    // The view is never shown: a graphics item's visibility does not depend on its view being on
    // screen.
    StoryGraphicsView view;
    view.resize(640, 360);
    view.OnOverlaysChanged(overlays);
    QCOMPARE(view.GetVideoScene()->GetPositionedOverlays(), overlays);
    view.OnShowOverlayPlaceholders(group);
    QVector<int> visible;
    for (int corner = 0; corner < 4; ++corner) {
        if (view.GetOverlayPlaceholder(OriginSource(corner))->isVisible())
            visible.append(corner);
    }
    // The loop collects corners in ascending enum order while the rows list them freely, so
    // sorting makes the comparison one of sets.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(visible, shown);
    view.OnHideOverlayPlaceholders();
    for (int corner = 0; corner < 4; ++corner)
        QVERIFY(!view.GetOverlayPlaceholder(OriginSource(corner))->isVisible());
}

void TestStoryView::pressedPlaceholderAnnouncesItsCornerOnAnyRelease()
{
    StoryGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    LoadStory(view, Path("1920x1080.mp4"));
    // Lays the placeholders out on the loaded picture; the positions clicked below are taken from
    // that geometry.
    view.UpdateControls(QSize(-1, -1));
    view.OnShowOverlayPlaceholders(false);
    QSignalSpy selected(&view, &StoryGraphicsView::OverlayPositionSelected);

    OverlayPositionPlaceholder* bottomRight = view.GetOverlayPlaceholder(KVSkinLib::BottomRight);
    // Uses scene coordinates as viewport coordinates, which holds only while the scene is shown
    // unscaled and unshifted. In this 640 x 360 view the centre is (513.28, 291.96), rounded to
    // (513, 292).
    const QPoint inside = bottomRight->geometry().center().toPoint();
    SendMouse(view.viewport(), QEvent::MouseButtonPress, inside, Qt::LeftButton);
    QVERIFY(bottomRight->IsPressed());
    // Released over another corner's placeholder.
    const QPoint elsewhere = view.GetOverlayPlaceholder(KVSkinLib::TopLeft)->geometry().center().toPoint();
    SendMouse(view.viewport(), QEvent::MouseButtonRelease, elsewhere, Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    // The corner pressed counts, not the one under the release.
    QCOMPARE(selected.at(0).at(0).value<KVSkinLib::OriginSource>(), KVSkinLib::BottomRight);
    QVERIFY(!bottomRight->IsPressed());
    view.OnMovieUnloaded();
}

void TestStoryView::hidingClearsTheHoverFill()
{
    StoryGraphicsView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    LoadStory(view, Path("1920x1080.mp4"));
    view.UpdateControls(QSize(-1, -1));
    view.OnShowOverlayPlaceholders(false);
    OverlayPositionPlaceholder* topLeft = view.GetOverlayPlaceholder(KVSkinLib::TopLeft);

    // The alpha of a point inside the frame, away from the sign, as the placeholder paints it.
    const auto fillAlpha = [topLeft] {
        // One pixel larger each way so that a frame line on the right or bottom edge still fits.
        // The image starts transparent, so the alpha read back is exactly what paint put there.
        QImage image(topLeft->size().toSize() + QSize(1, 1), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Called without option or widget, so paint must not read either of them.
        topLeft->paint(&painter, nullptr, nullptr);
        painter.end();
        return qAlpha(image.pixel(10, 10));
    };
    QCOMPARE(fillAlpha(), 0);
    SendMouse(view.viewport(), QEvent::MouseMove, topLeft->geometry().center().toPoint(), Qt::NoButton);
    QVERIFY(topLeft->IsHovered());
    QCOMPARE(fillAlpha(), OverlayPositionPlaceholder::KHoverAlpha);

    // The mouse does not move between hiding and showing again, so the hover has to be cleared by
    // the hiding itself; otherwise the placeholder would come back filled.
    view.OnHideOverlayPlaceholders();
    QVERIFY(!topLeft->IsHovered());
    view.OnShowOverlayPlaceholders(false);
    QVERIFY(topLeft->isVisible());
    QCOMPARE(fillAlpha(), 0);
    view.OnMovieUnloaded();
}

void TestStoryView::nativeWidgetPaintsBackgroundAndPacedPictures()
{
    VideoNativeWidget widget;
    widget.resize(320, 180);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // grab() paints the widget on the spot, so the pixel reflects the current state without
    // waiting for a repaint. The mask drops the alpha byte, which qRgb sets to 0xFF.
    const auto centre = [&widget] { return widget.grab().toImage().pixel(160, 60) & 0xFFFFFF; };
    QCOMPARE(centre(), 0xFFFFFFu);
    widget.setBackgroundColor(qRgb(20, 40, 60));
    QCOMPARE(centre(), qRgb(20, 40, 60) & 0xFFFFFFu);

    // Declared after the widget and so destroyed before it: the widget has to unload the movie
    // before the test ends.
    std::unique_ptr<MovieStreamer> movie(MovieStreamer::LoadMovie(Path("small.mp4"), -1, -1));
    QVERIFY(movie);
    widget.OnMovieLoaded(movie.get());
    QVERIFY(widget.GetRefreshPacer()->IsActive());
    QVERIFY(!widget.GetVideoControls()->isHidden());
    movie->Play();
    // Nothing else repaints the widget: the timer alone brings the pictures, which move.
    QTRY_VERIFY(movie->CurrentTime() > 0.2);
    const double first = movie->CurrentTime();
    // A deep copy, so that pictures drawn later cannot change the one being compared against.
    const QImage before = widget.GetRenderer()->GetFrameImage()->copy();
    QTRY_VERIFY(movie->CurrentTime() > first + 0.4);
    QVERIFY(*widget.GetRenderer()->GetFrameImage() != before);

    widget.OnMovieUnloaded();
    QVERIFY(!widget.GetRefreshPacer()->IsActive());
    QVERIFY(widget.GetVideoControls()->isHidden());
    // A refresh requested after the unload is not acted on: the background comes back.
    widget.OnFrameRefreshRequired();
    QCOMPARE(centre(), qRgb(20, 40, 60) & 0xFFFFFFu);
}

// The progress bar covers the whole movie even though only 1 to 2 s was loaded: for a duration of
// 4.0 s it runs from 0 to 4000 ms, not from 1000 to 2000.
void TestStoryView::nativeWidgetShowsAHighlightOverTheWholeMovie()
{
    VideoNativeWidget widget;
    widget.resize(480, 270);
    std::unique_ptr<MovieStreamer> movie(MovieStreamer::LoadMovie(Path("small.mp4"), 1.0, 2.0));
    QVERIFY(movie);
    KVTag tag;
    tag.start = 1.0f;
    tag.end = 2.0f;
    widget.OnHighlightLoaded(movie.get(), tag);
    QProgressBar* bar = widget.GetVideoControls()->findChild<QProgressBar*>("videoProgressBar");
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), qRound(movie->Duration() * 1000));
    // The widget is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the controls themselves were hidden.
    QVERIFY(!widget.GetVideoControls()->isHidden());
    widget.OnMovieUnloaded();
}

// Creates the QApplication the widgets need. The moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStoryView)
#include "tst_storyview.moc"
