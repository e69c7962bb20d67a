/*
 * Operates the control bar of the video view as a user would, with mouse events sent straight to
 * the widgets or the graphics scene, and checks labels, icons, geometry, cursor and player state
 * after each step. The movies are generated once in initTestCase and shared by the tests through
 * one temporary folder, so a test that changes a highlight has to put it back. Load joins a player
 * to the controls, and a PlaybackDriver reports when a sought picture is shown. The tests own the
 * player and detach it with setMovieStreamer(nullptr) while the controls still exist, because the
 * player is destroyed before the host widget.
 */
#include "CameraMp4Fixture.h"
#include "HighlightEditor.h"
#include "HighlightPin.h"
#include "HighlightsHandler.h"
#include "private/HighlightBar.h"
#include "private/HighlightEndpoint.h"
#include "private/HighlightIcon.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlayBallWidget.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "private/SoundOutput.h"
#include "ScrubPreviewWidget.h"
#include "TestTime.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

using Varnesk::HighlightEditor;
using Varnesk::HighlightsHandler;
using Varnesk::MovieStreamer;
using Varnesk::PlayBallWidget;
using Varnesk::ScrubPreviewWidget;
using Varnesk::VideoControls;
using Varnesk::VideoFilesManager;
using VarneskTest::CameraMp4Fixture;

namespace {

const char KSoundOffIcon[] = ":/images/player-ctrls/resources/ic_player_soundoff.png";
const char KSoundOnIcon[] = ":/images/player-ctrls/resources/ic_player_soundon.png";

QImage Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

bool SameIcon(const QIcon& icon, const char* path)
{
    // QIcon has no comparison of its own, so both icons are rendered at 32 x 32 and compared pixel
    // by pixel in one common format.
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32)
        == QIcon(path).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Follows Qt's convention: button is the one that changed and buttons are those held afterwards. A
// press therefore names the left button twice, a release once, and a move only in buttons. The
// defaults suit a release. sendEvent delivers at once, so the effect can be checked on the next
// line.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button = Qt::LeftButton,
               Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(type, QPointF(position), QPointF(widget->mapToGlobal(position)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The control bar, its preview bubble and play ball, and the highlight markers and editor on
// its bar, driven by real players of small generated movies (sound into a null sink).
class TestVideoControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void emptyPreviewPaintsNothing();
    void previewKeepsItselfOnNullImage();
    void previewShapeAndPlacement();
    void playBallPositionAndDot();
    void formatTime_data();
    void formatTime();

    void labelsOfALongMovie();
    void movieWithoutSoundCannotUnmute();
    void unmuteGivesFullVolume();
    void hoverBandFollowsTheBarThickness_data();
    void hoverBandFollowsTheBarThickness();
    void dragPastTheEndSeeksToTheEnd_data();
    void dragPastTheEndSeeksToTheEnd();
    void dragCursorNeverOutlivesTheDrag_data();
    void dragCursorNeverOutlivesTheDrag();
    void highlightModeIgnoresClicksOutsideTheRange();
    void zeroWidthBarMapsToTheControls();
    void layoutWaitsForAPictureSize();
    void previewFractionStaysInRange();
    void sceneHoldsPreviewAndBallAboveTheBar();

    void markersSitOnTheirStarts();
    void editorCoversTheHighlight();
    void handlerOutlivingItsSceneStaysQuiet();

    void germanCatalogueTranslatesTheToolTips();
    void timeLabelsUseTheBundledBoldFace();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Loads the movie and lays out controls of 640 x 360 over it.
    std::unique_ptr<MovieStreamer> Load(const QString& name, VideoControls* controls, double start = -1,
                                        double end = -1);
    // A seek or paused start that waits until its picture is shown.
    static void SeekAndWait(MovieStreamer* streamer, PlaybackDriver& driver, double seconds);
    static QProgressBar* Bar(VideoControls* controls) { return controls->findChild<QProgressBar*>("videoProgressBar"); }

    // Members are destroyed in reverse order, so the sound sink, which was given a path inside
    // this folder, is gone before the folder is removed. The log is shared by the tests; one that
    // looks for a message clears it first.
    QTemporaryDir m_dir;
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
};

void TestVideoControls::initTestCase()
{
    // Sound goes to a null sink, so that players of movies with sound have their volume.
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    // Has to succeed before the wait below, which polls until the connection to this server is
    // ready.
    QVERIFY(m_sink->Start(48000));
    // The window never waits for the sound server: the connection is made aside, as the
    // program does at its start, before the first movie asks for it.
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::SoundOutput::IsServerReady(), VarneskTest::ScaledMs(20000));
    // The program registers its fonts before any widget exists.
    QVERIFY(QFontDatabase::addApplicationFont(":/resources/fonts/Montserrat Bold KVt.ttf") >= 0);
    using VarneskTest::MakeMovie;
    // Common encoder arguments. They stand between the inputs and the -g option of each call,
    // since ffmpeg applies output options to the file named after them.
    const QStringList h264 = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    // 2 min 5 s without sound, a key picture every second.
    QVERIFY(MakeMovie(Path("long.mp4"), QStringList{"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=5:duration=125"}
                                            + h264 + QStringList{"-g", "5"}));
    // A key picture every 25 pictures is one a second at this rate. -shortest ends the file with
    // the shorter of its two streams.
    QVERIFY(MakeMovie(Path("sound.mp4"), QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=4",
                                                     "-f", "lavfi", "-i", "sine=frequency=1000:duration=4"}
                                             + h264 + QStringList{"-g", "25", "-c:a", "aac", "-shortest"}));
    QVERIFY(MakeMovie(Path("audio-only.m4a"),
                      QStringList{"-f", "lavfi", "-i", "sine=frequency=1000:duration=2", "-c:a", "aac"}));
    QString error;
    // The camera movie is 4 s long and carries highlight records, which the marker and editor
    // tests read from it. On failure the fixture's own error text is printed.
    CameraMp4Fixture::Options options;
    options.seconds = 4;
    QVERIFY2(CameraMp4Fixture::Write(Path("camera.mp4"), options, nullptr, &error), qPrintable(error));
}

// A start below zero loads the whole movie; from zero on, start and end select a highlight and the
// slider is told so. Returns null, with the controls untouched, when the movie does not load, so
// callers check the result first. The layout comes last because it depends on the picture size of
// the attached player. The caller keeps ownership of the player.
std::unique_ptr<MovieStreamer> TestVideoControls::Load(const QString& name, VideoControls* controls, double start,
                                                       double end)
{
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(Path(name), start, end));
    if (!streamer)
        return streamer;
    controls->setMovieStreamer(streamer.get());
    controls->UpdatePlaybackSlider(start >= 0, float(streamer->StartTime()), float(streamer->EndTime()));
    controls->RecalculateLayout(QSize(640, 360));
    return streamer;
}

void TestVideoControls::SeekAndWait(MovieStreamer* streamer, PlaybackDriver& driver, double seconds)
{
    // The spy is made before the seek so that a picture shown quickly is not missed. A failed
    // check here leaves only this helper: the test is marked as failed, but the caller's remaining
    // lines still run.
    QSignalSpy shown(&driver, &PlaybackDriver::SeekPictureShown);
    streamer->Seek(seconds);
    QVERIFY(shown.wait(VarneskTest::ScaledMs(10000)));
    QVERIFY(!streamer->SeekPending());
}

// ---- Preview bubble and play ball ----------------------------------------------------------

void TestVideoControls::emptyPreviewPaintsNothing()
{
    QWidget host;
    auto* preview = new ScrubPreviewWidget(120, 96, &host);
    // No picture has been given yet, so the widget must stay fully transparent, its 8 pixel
    // pointer included.
    preview->SetPreviewPointerSize(8);
    preview->show();
    const QImage picture = preview->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            QCOMPARE(qAlpha(picture.pixel(x, y)), 0);
}

void TestVideoControls::previewKeepsItselfOnNullImage()
{
    QWidget host;
    auto* preview = new ScrubPreviewWidget(120, 96, &host);
    preview->DisplayPreview(QPoint(100, 150), Solid(160, 96, Qt::red), "0:05");
    const QRect geometry = preview->geometry();
    const QImage image = preview->GetImage();
    // Cleared so that the assertion text found below can only come from the call with the null
    // image.
    m_log.Clear();
    preview->DisplayPreview(QPoint(300, 300), QImage(), "0:09");
    QVERIFY(m_log.Contains("Assertion '!thumbnail.isNull()' failed"));
    // The refused call changes nothing at all: the new position and the new text are dropped
    // together with the image.
    QCOMPARE(preview->geometry(), geometry);
    QCOMPARE(preview->GetImage(), image);
    QCOMPARE(preview->GetText(), QString("0:05"));
}

void TestVideoControls::previewShapeAndPlacement()
{
    QWidget host;
    host.resize(600, 400);
    auto* preview = new ScrubPreviewWidget(120, 96, &host);
    preview->SetPreviewPointerSize(8);
    preview->DisplayPreview(QPoint(300, 200), Solid(160, 96, Qt::red), "1:02:05");
    // The given point is where the pointer's tip stands: left is 300 - 120 / 2 = 240 and top is
    // 200 - 96 = 104. Of the 96 rows the pointer takes the last 8, which leaves 88 for the
    // picture.
    QCOMPARE(preview->geometry(), QRect(240, 104, 120, 96));
    // Polishing applies the style's font, which would otherwise wait until the widget is shown.
    // The line height measured further down must belong to the font that is painted.
    preview->ensurePolished();
    const QImage picture = preview->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto at = [&](int x, int y) { return QColor::fromRgba(picture.pixel(x, y)); };
    // Picture rows 0 to 87 beside the pointer, nothing below them.
    QCOMPARE(at(10, 0), QColor(Qt::red));
    QCOMPARE(at(10, 43), QColor(Qt::red)); // above the band: untouched
    // Row 87 is the last picture row: still opaque, but its red is darkened by the band.
    QVERIFY(at(10, 87).alpha() == 255 && at(10, 87).red() < 200);
    QCOMPARE(at(10, 88).alpha(), 0);
    QCOMPARE(at(110, 88).alpha(), 0);
    // The pointer narrows to its tip at (60, 96).
    QVERIFY(at(60, 95).alpha() > 0);
    // Six pixels beside the tip nothing is painted any more, while near the base, at row 89, the
    // pointer still covers x = 56 but not x = 50.
    QCOMPARE(at(54, 95).alpha(), 0);
    QVERIFY(at(56, 89).alpha() > 0);
    QCOMPARE(at(50, 89).alpha(), 0);
    // The band darkens from row 44 on.
    QVERIFY(at(10, 60).red() < 230);
    // White text only from 80 minus the line height down.
    const int textTop = 80 - QFontMetrics(preview->font()).height();
    int whiteAbove = 0;
    int whiteIn = 0;
    // The picture is pure red with no green in it, so a green value above 128 can only come from
    // the white text. Rows from 44 to the text's top must have none of it; the rows below must
    // have more than ten such pixels.
    for (int y = 44; y < 88; ++y)
        for (int x = 0; x < 120; ++x)
            if (at(x, y).green() > 128)
                (y < textTop ? whiteAbove : whiteIn)++;
    QCOMPARE(whiteAbove, 0);
    QVERIFY(whiteIn > 10);
}

void TestVideoControls::playBallPositionAndDot()
{
    QWidget host;
    host.resize(300, 100);
    auto* ball = new PlayBallWidget(&host);
    ball->SetPosition(QPoint(150, 40));
    // The position is the ball's centre: a 20 x 20 ball at (150, 40) starts at (140, 30).
    QCOMPARE(ball->geometry(), QRect(140, 30, 20, 20));
    auto picture = [&]() { return ball->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    QImage withDot = picture();
    QCOMPARE(QColor::fromRgba(withDot.pixel(10, 10)), QColor(Qt::white));
    const QColor ring = QColor::fromRgba(withDot.pixel(1, 10));
    // The ring is a translucent black, hence an alpha in the middle range and no red.
    QVERIFY(ring.alpha() > 60 && ring.alpha() < 200 && ring.red() == 0);

    // The field is read when the ball paints, so the next grab shows the change. Without the dot
    // the centre is transparent, and the ring must look exactly as before.
    ball->innerDot = false;
    const QImage ringOnly = picture();
    QCOMPARE(qAlpha(ringOnly.pixel(10, 10)), 0);
    QCOMPARE(QColor::fromRgba(ringOnly.pixel(1, 10)), ring);
}

void TestVideoControls::formatTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("bubble");
    // The label keeps one column for the sign, a blank or a minus, and counts minutes past 60:
    // 3725 s is 62:05. The bubble has no sign and switches to hours at 3600 s: 3725 = 3600 + 2 *
    // 60 + 5 gives 1:02:05. Fractions are cut off, not rounded.
    QTest::newRow("zero") << 0.0 << false << " 00:00" << "00:00";
    QTest::newRow("truncated") << 59.9 << false << " 00:59" << "00:59";
    QTest::newRow("remaining") << 125.0 << true << "-02:05" << "02:05";
    QTest::newRow("last before an hour") << 3599.0 << false << " 59:59" << "59:59";
    QTest::newRow("one hour") << 3600.0 << false << " 60:00" << "1:00:00";
    QTest::newRow("62 minutes") << 3725.0 << false << " 62:05" << "1:02:05";
    QTest::newRow("75 minutes") << 4500.0 << false << " 75:00" << "1:15:00";
}

void TestVideoControls::formatTime()
{
    QFETCH(double, seconds);
    QFETCH(bool, negative);
    QFETCH(QString, label);
    QFETCH(QString, bubble);
    QCOMPARE(VideoControls::FormatTime(seconds, negative), label);
    QCOMPARE(VideoControls::FormatPreviewTime(seconds), bubble);
}

// ---- Controls with a player ----------------------------------------------------------------

void TestVideoControls::labelsOfALongMovie()
{
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    auto streamer = Load("long.mp4", controls);
    QVERIFY(streamer);
    auto* total = controls->findChild<QLabel*>("labelTotalTime");
    auto* current = controls->findChild<QLabel*>("labelCurrentTime");
    QCOMPARE(total->text(), QString(" 02:05"));
    QCOMPARE(current->text(), QString(" 00:00"));
    // A click on the total time switches it to the time remaining. At the start that is the whole
    // length, shown with a minus.
    QTest::mouseClick(total, Qt::LeftButton);
    QCOMPARE(total->text(), QString("-02:05"));

    PlaybackDriver driver(streamer.get());
    SeekAndWait(streamer.get(), driver, 60.0);
    QVERIFY(streamer->IsRunning());
    // 125 - 60 = 65 s remain. The label is polled because it may follow the shown picture a little
    // later.
    QTRY_COMPARE(total->text(), QString("-01:05"));
    QCOMPARE(current->text(), QString(" 01:00"));
    // The bar counts in milliseconds, so 60 s is 60000.
    QCOMPARE(Bar(controls)->value(), 60000);
    // The ball must stand exactly where the controls map the time, so both go through the same
    // conversion.
    QCOMPARE(controls->GetPlayBall()->GetPosition(), controls->GetPositionForTime(60.0f));
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::movieWithoutSoundCannotUnmute()
{
    QWidget host;
    auto* controls = new VideoControls(&host);
    auto streamer = Load("long.mp4", controls);
    QVERIFY(streamer && !streamer->HasAudioStream());
    auto* volume = controls->findChild<QPushButton*>("buttonVolume");
    // Without a sound stream the button is disabled and shows the muted state, tooltip included.
    QVERIFY(!volume->isEnabled());
    QVERIFY(SameIcon(volume->icon(), KSoundOffIcon));
    QCOMPARE(volume->toolTip(), QString("Unmute"));
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::unmuteGivesFullVolume()
{
    QWidget host;
    auto* controls = new VideoControls(&host);
    auto streamer = Load("sound.mp4", controls);
    QVERIFY(streamer && streamer->HasAudioStream());
    // The volume is changed on the player directly, then the same player is attached again. Half
    // volume counts as sounding, so the button offers to mute.
    streamer->Volume(0.5);
    controls->setMovieStreamer(streamer.get());
    auto* volume = controls->findChild<QPushButton*>("buttonVolume");
    QVERIFY(volume->isEnabled());
    QVERIFY(SameIcon(volume->icon(), KSoundOnIcon));
    QCOMPARE(volume->toolTip(), QString("Mute"));
    QTest::mouseClick(volume, Qt::LeftButton);
    QCOMPARE(streamer->Volume(), 0.0);
    QVERIFY(SameIcon(volume->icon(), KSoundOffIcon));
    QCOMPARE(volume->toolTip(), QString("Unmute"));
    QTest::mouseClick(volume, Qt::LeftButton);
    // Unmuting goes to full volume and not back to the 0.5 set before the mute.
    QCOMPARE(streamer->Volume(), 1.0);
    QCOMPARE(volume->toolTip(), QString("Mute"));
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::hoverBandFollowsTheBarThickness_data()
{
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<int>("thickness");
    QTest::newRow("movie") << false << 6;
    QTest::newRow("highlight") << true << 16;
}

void TestVideoControls::hoverBandFollowsTheBarThickness()
{
    QFETCH(bool, highlight);
    QFETCH(int, thickness);
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    auto streamer = highlight ? Load("camera.mp4", controls, 1.0, 3.0) : Load("camera.mp4", controls);
    QVERIFY(streamer);
    QCOMPARE(controls->GetBarThickness(), thickness);
    QProgressBar* bar = Bar(controls);
    ScrubPreviewWidget* preview = controls->GetScrubPreview();
    // Both limits are inclusive. For thickness 6 the preview shows from middle - 3 to middle + 3
    // and is hidden at middle - 4 and middle + 4. The last row returns to the middle, so the
    // preview is visible for the checks after the loop.
    const int middle = bar->height() / 2;
    const int x = bar->width() / 2;
    const struct { int y; bool shown; } rows[] = {
        {middle - thickness / 2, true}, {middle - thickness / 2 - 1, false},
        {middle + thickness / 2, true}, {middle + thickness / 2 + 1, false}, {middle, true}};
    for (const auto& row : rows) {
        // A move with no button held is a hover and must not start a drag.
        SendMouse(bar, QEvent::MouseMove, QPoint(x, row.y), Qt::NoButton);
        QVERIFY2(preview->isVisible() == row.shown, qPrintable(QString("y %1").arg(row.y)));
    }
    // The camera's preview frame with its time, standing on the top of the ball's track, once
    // it has been read beside the window.
    QTRY_VERIFY_WITH_TIMEOUT(!preview->GetImage().isNull(), VarneskTest::ScaledMs(5000));
    // GetTimeForPosition takes coordinates of the controls' parent, so the bar's x is mapped into
    // the controls and their own x is added.
    const float t = controls->GetTimeForPosition(QPoint(controls->x() + bar->mapTo(controls, QPoint(x, 0)).x(), 0));
    // The bubble counts from the start of the loaded range, and a time before that start is shown
    // as zero.
    QCOMPARE(preview->GetText(), VideoControls::FormatPreviewTime(std::max(0.0, t - streamer->StartTime())));
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge that
    // touches the top of the ball.
    QCOMPARE(preview->geometry().bottom() + 1, controls->GetPositionForTime(t).y() - PlayBallWidget::KPlayBallRadius);
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::dragPastTheEndSeeksToTheEnd_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("paused") << false;
    QTest::newRow("playing") << true;
}

void TestVideoControls::dragPastTheEndSeeksToTheEnd()
{
    QFETCH(bool, playing);
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    auto streamer = Load("long.mp4", controls);
    QVERIFY(streamer);
    PlaybackDriver driver(streamer.get());
    // Both rows start from a paused picture at 10 s; the playing row then resumes from there.
    SeekAndWait(streamer.get(), driver, 10.0);
    if (playing) {
        QSignalSpy played(streamer.get(), &MovieStreamer::MoviePlayed);
        streamer->Pause(); // resumes the paused run
        QTRY_VERIFY(!streamer->Paused());
    }
    QProgressBar* bar = Bar(controls);
    const int y = bar->height() / 2;
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(bar->width() / 4, y), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(controls->IsDragging());
    QVERIFY(streamer->Paused()); // paused for the drag either way
    // The pointer is 50 pixels beyond the bar's right end with the button still held. The value
    // has to stop at the movie's end instead of running past it.
    SendMouse(bar, QEvent::MouseMove, QPoint(bar->width() + 50, y), Qt::NoButton, Qt::LeftButton);
    const int end = int(streamer->EndTime() * 1000);
    QCOMPARE(bar->value(), end);
    QVERIFY(!streamer->SeekPending()); // nothing sought during the drag

    // Created after the drag and before the release, so the first picture it records is the one
    // that the release asked for.
    QSignalSpy shown(&driver, &PlaybackDriver::SeekPictureShown);
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(bar->width() + 50, y), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!controls->IsDragging());
    QVERIFY(shown.wait(VarneskTest::ScaledMs(10000)));
    // The last picture before the end (5 pictures a second).
    QVERIFY2(shown.first().first().toDouble() >= streamer->EndTime() - 0.25,
             qPrintable(QString::number(shown.first().first().toDouble())));
    // Playing resumes at the very end, so the movie may run out before the check sees it moving.
    // Either a resumed or a finished run is right; a paused movie has to stay paused.
    if (playing)
        QTRY_VERIFY(!streamer->Paused() || !streamer->IsRunning());
    else
        QVERIFY(streamer->Paused());
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::dragCursorNeverOutlivesTheDrag_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("release") << "release";
    QTest::newRow("unload") << "unload";
    QTest::newRow("destruction") << "destruction";
}

void TestVideoControls::dragCursorNeverOutlivesTheDrag()
{
    QFETCH(QString, ending);
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    auto streamer = Load("long.mp4", controls);
    QVERIFY(streamer);
    PlaybackDriver driver(streamer.get());
    SeekAndWait(streamer.get(), driver, 5.0);
    QProgressBar* bar = Bar(controls);
    // The override cursor belongs to the application, not to a widget, so one left behind by an
    // earlier row would show up here.
    QVERIFY(!QApplication::overrideCursor());
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(bar->width() / 2, bar->height() / 2), Qt::LeftButton,
              Qt::LeftButton);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(controls->GetAppliedCursorOverride(), VideoControls::CO_ClosedHand);
    // Three ways out of a held drag: letting go, taking the player away, and deleting the controls
    // while both drag and player are still active. The deletion also removes the controls from the
    // host's children, so the host does not delete them again.
    if (ending == "release")
        SendMouse(bar, QEvent::MouseButtonRelease, QPoint(bar->width() / 2, bar->height() / 2));
    else if (ending == "unload")
        controls->setMovieStreamer(nullptr);
    else
        delete controls;
    QVERIFY(!QApplication::overrideCursor());

    // A requested open hand is kept over a drag and given back afterwards.
    if (ending == "release") {
        // Only the release row gets here, since the controls still exist there and have their
        // player.
        controls->OnOverrideCursor(VideoControls::CO_OpenHand);
        QVERIFY(QApplication::overrideCursor());
        controls->OnOverrideCursor(VideoControls::CO_None);
        QVERIFY(!QApplication::overrideCursor());
        controls->setMovieStreamer(nullptr);
    }
}

void TestVideoControls::highlightModeIgnoresClicksOutsideTheRange()
{
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    // Not loaded through Load, because the bar has to span 5 to 25 s while only 10 to 20 s are
    // playable. That leaves a stretch at either end where a click must do nothing.
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(Path("long.mp4"), 10.0, 20.0));
    QVERIFY(streamer && streamer->IsHighlightStreamer());
    controls->setMovieStreamer(streamer.get());
    controls->UpdatePlaybackSlider(true, 5.0f, 25.0f);
    controls->RecalculateLayout(host.size());
    QVERIFY(!controls->GetPlayBall()->innerDot);
    QCOMPARE(controls->GetBarThickness(), HighlightEditor::KBarHeight);
    QVERIFY(Bar(controls)->styleSheet().contains("QProgressBar::chunk {background-color: transparent;}"));
    PlaybackDriver driver(streamer.get());
    SeekAndWait(streamer.get(), driver, 12.0);

    QProgressBar* bar = Bar(controls);
    // 8 s is 3 / 20 of the bar from its left end.
    const int x = bar->width() * 3 / 20;
    QTRY_COMPARE(bar->value(), 12000);
    // Remembered rather than assumed, so that the check after the press proves the press did not
    // touch the pause state.
    const bool paused = streamer->Paused();
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(x, bar->height() / 2), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!controls->IsDragging());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(streamer->Paused(), paused);
    QCOMPARE(bar->value(), 12000);
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::zeroWidthBarMapsToTheControls()
{
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    // Set before the layout so that the bar really ends up without width. There is then no scale
    // between pixels and seconds: every tested time has to map to the controls' left edge and
    // every tested position to 0 s.
    Bar(controls)->setMaximumWidth(0);
    auto streamer = Load("long.mp4", controls);
    QVERIFY(streamer);
    QCOMPARE(Bar(controls)->width(), 0);
    for (float t : {0.0f, 60.0f, 125.0f})
        QCOMPARE(controls->GetPositionForTime(t).x(), controls->x());
    for (int x : {0, controls->x() + 100, 640})
        QCOMPARE(controls->GetTimeForPosition(QPoint(x, 0)), 0.0f);
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::layoutWaitsForAPictureSize()
{
    QWidget host;
    auto* controls = new VideoControls(&host);
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(Path("audio-only.m4a"), -1, -1));
    if (!streamer)
        QSKIP("a file without pictures does not load");
    // Whether such a file loads is left open above. If it does, it has no picture size, and
    // without one the layout must neither move the controls nor announce a change.
    QVERIFY(!streamer->VideoSize().isValid() || streamer->VideoSize().isEmpty());
    controls->setMovieStreamer(streamer.get());
    const QRect before = controls->geometry();
    QSignalSpy layout(controls, &VideoControls::LayoutChanged);
    controls->RecalculateLayout(QSize(640, 360));
    QCOMPARE(controls->geometry(), before);
    QCOMPARE(layout.count(), 0);
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::previewFractionStaysInRange()
{
    // The bar of a highlight spans seconds beyond the movie's end: the preview there is the
    // camera's last frame, not a failed read.
    QWidget host;
    host.resize(640, 360);
    auto* controls = new VideoControls(&host);
    host.show();
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(Path("camera.mp4"), 1.0, 3.0));
    QVERIFY(streamer);
    controls->setMovieStreamer(streamer.get());
    // The bar spans twice the movie's duration, so its right half lies beyond the last picture.
    controls->UpdatePlaybackSlider(true, 0.0f, 2.0f * float(streamer->Duration()));
    controls->RecalculateLayout(host.size());
    // The expected picture, fetched directly for the end of the movie. The preview must show the
    // same one, scaled to a height of 96 in the same fast mode, as the comparison is exact.
    const QImage last = VideoFilesManager::Instance()->GetVideoThumbnail(Path("camera.mp4"), 1.0);
    QVERIFY(!last.isNull());
    // Width - 1 is the last pixel inside the bar, mapped into the controls' coordinates.
    controls->ShowScrubPreviewAtX(Bar(controls)->mapTo(controls, QPoint(Bar(controls)->width() - 1, 0)).x());
    ScrubPreviewWidget* preview = controls->GetScrubPreview();
    QVERIFY(preview->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(preview->GetImage(), last.scaledToHeight(96, Qt::FastTransformation),
                              VarneskTest::ScaledMs(5000));
    QCOMPARE(preview->GetText(), QString()); // beyond the playable range
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::sceneHoldsPreviewAndBallAboveTheBar()
{
    QGraphicsScene scene(0, 0, 640, 360);
    auto* controls = new VideoControls(&scene);
    QGraphicsProxyWidget* proxy = scene.addWidget(controls);
    controls->Show();
    auto streamer = Load("long.mp4", controls);
    QVERIFY(streamer);
    // Preview and ball are scene items of their own, beside the controls' proxy. That allows them
    // their own stacking order, but they have to be shown and hidden along with the controls.
    QGraphicsProxyWidget* preview = controls->GetScrubPreview()->graphicsProxyWidget();
    QGraphicsProxyWidget* ball = controls->GetPlayBall()->graphicsProxyWidget();
    QVERIFY(preview && ball);
    QCOMPARE(preview->zValue(), qreal(VideoControls::KScrubThumbZOrder));
    QCOMPARE(ball->zValue(), qreal(VideoControls::KPlayBallZOrder));
    // The scene gives hover events to the topmost item that accepts them, so the ball lets them
    // through to the bar below.
    QVERIFY(!ball->acceptHoverEvents());
    QVERIFY(!preview->isVisible());
    // The bar lies on the bottom of the 16:9 picture, in scene coordinates.
    QCOMPARE(proxy->pos(), QPointF(0, 360 - 36));
    // The proxy is placed by its corner, so the 20 x 20 ball starts 10 pixels left of and above
    // the mapped point.
    QCOMPARE(ball->pos().toPoint(), controls->GetPositionForTime(0.0f) - QPoint(10, 10));
    const QPoint mid = controls->GetPositionForTime(62.5f);
    // Half the time must lie half way along the bar, give or take one pixel of rounding.
    QVERIFY(qAbs(mid.x() - (controls->GetPositionForTime(0.0f).x() + controls->GetPositionForTime(125.0f).x()) / 2) <= 1);
    // Back from a pixel: within one pixel's worth of time.
    const float perPixel = 125.0f / controls->findChild<QProgressBar*>("videoProgressBar")->width();
    QVERIFY(qAbs(controls->GetTimeForPosition(controls->GetPositionForTime(30.0f)) - 30.0f) <= perPixel);

    controls->Hide();
    // Hiding the controls has to reach the two separate proxies as well.
    QVERIFY(!proxy->isVisible() && !ball->isVisible() && !preview->isVisible());
    controls->Show();
    QVERIFY(proxy->isVisible() && ball->isVisible());
    controls->setMovieStreamer(nullptr);
    // Without a player there is no position to show, so the ball goes as soon as the player is
    // detached.
    QVERIFY(!ball->isVisible());
}

// ---- Highlight markers and editor ----------------------------------------------------------

void TestVideoControls::markersSitOnTheirStarts()
{
    QGraphicsScene scene(0, 0, 640, 360);
    auto* controls = new VideoControls(&scene);
    scene.addWidget(controls);
    controls->Show();
    auto streamer = Load("camera.mp4", controls);
    QVERIFY(streamer);
    const QString path = Path("camera.mp4");
    QVector<KVTag> tags;
    VideoFilesManager::Instance()->GetHighlights(path, tags);
    QVERIFY(tags.size() >= 3);
    // The markers come in the order of their starts (the file's are all different).
    std::sort(tags.begin(), tags.end(), [](const KVTag& a, const KVTag& b) { return a.start < b.start; });
    // The items already in the scene. Each marker adds two, a pin and a dot, so the counts below
    // are measured against this number.
    const int itemsBefore = scene.items().size();

    auto handler = std::make_unique<HighlightsHandler>(controls, streamer.get(), &scene);
    handler->Init(path);
    handler->OnRecalculateLayout();
    // Read beside the window: the markers come, laid out, when the records have arrived.
    QTRY_COMPARE(handler->GetHighlights().size(), tags.size());
    QCOMPARE(scene.items().size(), itemsBefore + 2 * tags.size());
    QCOMPARE(handler->GetHighlights().size(), tags.size());
    // Finds a marker by the record's identifier, since a changed start time can change its place
    // in the list. Returns -1 when no marker matches.
    const auto indexOf = [&handler](const KVTag& tag) {
        const QVector<KVTag> shown = handler->GetHighlights();
        for (int i = 0; i < shown.size(); ++i) {
            if (std::memcmp(shown[i].uuid, tag.uuid, UUID_SIZE) == 0)
                return i;
        }
        return -1;
    };
    // Every pin is drawn until the first selection.
    for (int i = 0; i < tags.size(); ++i) {
        QCOMPARE(indexOf(tags[i]), i);
        QCOMPARE(handler->GetPointCentre(i), controls->GetPositionForTime(tags[i].start));
        QVERIFY(handler->IsPinShown(i));
    }
    // After a selection only the selected highlight's pin is drawn. Hiding and showing the handler
    // must bring back this state and not all the pins.
    handler->HighlightsSelectionChanged({tags[1]});
    for (int i = 0; i < tags.size(); ++i)
        QCOMPARE(handler->IsPinShown(i), i == 1);
    handler->Hide();
    QVERIFY(!handler->IsPinShown(1));
    handler->Show();
    QVERIFY(handler->IsPinShown(1));
    QVERIFY(!handler->IsClusterExpanded());

    // A double click on a drawn pin asks for its highlight; its first press has played it.
    QSignalSpy load(handler.get(), &HighlightsHandler::LoadHighlight);
    // The pin's circle stands above its point on the bar, so the click is aimed that far up from
    // the point's centre.
    const QPointF pin = handler->GetPointCentre(1) - QPointF(0, Varnesk::HighlightPin::KIconCenterYOffset);
    for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease,
                              QEvent::GraphicsSceneMouseDoubleClick, QEvent::GraphicsSceneMouseRelease}) {
        // The loop sends what Qt delivers for a real double click: press, release, double click,
        // release. Exactly one load request may come out of these four events.
        QGraphicsSceneMouseEvent event(type);
        event.setButton(Qt::LeftButton);
        event.setScenePos(pin);
        QApplication::sendEvent(&scene, &event);
    }
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.first().at(0).toString(), path);
    QCOMPARE(load.first().at(1).value<KVTag>().start, tags[1].start);
    QVERIFY(streamer->IsRunning());

    // A change through the file manager moves the marker, keeping the selection.
    QSignalSpy reloaded(handler.get(), &HighlightsHandler::HighlightsReloaded);
    // Start and end move together by a second, so the highlight keeps its length and only its
    // place on the bar changes.
    KVTag moved = tags[1];
    moved.start += 1.0f;
    moved.end += 1.0f;
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, moved));
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    // Looked up again because the reload rebuilt the list, in which the later start may have a
    // different index.
    const int index = indexOf(moved);
    QVERIFY(index >= 0);
    QCOMPARE(handler->GetPointCentre(index), controls->GetPositionForTime(moved.start));
    QVERIFY(handler->GetPointCentre(index).x() > controls->GetPositionForTime(tags[1].start).x());
    QVERIFY(handler->IsPinShown(index));

    // The layout follows the bar.
    controls->RecalculateLayout(QSize(320, 180));
    handler->OnRecalculateLayout();
    QCOMPARE(handler->GetPointCentre(index), controls->GetPositionForTime(moved.start));

    handler->Deinit();
    QCOMPARE(scene.items().size(), itemsBefore);
    // Puts the original times back, because later tests read the same camera movie.
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, tags[1]));
    // After Deinit a change need not reach the handler. The check passes when no reload is
    // announced in the waiting time, and when one is announced it passes only with the full set of
    // markers back in the scene.
    QVERIFY(!reloaded.wait(VarneskTest::ScaledMs(300)) || scene.items().size() == itemsBefore + 2 * tags.size());
    handler.reset();
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::editorCoversTheHighlight()
{
    QGraphicsScene scene(0, 0, 640, 360);
    auto* controls = new VideoControls(&scene);
    scene.addWidget(controls);
    controls->Show();
    const QString path = Path("camera.mp4");
    QVector<KVTag> tags;
    VideoFilesManager::Instance()->GetHighlights(path, tags);
    QVERIFY(!tags.isEmpty());
    KVTag tag = tags[0];
    std::unique_ptr<MovieStreamer> streamer(MovieStreamer::LoadMovie(path, tag.start, tag.end));
    QVERIFY(streamer);
    QObject owner;
    auto* editor = new HighlightEditor(&owner, controls, streamer.get(), tag);
    // The editable range reaches 5 s beyond the highlight on either side but stays inside the
    // movie: a start at 2 s gives 0 and not -3, and an end close to the movie's end gives the
    // duration.
    QCOMPARE(editor->GetMinStartTime(), std::max(0.0f, tag.start - 5.0f));
    QCOMPARE(editor->GetMaxEndTime(), std::min(tag.end + 5.0f, float(streamer->Duration())));
    controls->setMovieStreamer(streamer.get());
    // The bar has to span the editor's range before the layout, because the endpoints are placed
    // by the same mapping from time to position.
    controls->UpdatePlaybackSlider(true, editor->GetMinStartTime(), editor->GetMaxEndTime());
    controls->RecalculateLayout(QSize(640, 360));
    const int itemsBefore = scene.items().size();
    editor->Init(path, &scene);
    editor->OnRecalculateLayout();
    // The editor adds four items: the bar, the two endpoints and the icon.
    QCOMPARE(scene.items().size(), itemsBefore + 4);
    QCOMPARE(editor->GetBar()->GetGraphicsProxyWidget()->zValue(), qreal(VideoControls::KHlEditorBarZOrder));
    QCOMPARE(editor->GetLeftEndpoint()->GetGraphicsProxyWidget()->zValue(),
             qreal(VideoControls::KHlEditorEndpointZOrder));
    QCOMPARE(editor->GetIcon()->GetGraphicsProxyWidget()->zValue(), qreal(VideoControls::KHlEditorIconZOrder));
    const QPoint left = controls->GetPositionForTime(tag.start);
    const QPoint right = controls->GetPositionForTime(tag.end);
    // Makes sure that the highlight is wide enough on the bar before the endpoints are compared
    // with the exact positions of its times.
    QVERIFY(right.x() - left.x() >= HighlightEditor::KMinimalEndpointDistance);
    QCOMPARE(editor->GetLeftEndpoint()->GetPosition(), left);
    QCOMPARE(editor->GetRightEndpoint()->GetPosition(), right);
    const QRectF bar = editor->GetBar()->GetGraphicsProxyWidget()->sceneBoundingRect();
    // The bar reaches half its height beyond each endpoint, so its width is the distance between
    // them plus KBarHeight.
    QCOMPARE(bar.left(), qreal(left.x() - HighlightEditor::KBarHeight / 2));
    QCOMPARE(bar.right(), qreal(right.x() + HighlightEditor::KBarHeight / 2));
    QCOMPARE(bar.height(), qreal(HighlightEditor::KBarHeight));

    QSignalSpy ball(controls, &VideoControls::PlayBallPositionChanged);
    // The test makes this connection itself. One UpdateControls must announce the ball's position
    // exactly once, and the icon must take over that very point.
    connect(controls, &VideoControls::PlayBallPositionChanged, editor, &HighlightEditor::OnPlayBallPositionChanged);
    controls->UpdateControls();
    QCOMPARE(ball.count(), 1);
    QCOMPARE(editor->GetIcon()->GetPlayBallPosition(), ball.first().first().toPoint());

    QSignalSpy back(editor, &HighlightEditor::BackToMovie);
    QGraphicsSceneMouseEvent click(QEvent::GraphicsSceneMouseDoubleClick);
    click.setButton(Qt::LeftButton);
    click.setButtons(Qt::LeftButton);
    // Aimed at the middle of the icon in scene coordinates, where the scene finds the item to
    // deliver to. The signal must name the movie to return to.
    click.setScenePos(editor->GetIcon()->GetGraphicsProxyWidget()->sceneBoundingRect().center());
    QApplication::sendEvent(&scene, &click);
    QCOMPARE(back.count(), 1);
    QCOMPARE(back.first().first().toString(), path);

    editor->Hide();
    QVERIFY(!editor->GetBar()->isVisible() && !editor->GetIcon()->isVisible());
    editor->Show();
    QVERIFY(editor->GetRightEndpoint()->isVisible());
    // Deinit takes the editor's items out of the scene again, and the editor no longer hands out a
    // bar afterwards.
    editor->Deinit(&scene);
    QCOMPARE(scene.items().size(), itemsBefore);
    QVERIFY(!editor->GetBar());
    controls->setMovieStreamer(nullptr);
}

void TestVideoControls::handlerOutlivingItsSceneStaysQuiet()
{
    const QString path = Path("camera.mp4");
    auto scene = std::make_unique<QGraphicsScene>(0, 0, 640, 360);
    auto* controls = new VideoControls(scene.get());
    scene->addWidget(controls);
    auto streamer = Load("camera.mp4", controls);
    QVERIFY(streamer);
    HighlightsHandler handler(controls, streamer.get(), scene.get());
    handler.Init(path);
    handler.OnRecalculateLayout();
    // The markers must have arrived before the scene is destroyed, otherwise there would be
    // nothing for the handler to lose.
    QTRY_VERIFY(!handler.GetHighlights().isEmpty());
    // The player is detached while the controls still exist; after the next line the controls
    // pointer must not be used.
    controls->setMovieStreamer(nullptr);
    scene.reset(); // takes the controls and the markers with it
    QSignalSpy reloaded(&handler, &HighlightsHandler::HighlightsReloaded);
    QVector<KVTag> tags;
    VideoFilesManager::Instance()->GetHighlights(path, tags);
    // The record is written back unchanged, which still announces a change and so makes the
    // handler reload without its scene.
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, tags[0]));
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    // The reload is still signalled, but with the scene gone the handler lists no markers. The
    // three calls below must also get by without controls and markers.
    QVERIFY(handler.GetHighlights().isEmpty());
    handler.OnRecalculateLayout();
    handler.Hide();
    handler.Deinit();
}

// ---- Texts and fonts -----------------------------------------------------------------------

void TestVideoControls::germanCatalogueTranslatesTheToolTips()
{
    QTranslator german;
    QVERIFY(german.load(":/language/translations/video-wrapper_de_DE.qm", QString(), QString(""), QString("")));
    // Installed before the controls are created, since the form's texts are translated when it is
    // set up.
    QApplication::installTranslator(&german);
    {
        QWidget host;
        auto* controls = new VideoControls(&host);
        auto* volume = controls->findChild<QPushButton*>("buttonVolume");
        auto* fullScreen = controls->findChild<QPushButton*>("buttonFullScreen");
        QCOMPARE(volume->toolTip(), QString("Stummschalten")); // the form's text
        QCOMPARE(fullScreen->toolTip(), QString("Vollbild"));
        // Attaching a player with sound makes the controls set the tooltip themselves, which
        // replaces the form's text. Both sources need a translation, hence the same check before
        // and after.
        auto streamer = Load("sound.mp4", controls);
        QVERIFY(streamer);
        QCOMPARE(volume->toolTip(), QString("Stummschalten")); // the class's text
        controls->OnToggledFullScreen(true);
        QCOMPARE(fullScreen->toolTip(), QString("Vollbild beenden"));
        controls->setMovieStreamer(nullptr);
    }
    // The block above has already destroyed the widgets. Without this the German texts would stay
    // in force for whatever runs next in this process.
    QApplication::removeTranslator(&german);
}

void TestVideoControls::timeLabelsUseTheBundledBoldFace()
{
    QWidget host;
    auto* controls = new VideoControls(&host);
    auto* current = controls->findChild<QLabel*>("labelCurrentTime");
    // font() gives the family that was asked for, while QFontInfo gives the one actually used to
    // draw. The two names differ, and the second one is available because initTestCase registered
    // the font file.
    QCOMPARE(current->font().family(), QString("Dazuvidizi RAv"));
    QCOMPARE(QFontInfo(current->font()).family(), QString("Montserrat Bold KVt"));
    QCOMPARE(QFontInfo(controls->findChild<QLabel*>("labelTotalTime")->font()).family(),
             QString("Montserrat Bold KVt"));
}

// Provides the main function with a QApplication, which the widgets need. The moc code is included
// below because the test class is declared in this source file.
QTEST_MAIN(TestVideoControls)
#include "tst_videocontrols.moc"
