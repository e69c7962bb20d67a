// The highlight editor on the play bar of a real player in a shown graphics view: limits,
// drags through the view's mouse events, what every commit leaves in the camera file, a
// failed write, and how the handles, the bar and the ball look and answer.
#include "CameraMp4Fixture.h"
#include "HighlightEditor.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "ReadOnlyFolder.h"
#include "ScrubPreviewWidget.h"
#include "TestTime.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"
#include "private/HighlightBar.h"
#include "private/HighlightEndpoint.h"
#include "private/HighlightIcon.h"
#include "private/HighlightUtils.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

namespace {

// The one id of the record that MakeCamera writes. Each camera file holds a single record, so the
// tests can look it up by position and need no search by id.
const QUuid KRecordId("{3c5e7a90-2b4d-4f61-8a73-95b7c9d1e2f4}");

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison of
// two results only means something when the file was readable.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bounding box of the pixels painted with at least half strength.
QRect Painted(const QImage& image)
{
    // A default QRect is null, and uniting a null rectangle with another gives the other, so the
    // first strong pixel becomes the box and later ones widen it. An image without such pixels
    // gives back the null rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The column with the most pixels painted at least half strength: an arrow's base.
int TallestColumn(const QImage& image)
{
    // Counts stay below a column's own only if strictly larger, so the leftmost of equally tall
    // columns wins, and an image with nothing painted gives -1.
    int tallest = -1;
    int best = 0;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
        if (count > best) {
            best = count;
            tallest = x;
        }
    }
    return tallest;
}

QImage Grab(QWidget* widget)
{
    // Renders the widget alone, without what lies above or below it in the scene, so pixel
    // coordinates are the widget's own. ARGB32 keeps the alpha that Painted and TallestColumn
    // test.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A player of one highlight with its controls and the editor in a shown 640 x 360 view,
// laid out as the movie view does it; scene and viewport coordinates are the same.
struct Stage
{
    Stage()
        : scene(0, 0, 640, 360)
        , view(&scene)
    {
        // No frame, no scroll bars, top left alignment and a fixed size equal to the scene's
        // rectangle together keep the viewport unshifted and unscaled. Drag and the hover moves
        // send scene positions to the viewport as they are and would miss their targets otherwise.
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setFixedSize(640, 360);
        controls = new VideoControls(&scene);
        scene.addWidget(controls);
    }

    // The editor leaves the scene while the scene and the controls still exist, then the controls
    // let go of the player, and the driver goes before the streamer whose raw pointer it was
    // given. The editor may already be null when a test has handed it to deleteLater.
    ~Stage()
    {
        if (editor) {
            editor->Deinit(&scene);
            delete editor;
        }
        controls->setMovieStreamer(nullptr);
        driver.reset();
        streamer.reset();
    }

    // Builds the player, the editor and the layout in that order and returns false when the movie
    // does not load or the window is not exposed. After a false return the editor can still be
    // null, so callers must stop there.
    bool Load(const QString& moviePath, const KVTag& record)
    {
        path = moviePath;
        // The editor is given this member rather than the parameter: it edits the tag in place,
        // and the tests read the committed times back from stage.tag.
        tag = record;
        streamer.reset(MovieStreamer::LoadMovie(path, tag.start, tag.end));
        if (!streamer)
            return false;
        driver = std::make_unique<PlaybackDriver>(streamer.get());
        editor = new HighlightEditor(nullptr, controls, streamer.get(), tag);
        controls->setMovieStreamer(streamer.get());
        // The slider spans the editor's limits and not the highlight itself. A record of 6 to 12 s
        // in a 20 s movie puts 1 to 17 s on the bar, which leaves room to drag outwards. The
        // limits are known from the constructor on, before Init.
        controls->UpdatePlaybackSlider(true, editor->GetMinStartTime(), editor->GetMaxEndTime());
        controls->RecalculateLayout(QSize(640, 360));
        controls->Show();
        editor->Init(path, &scene);
        // The first placing of the handles is asked for by hand, because the layout above ran
        // before LayoutChanged was connected. Later layouts reach the editor through the
        // connections below.
        editor->OnRecalculateLayout();
        QObject::connect(controls, &VideoControls::LayoutChanged, editor, &HighlightEditor::OnRecalculateLayout);
        QObject::connect(controls, &VideoControls::PlayBallPositionChanged, editor,
                         &HighlightEditor::OnPlayBallPositionChanged);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    // A paused player resting on its start, so that drags see the same state every time.
    bool Rest()
    {
        // Playing first and pausing then gives a player that has really started. Waiting for the
        // pending seek to end keeps a late seek from mixing with the one a drag causes.
        streamer->Play();
        if (!QTest::qWaitFor([this]() { return streamer->IsRunning(); }, 5000))
            return false;
        if (!streamer->Paused())
            streamer->Pause();
        return QTest::qWaitFor([this]() { return !streamer->SeekPending(); }, 5000);
    }

    // X gives whole pixels, so T(X(s)) need not give s back. The tests therefore compare an edited
    // time with T of the pixel where the handle stopped, not with the time they aimed at.
    int X(float seconds) const { return controls->GetPositionForTime(seconds).x(); }
    float T(int x) const { return controls->GetTimeForPosition(QPoint(x, 0)); }
    QWidget* Viewport() { return view.viewport(); }

    // Press at from, moves in a few steps to to with the button held, release there.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int steps = 4,
              const std::function<void()>& beforeRelease = {})
    {
        QTest::mousePress(Viewport(), Qt::LeftButton, modifiers, from);
        // The positions are even fractions of the way and the last is exactly the target: -60 px
        // in 4 steps goes to -15, -30, -45 and -60. With an unchanged position no move is sent at
        // all, which leaves a plain press and release.
        for (int step = 1; step <= steps && to != from; ++step) {
            const QPoint at = from + (to - from) * step / steps;
            // The event is built by hand so that it reports the left button as held along with the
            // modifiers. Its own button is NoButton, as a move changes none. sendEvent delivers it
            // before returning, so the next step sees its effect.
            QMouseEvent move(QEvent::MouseMove, at, Viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QApplication::sendEvent(Viewport(), &move);
        }
        // Runs after the last move with the button still down, the only moment at which a test can
        // look at the state in mid-drag.
        if (beforeRelease)
            beforeRelease();
        QTest::mouseRelease(Viewport(), Qt::LeftButton, modifiers, to);
    }

    QGraphicsScene scene;
    QGraphicsView view;
    VideoControls* controls = nullptr; // owned by its proxy in the scene
    // Declared before the driver, which holds its raw pointer, so that the driver would also be
    // destroyed first without the explicit resets.
    std::unique_ptr<MovieStreamer> streamer;
    std::unique_ptr<PlaybackDriver> driver;
    // Owned by the Stage, whose destructor takes it out of the scene and deletes it. Whoever
    // deletes it earlier must set this to null.
    HighlightEditor* editor = nullptr;
    QString path;
    KVTag tag;
};

} // namespace

// The plain movies are made once for the limits test, while the tests that edit write a camera
// file of their own for every row. A drag changes its file on disk, so sharing one would make rows
// depend on their order.
class TestHighlightEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void limitsFollowTheRecordAndTheMovie_data();
    void limitsFollowTheRecordAndTheMovie();
    void handleDragsStopAtTheirLimits_data();
    void handleDragsStopAtTheirLimits();
    void barDragKeepsTheLength_data();
    void barDragKeepsTheLength();
    void releaseSeeksThePlayer_data();
    void releaseSeeksThePlayer();
    void shortHighlightShowsItsHandlesApart();
    void failedWriteRestoresTheLastWrittenTimes();
    void barWithoutWidthWritesNothing_data();
    void barWithoutWidthWritesNothing();

    void handlesShowDotOrArrowAndDragColours();
    void controlAloneOverTheBarShowsTheOpenHand();
    void ballBandFollowsThePlayBall_data();
    void ballBandFollowsThePlayBall();
    void ballShowsTheKindsIcon_data();
    void ballShowsTheKindsIcon();
    void ballDoubleClickPlaysThenGoesBack();

private:
    // A fresh camera file of the given length with one record (and the fixture's others
    // left out), written under a name of its own.
    QString MakeCamera(const QString& name, int seconds, float start, float end, quint16 type,
                       CameraMp4Fixture::Layout* layout = nullptr);
    static KVTag Record(const QString& path);
    // The committed record as the command-line inspector reads it, the file outside its table
    // and a clean decode; the two signals once each.
    void VerifyCommit(const QString& path, const QByteArray& before, const CameraMp4Fixture::Layout& layout,
                      const KVTag& tag, QSignalSpy& changed, QSignalSpy& updated);

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Holds the movies, the camera files and the sink's folder, and is removed with its contents
    // on destruction. It is declared before the sink so that it outlives it.
    QTemporaryDir m_dir;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
};

void TestHighlightEditor::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    // addApplicationFont returns -1 on failure and an id from 0 upwards otherwise.
    QVERIFY(QFontDatabase::addApplicationFont(":/resources/fonts/Montserrat Bold KVt.ttf") >= 0);
    using VarneskTest::MakeMovie;
    // The lengths are those the limits test asks for by name. Tiny frames at 5 a second keep the
    // encoding quick, and a group of 5 frames puts a key frame at least once a second, which keeps
    // seeks short.
    for (int seconds : {60, 22}) {
        QVERIFY(MakeMovie(Path(QString("plain-%1.mp4").arg(seconds)),
                          {"-f", "lavfi", "-i", QString("testsrc2=size=64x36:rate=5:duration=%1").arg(seconds),
                           "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "5"}));
    }
}

void TestHighlightEditor::cleanupTestCase()
{
    // The manager is one instance shared by all the tests, so it is released only after the last
    // of them.
    VideoFilesManager::Release();
}

QString TestHighlightEditor::MakeCamera(const QString& name, int seconds, float start, float end, quint16 type,
                                        CameraMp4Fixture::Layout* layout)
{
    CameraHighlight record;
    record.slot = 0;
    record.id = KRecordId;
    record.type = type;
    record.time = start;
    record.start = start;
    record.end = end;
    record.reserved = QByteArray("kept-as-it-was");
    CameraMp4Fixture::Options options;
    options.seconds = seconds;
    options.highlights = {record};
    const QString path = Path(name);
    // The names carry a folder of their own, such as ball/camera.mp4, which has to exist before
    // the fixture writes into it.
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    // A failed write only warns, since this function returns a path and cannot end the test. The
    // caller then fails at its check of Stage::Load.
    if (!CameraMp4Fixture::Write(path, options, layout, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

KVTag TestHighlightEditor::Record(const QString& path)
{
    QVector<KVTag> tags;
    VideoFilesManager::Instance()->GetHighlights(path, tags);
    // A file without records gives a default tag here instead of an access past the end of the
    // vector.
    return tags.value(0, KVTag());
}

void TestHighlightEditor::VerifyCommit(const QString& path, const QByteArray& before,
                                       const CameraMp4Fixture::Layout& layout, const KVTag& tag,
                                       QSignalSpy& changed, QSignalSpy& updated)
{
    // Exactly one of each signal: a drag sends several moves but must commit once, on release. A
    // failing check leaves only this helper and not the test that called it, so the callers make
    // it their last step.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(CameraMp4Fixture::OutsideHighlightTable(ReadBytes(path), layout),
             CameraMp4Fixture::OutsideHighlightTable(before, layout));

    // A separate process reads the file from disk, so the check does not depend on what the
    // manager holds in memory. The fixture wrote one record, and an edit must replace it rather
    // than add a second.
    QProcess inspect;
    inspect.start(qEnvironmentVariable("VARNESK_TEST_BIN_DIR") + "/kvmp4-inspect", {path});
    QVERIFY(inspect.waitForFinished(VarneskTest::ScaledMs(30000)));
    const QJsonObject report = QJsonDocument::fromJson(inspect.readAllStandardOutput()).object();
    const QJsonArray records = report["highlights"].toArray();
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records[0].toObject();
    // JSON numbers are doubles. Narrowing them to float brings them back to the tag's precision,
    // and QCOMPARE then compares floats with a small relative tolerance.
    QCOMPARE(float(record["start"].toDouble()), float(tag.start));
    QCOMPARE(float(record["end"].toDouble()), float(tag.end));

    // With -v error ffmpeg prints errors only. It can report damaged data and still exit with 0,
    // so both the exit code and the empty error output are needed to call the decode clean.
    QProcess decode;
    decode.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    QVERIFY(decode.waitForFinished(VarneskTest::ScaledMs(60000)));
    QCOMPARE(decode.exitCode(), 0);
    QCOMPARE(decode.readAllStandardError(), QByteArray());
}

// ---- Limits and drags ------------------------------------------------------------------------

void TestHighlightEditor::limitsFollowTheRecordAndTheMovie_data()
{
    QTest::addColumn<int>("movieSeconds");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<float>("minStart");
    QTest::addColumn<float>("maxEnd");

    // The limits lie 5 s either side of the record and are cut to the movie: 2 - 5 is below zero
    // and becomes 0, while 8 + 5 = 13 fits into 60 s.
    QTest::newRow("2-8 s of 60 s") << 60 << 2.0f << 8.0f << 0.0f << 13.0f;
    // Here the end is the one that is cut: 20 + 5 = 25 lies past the movie and becomes 22, while
    // 10 - 5 = 5 stays.
    QTest::newRow("10-20 s of 22 s") << 22 << 10.0f << 20.0f << 5.0f << 22.0f;
    // Records a camera glitch left beyond the movie still get a range, however narrow.
    QTest::newRow("18-26 s of 22 s") << 22 << 18.0f << 26.0f << 13.0f << 22.0f;
    // The whole record lies past the movie. The start limit is 30 - 5 = 25, beyond the 22 s the
    // end would be cut to, so the end limit is 25 as well and the range is empty but never
    // reversed.
    QTest::newRow("30-40 s of 22 s") << 22 << 30.0f << 40.0f << 25.0f << 25.0f;
}

void TestHighlightEditor::limitsFollowTheRecordAndTheMovie()
{
    QFETCH(int, movieSeconds);
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(float, minStart);
    QFETCH(float, maxEnd);

    std::unique_ptr<MovieStreamer> streamer(
        MovieStreamer::LoadMovie(Path(QString("plain-%1.mp4").arg(movieSeconds)), -1, -1));
    QVERIFY(streamer);
    QGraphicsScene scene(0, 0, 640, 360);
    auto* controls = new VideoControls(&scene);
    scene.addWidget(controls);
    KVTag tag(true);
    tag.type = 3;
    tag.start = start;
    tag.end = end;
    HighlightEditor editor(nullptr, controls, streamer.get(), tag);
    // The limits are asked for before Init and before any layout, as Stage::Load does too when it
    // sets up the slider.
    QCOMPARE(editor.GetMinStartTime(), minStart);
    QCOMPARE(editor.GetMaxEndTime(), maxEnd);

    // Drawn within the bar: the handles never leave the allowed range.
    controls->setMovieStreamer(streamer.get());
    controls->UpdatePlaybackSlider(true, editor.GetMinStartTime(), editor.GetMaxEndTime());
    controls->RecalculateLayout(QSize(640, 360));
    editor.Init(streamer->Path(), &scene);
    editor.OnRecalculateLayout();
    // Handles that would stand too close are pushed apart around their middle, half of the 56 px
    // each. Either may thus stand up to 28 px outside the pixel of its limit, and no further.
    const int half = HighlightEditor::KMinimalEndpointDistance / 2;
    QVERIFY(editor.GetRightEndpoint()->GetPosition().x() <= controls->GetPositionForTime(maxEnd).x() + half);
    QVERIFY(editor.GetLeftEndpoint()->GetPosition().x() >= controls->GetPositionForTime(minStart).x() - half);
    // Laying out may cut what is drawn, but it must not write the cut times back into the record,
    // not even for one that lies wholly past the movie.
    QCOMPARE(tag.start, start);
    QCOMPARE(tag.end, end);
    // The editor's items leave the scene while both still exist, and the controls, which live
    // until the scene goes, drop their pointer to the player.
    editor.Deinit(&scene);
    controls->setMovieStreamer(nullptr);
}

void TestHighlightEditor::handleDragsStopAtTheirLimits_data()
{
    QTest::addColumn<bool>("rightHandle");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    // Which of the two least distances is the larger one and so decides. The view is 640 px wide,
    // so 16 s leave at most 640 / 16 = 40 px to a second, less than 56. With 4 s on the bar a
    // second takes a quarter of it.
    QTest::addColumn<bool>("oneSecondWins");

    // 16 s of range on the bar: a second is narrower than the handles' 56 px.
    QTest::newRow("left, 56 px") << false << 20 << 6.0f << 12.0f << false;
    QTest::newRow("right, 56 px") << true << 20 << 6.0f << 12.0f << false;
    // 4 s of range: a second is wider than 56 px.
    QTest::newRow("left, 1 s") << false << 4 << 1.0f << 3.0f << true;
    QTest::newRow("right, 1 s") << true << 4 << 1.0f << 3.0f << true;
}

void TestHighlightEditor::handleDragsStopAtTheirLimits()
{
    QFETCH(bool, rightHandle);
    QFETCH(int, seconds);
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(bool, oneSecondWins);

    CameraMp4Fixture::Layout layout;
    const QString path = MakeCamera(QString("drag-%1/camera.mp4").arg(QTest::currentDataTag()).replace(' ', '-'),
                                    seconds, start, end, 3, &layout);
    const QByteArray before = ReadBytes(path);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    QSignalSpy changed(VideoFilesManager::Instance(), &VideoFilesManager::HighlightsChanged);
    QSignalSpy updated(VideoFilesManager::Instance(), &VideoFilesManager::HighlightUpdated);

    HighlightEndpoint* left = stage.editor->GetLeftEndpoint();
    HighlightEndpoint* right = stage.editor->GetRightEndpoint();
    const QPoint l = left->GetPosition();
    const QPoint r = right->GetPosition();
    // Shows that the handles stand at the record's real times. Closer ones would have been pushed
    // apart, and the distances worked out below would start from the wrong pixels.
    QVERIFY(r.x() - l.x() >= HighlightEditor::KMinimalEndpointDistance);
    int expected;
    if (!rightHandle) {
        // Towards the other end and far beyond it.
        const int byDistance = r.x() - HighlightEditor::KMinimalEndpointDistance;
        const int bySeconds = stage.X(end - 1.0f);
        // Both least distances must hold, so the left handle stops at the smaller x, the one
        // further from the right handle. For the right handle the same rule takes the larger x.
        expected = std::min(byDistance, bySeconds);
        // Makes sure the row meets the limit it is named after. A changed bar width could
        // otherwise let the other limit decide without anyone noticing.
        QCOMPARE(expected == bySeconds, oneSecondWins);
        stage.Drag(l, QPoint(r.x() + 100, l.y()));
        QCOMPARE(left->GetPosition().x(), expected);
        QCOMPARE(right->GetPosition().x(), r.x());
        // The new time comes from the pixel where the handle stopped. The end that was not dragged
        // must keep its exact value and must not be worked out again from its own pixel.
        QCOMPARE(stage.tag.start, stage.T(expected));
        QCOMPARE(stage.tag.end, end);
    } else {
        const int byDistance = l.x() + HighlightEditor::KMinimalEndpointDistance;
        const int bySeconds = stage.X(start + 1.0f);
        expected = std::max(byDistance, bySeconds);
        QCOMPARE(expected == bySeconds, oneSecondWins);
        stage.Drag(r, QPoint(l.x() - 100, r.y()));
        QCOMPARE(right->GetPosition().x(), expected);
        QCOMPARE(left->GetPosition().x(), l.x());
        QCOMPARE(stage.tag.end, stage.T(expected));
        QCOMPARE(stage.tag.start, start);
    }
    QVERIFY(!left->IsEditingActive() && !right->IsEditingActive());
    // The player has to take over the committed range as well, so that it plays what the file now
    // says.
    QCOMPARE(stage.streamer->StartTime(), double(stage.tag.start));
    QCOMPARE(stage.streamer->EndTime(), double(stage.tag.end));
    VerifyCommit(path, before, layout, stage.tag, changed, updated);
}

void TestHighlightEditor::barDragKeepsTheLength_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("toTheEnd");

    // The limits of a 6 to 10 s record are 1 and 15 s. Those 14 s on at most 640 px make 400 px
    // worth at least 8.75 s, more than the 5 s of room on either side, so these drags must be
    // stopped by a limit.
    QTest::newRow("left, to the minimum") << -400 << 4 << false;
    QTest::newRow("right, to the maximum") << 400 << 4 << true;
    // One move further than the highlight is long: the new start lies past the old end.
    QTest::newRow("right, to the maximum at one stroke") << 400 << 1 << true;
    QTest::newRow("right by a little") << 30 << 4 << false;
}

void TestHighlightEditor::barDragKeepsTheLength()
{
    QFETCH(int, distance);
    QFETCH(int, steps);
    QFETCH(bool, toTheEnd);

    CameraMp4Fixture::Layout layout;
    // The row names contain spaces and commas, and both are replaced to get plain folder names.
    const QString path = MakeCamera(QString("bar-%1/camera.mp4").arg(QTest::currentDataTag()).replace(' ', '-')
                                        .replace(',', '-'),
                                    20, 6.0f, 10.0f, 3, &layout);
    const QByteArray before = ReadBytes(path);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    QSignalSpy changed(VideoFilesManager::Instance(), &VideoFilesManager::HighlightsChanged);
    QSignalSpy updated(VideoFilesManager::Instance(), &VideoFilesManager::HighlightUpdated);

    HighlightBar* bar = stage.editor->GetBar();
    // The type ball is 40 px wide and sits on the middle of the bar, so it covers 20 px either
    // side of the centre. A press 40 px to the left lands on the bar itself.
    const QPoint from = bar->GetGraphicsProxyWidget()->sceneBoundingRect().center().toPoint() + QPoint(-40, 0);
    // While dragging, the player already plays the range the handles show.
    double rangeStart = -1;
    // No range starts or ends at -1, so the comparisons below also fail if the callback never ran.
    double rangeEnd = -1;
    // Holding Control is what makes a press on the bar move both ends together.
    stage.Drag(from, from + QPoint(distance, 0), Qt::ControlModifier, steps, [&]() {
        rangeStart = stage.streamer->StartTime();
        rangeEnd = stage.streamer->EndTime();
    });
    // The release comes at the position of the last move, so the handles still stand where they
    // stood in the callback and can be compared with the times taken there.
    QCOMPARE(rangeStart, double(stage.T(stage.editor->GetLeftEndpoint()->GetPosition().x())));
    QCOMPARE(rangeEnd, double(stage.T(stage.editor->GetRightEndpoint()->GetPosition().x())));
    QVERIFY(!bar->IsEditingBothSidesActive());

    const float length = stage.tag.end - stage.tag.start;
    // Both ends are read from whole pixels, and one pixel is at least 14 / 640 = 0.02 s here, so
    // the length can change slightly without being wrong.
    QVERIFY2(std::abs(length - 4.0f) <= 0.1f, qPrintable(QString::number(length)));
    QVERIFY(stage.tag.start >= stage.editor->GetMinStartTime());
    QVERIFY(stage.tag.end <= stage.editor->GetMaxEndTime());
    if (distance < 0)
        QCOMPARE(stage.tag.start, stage.editor->GetMinStartTime());
    else if (toTheEnd)
        QCOMPARE(stage.tag.end, stage.editor->GetMaxEndTime());
    else
        QVERIFY(stage.tag.start > 6.0f);
    // The player plays the new range, also one moved past its old end, from the new start.
    QCOMPARE(stage.streamer->StartTime(), double(stage.tag.start));
    QCOMPARE(stage.streamer->EndTime(), double(stage.tag.end));
    // The seek started by the release finishes later, and the current time says nothing before
    // that.
    QTRY_VERIFY(!stage.streamer->SeekPending());
    QVERIFY(std::abs(stage.streamer->CurrentTime() - stage.tag.start) < 0.25);
    VerifyCommit(path, before, layout, stage.tag, changed, updated);
}

void TestHighlightEditor::releaseSeeksThePlayer_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("distance");
    QTest::addColumn<QString>("seekTo");

    // A press and release without a move still counts as an edit: it commits once and seeks to the
    // start.
    QTest::newRow("left handle, unmoved") << "left" << 0 << "start";
    QTest::newRow("bar, unmoved") << "bar" << 0 << "start";
    // A second takes at most 640 / 16 = 40 px, so 60 px are at least 1.5 s and the end moves from
    // 12 s to 10.5 s or earlier. That lies before the playing position of 11.5 s, which is then
    // outside the range.
    QTest::newRow("right handle before the playing position") << "right" << -60 << "end";
}

void TestHighlightEditor::releaseSeeksThePlayer()
{
    QFETCH(QString, part);
    QFETCH(int, distance);
    QFETCH(QString, seekTo);

    CameraMp4Fixture::Layout layout;
    const QString path = MakeCamera(QString("release-%1/camera.mp4").arg(part), 20, 6.0f, 12.0f, 3, &layout);
    const QByteArray before = ReadBytes(path);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    // Play to near the end, then pause there.
    stage.streamer->Seek(11.5);
    QTRY_VERIFY_WITH_TIMEOUT(!stage.streamer->SeekPending(), VarneskTest::ScaledMs(5000));
    QVERIFY(std::abs(stage.streamer->CurrentTime() - 11.5) < 0.3);
    // The spies are made after the preparations, so they count only what the drag itself causes.
    QSignalSpy changed(VideoFilesManager::Instance(), &VideoFilesManager::HighlightsChanged);
    QSignalSpy updated(VideoFilesManager::Instance(), &VideoFilesManager::HighlightUpdated);

    QPoint from;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (part == "left") {
        from = stage.editor->GetLeftEndpoint()->GetPosition();
    } else if (part == "right") {
        from = stage.editor->GetRightEndpoint()->GetPosition();
    } else {
        from = stage.editor->GetBar()->GetGraphicsProxyWidget()->sceneBoundingRect().center().toPoint()
            + QPoint(-40, 0);
        modifiers = Qt::ControlModifier;
    }
    stage.Drag(from, from + QPoint(distance, 0), modifiers);
    QCOMPARE(updated.count(), 1);
    const double target = seekTo == "start" ? stage.tag.start : stage.tag.end;
    // Confirms that the new end really fell behind the playing position. Without that, a player
    // that never moved might pass for one that had followed.
    if (seekTo == "end")
        QVERIFY(stage.tag.end < 11.0f);
    QTRY_VERIFY_WITH_TIMEOUT(!stage.streamer->SeekPending(), VarneskTest::ScaledMs(5000));
    QVERIFY2(std::abs(stage.streamer->CurrentTime() - target) < 0.25,
             qPrintable(QString("%1 instead of %2").arg(stage.streamer->CurrentTime()).arg(target)));
    VerifyCommit(path, before, layout, stage.tag, changed, updated);
}

void TestHighlightEditor::shortHighlightShowsItsHandlesApart()
{
    // Half a second of 10.5 s on the bar: some 20 px.
    const QString path = MakeCamera("short/camera.mp4", 20, 8.0f, 8.5f, 3);
    const QByteArray before = ReadBytes(path);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    const int left = stage.X(8.0f);
    const int right = stage.X(8.5f);
    QVERIFY(right - left < HighlightEditor::KMinimalEndpointDistance);
    const int middle = (left + right) / 2;
    // The handles stand 28 px either side of the middle, so they are 56 px apart, however few
    // pixels the times themselves are apart.
    QCOMPARE(stage.editor->GetLeftEndpoint()->GetPosition().x(), middle - 28);
    QCOMPARE(stage.editor->GetRightEndpoint()->GetPosition().x(), middle + 28);
    QCOMPARE(stage.editor->GetIcon()->GetPosition().x(), middle);
    // The bar reaches from the outer edge of one handle to that of the other: 56 px between their
    // centres and half a 16 px handle at each end, 72 px in all.
    QCOMPARE(stage.editor->GetBar()->GetGraphicsProxyWidget()->sceneBoundingRect().width(), qreal(56 + 16));
    // Spreading the handles is a matter of drawing only. Neither the times nor the file may change
    // until somebody drags.
    QCOMPARE(stage.tag.start, 8.0f);
    QCOMPARE(stage.tag.end, 8.5f);
    QCOMPARE(ReadBytes(path), before);
}

void TestHighlightEditor::failedWriteRestoresTheLastWrittenTimes()
{
    if (::geteuid() != 0)
        QSKIP("needs a read-only bind mount, which only the superuser makes");
    CameraMp4Fixture::Layout layout;
    const QString source = MakeCamera("ro-source/camera.mp4", 20, 6.0f, 12.0f, 3, &layout);
    const QString folder = Path("ro-view");
    QVERIFY(QDir().mkpath(folder));
    // Root writes through permission bits: the file is seen through a read-only mount.
    VarneskTest::ReadOnlyFolder readOnly(folder, QFileInfo(source).path());
    if (!readOnly.IsReadOnly())
        QSKIP("a read-only bind mount is not available here");
    // The same file as the source, but reached through the read-only mount, so every write to it
    // is refused, even for root.
    const QString path = folder + "/camera.mp4";
    const QByteArray before = ReadBytes(path);
    {
        LogCapture log;
        Stage stage;
        QVERIFY(stage.Load(path, Record(path)));
        QVERIFY(stage.Rest());
        QSignalSpy updated(VideoFilesManager::Instance(), &VideoFilesManager::HighlightUpdated);
        const QPoint left = stage.editor->GetLeftEndpoint()->GetPosition();
        const QPoint right = stage.editor->GetRightEndpoint()->GetPosition();
        const QPoint ball = stage.editor->GetIcon()->GetPosition();
        // Loading and starting the player have logged lines too. From here on the log holds only
        // what the drag causes, which lets the lines below be counted.
        log.Clear();
        // 40 px to the left are at least one second, so the commit really has a new start time to
        // write and is not just repeating the old one.
        stage.Drag(left, left + QPoint(-40, 0));

        QCOMPARE(updated.count(), 0);
        QCOMPARE(stage.tag.start, 6.0f);
        QCOMPARE(stage.tag.end, 12.0f);
        // Tag, player, handles and ball must all return to the last written times. If one of them
        // kept the dragged value, the editor would show or play a range the file does not have.
        QCOMPARE(stage.streamer->StartTime(), 6.0);
        QCOMPARE(stage.streamer->EndTime(), 12.0);
        QCOMPARE(stage.editor->GetLeftEndpoint()->GetPosition(), left);
        QCOMPARE(stage.editor->GetRightEndpoint()->GetPosition(), right);
        QCOMPARE(stage.editor->GetIcon()->GetPosition(), ball);
        const QStringList lines = log.Text().split('\n');
        // Chained filters keep the lines that contain both texts. Exactly one is expected, so a
        // refused write is not tried again, and the line names the old times next to the new one.
        const QStringList tried = lines.filter("MSG").filter("Highlight (uuid:");
        QCOMPARE(tried.size(), 1);
        QVERIFY2(tried[0].contains("start:6 end:12): start time updated to "), qPrintable(tried[0]));
        QCOMPARE(lines.filter("[ERROR]").filter("Highlight update failed.").size(), 1);
        QVERIFY(!log.Contains("Highlight updated successfully."));
        QCOMPARE(Record(path).start, 6.0f);
    }
    // The player went with the block above, and the manager gives up the file here. A file still
    // open could keep the mount busy when it is taken down below.
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QCOMPARE(ReadBytes(path), before);
    QVERIFY(readOnly.Release());
}

void TestHighlightEditor::barWithoutWidthWritesNothing_data()
{
    QTest::addColumn<bool>("barDrag");

    QTest::newRow("left handle") << false;
    QTest::newRow("bar") << true;
}

void TestHighlightEditor::barWithoutWidthWritesNothing()
{
    QFETCH(bool, barDrag);

    const QString path = MakeCamera(QString("no-width-%1/camera.mp4").arg(int(barDrag)), 20, 6.0f, 12.0f, 3);
    const QByteArray before = ReadBytes(path);
    LogCapture log;
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    QSignalSpy updated(VideoFilesManager::Instance(), &VideoFilesManager::HighlightUpdated);
    // The position is taken while the bar still has its width, because it could not be derived
    // from the squeezed bar afterwards.
    const QPoint from = barDrag
        ? stage.editor->GetBar()->GetGraphicsProxyWidget()->sceneBoundingRect().center().toPoint() + QPoint(-40, 0)
        : stage.editor->GetLeftEndpoint()->GetPosition();

    // The bar squeezed to nothing, as before the first layout: every x maps to 0 s.
    auto* bar = stage.controls->findChild<QProgressBar*>("videoProgressBar");
    bar->setMaximumWidth(0);
    // The new maximum width takes effect through the layout, which may need the event loop, so the
    // width is awaited and not just read.
    QTRY_COMPARE(bar->width(), 0);
    QCOMPARE(stage.T(from.x() + 30), 0.0f);
    // With every x standing for 0 s, taking over this drag would put a time of 0 s into the
    // record. The edit has to be dropped as a whole: no signal, no changed byte, no changed tag or
    // player range.
    stage.Drag(from, from + QPoint(30, 0), barDrag ? Qt::ControlModifier : Qt::NoModifier);

    QCOMPARE(updated.count(), 0);
    QCOMPARE(ReadBytes(path), before);
    QCOMPARE(stage.tag.start, 6.0f);
    QCOMPARE(stage.tag.end, 12.0f);
    QCOMPARE(stage.streamer->StartTime(), 6.0);
    QCOMPARE(stage.streamer->EndTime(), 12.0);
    QCOMPARE(Record(path).start, 6.0f);
    // Dropping the edit must leave exactly one error line that names the highlight, not one for
    // each of the drag's moves.
    QCOMPARE(log.Text().split('\n').filter("[ERROR]").filter("Highlight (uuid:").size(), 1);
}

// ---- Look and answers ------------------------------------------------------------------------

void TestHighlightEditor::handlesShowDotOrArrowAndDragColours()
{
    const QString path = MakeCamera("look/camera.mp4", 20, 6.0f, 12.0f, 3);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    HighlightEndpoint* left = stage.editor->GetLeftEndpoint();
    HighlightEndpoint* right = stage.editor->GetRightEndpoint();

    // Idle: a 4 px white dot in the middle.
    for (HighlightEndpoint* endpoint : {left, right}) {
        const QImage idle = Grab(endpoint);
        // The handle is 16 px wide, so a 4 px dot in its middle covers pixels 6 to 9 in both
        // directions.
        QCOMPARE(Painted(idle), QRect(6, 6, 4, 4));
        QCOMPARE(idle.pixel(8, 8), qRgb(255, 255, 255));
    }
    // Hovered: the white arrow, pointing outwards.
    QTest::mouseMove(stage.Viewport(), QPoint(320, 60));
    QTest::mouseMove(stage.Viewport(), left->GetPosition());
    QTRY_VERIFY(left->IsHovered());
    // The arrows' bases stand at x 10 and 6, their tips at 5 and 11.
    QImage arrow = Grab(left);
    // The base at x 10 is the right edge of the left arrow, so the last column it fills is 9. The
    // right arrow begins at x 6 and fills column 6 first.
    QCOMPARE(TallestColumn(arrow), 9);
    QCOMPARE(Painted(arrow).height(), 6);
    QTest::mouseMove(stage.Viewport(), right->GetPosition());
    QTRY_VERIFY(right->IsHovered());
    QTRY_VERIFY(!left->IsHovered());
    arrow = Grab(right);
    QCOMPARE(TallestColumn(arrow), 6);
    QCOMPARE(Painted(arrow).height(), 6);

    // Dragged: the arrow stays, bar and ball take the pressed colour until the release.
    const QColor normal = KVTag::GetHighlightColour(HighlightType(3), false);
    const QColor pressed = KVTag::GetHighlightColour(HighlightType(3), true);
    QVERIFY(normal != pressed);
    HighlightBar* bar = stage.editor->GetBar();
    // Each call grabs the widget anew, so the same lambda shows the colour before, during and
    // after the drag. The bar is probed at a quarter of its width. The ball is probed at (20, 5),
    // about 15 px above its centre and still inside the disc of radius 16.
    auto barColour = [bar]() { return QColor(Grab(bar).pixel(bar->width() / 4, 8)); };
    auto ballColour = [&stage]() { return QColor(Grab(stage.editor->GetIcon()).pixel(20, 5)); };
    QCOMPARE(barColour(), normal);
    QCOMPARE(ballColour(), normal);
    const QPoint at = right->GetPosition();
    // Pressed, moved and released by hand instead of through Drag, because the colours and the
    // preview are examined between these steps.
    QTest::mousePress(stage.Viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(right->IsEditingActive());
    QMouseEvent move(QEvent::MouseMove, at + QPoint(-20, 0), stage.Viewport()->mapToGlobal(at + QPoint(-20, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(stage.Viewport(), &move);
    QCOMPARE(TallestColumn(Grab(right)), 6);
    QCOMPARE(barColour(), pressed);
    QCOMPARE(ballColour(), pressed);
    QVERIFY(stage.controls->GetScrubPreview()->isVisible());
    QTest::mouseRelease(stage.Viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(-20, 0));
    QCOMPARE(barColour(), normal);
    QCOMPARE(ballColour(), normal);
}

void TestHighlightEditor::controlAloneOverTheBarShowsTheOpenHand()
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("holding a key down needs xdotool on an X server");
    const QString path = MakeCamera("hand/camera.mp4", 20, 6.0f, 12.0f, 3);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    HighlightBar* bar = stage.editor->GetBar();
    const QPoint over = bar->GetGraphicsProxyWidget()->sceneBoundingRect().center().toPoint() + QPoint(-40, 0);
    QTest::mouseMove(stage.Viewport(), QPoint(320, 60));
    QTest::mouseMove(stage.Viewport(), over);
    QTest::qWait(50); // the pointer's arrival comes back from the X server

    // Runs xdotool so that the X server itself holds the key down. The bar polls the modifiers,
    // and a key event sent only to the widget would not change the server's state. True means that
    // the tool ran and exited with 0.
    auto key = [&xdotool](const QStringList& arguments) {
        return QProcess::execute(xdotool, arguments) == 0;
    };
    QElapsedTimer clock;
    QVERIFY(key({"keydown", "ctrl"}));
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(stage.controls->GetAppliedCursorOverride(), VideoControls::CO_OpenHand, VarneskTest::ScaledMs(1000));
    const qint64 shownAfter = clock.elapsed();
    QVERIFY(key({"keyup", "ctrl"}));
    clock.restart();
    QTRY_COMPARE_WITH_TIMEOUT(stage.controls->GetAppliedCursorOverride(), VideoControls::CO_None, VarneskTest::ScaledMs(1000));
    const qint64 restoredAfter = clock.elapsed();
    qInfo("open hand after %lld ms, restored after %lld ms", shownAfter, restoredAfter);
    // One poll, with room for a busy machine.
    QVERIFY(shownAfter <= 3 * HighlightBar::KModifierPollMs);
    QVERIFY(restoredAfter <= 3 * HighlightBar::KModifierPollMs);

    // Control with Shift: no hand, and the press goes on to the play bar below, which scrubs.
    const float start = stage.tag.start;
    QVERIFY(key({"keydown", "ctrl", "keydown", "shift"}));
    // Three poll periods are enough for the bar to have looked at least once while both keys were
    // down.
    QTest::qWait(3 * HighlightBar::KModifierPollMs);
    QCOMPARE(stage.controls->GetAppliedCursorOverride(), VideoControls::CO_None);
    QTest::mousePress(stage.Viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, over);
    // The keys are let go before the next two checks, so that a failure there does not leave them
    // held down on the server for whatever runs next. The mouse events carry their modifiers
    // themselves.
    QVERIFY(key({"keyup", "shift", "keyup", "ctrl"}));
    QVERIFY(!bar->IsEditingBothSidesActive());
    QVERIFY(stage.controls->IsDragging());
    QTest::mouseRelease(stage.Viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, over);
    QCOMPARE(stage.tag.start, start);
}

void TestHighlightEditor::ballBandFollowsThePlayBall_data()
{
    QTest::addColumn<int>("ballX"); // the play ball's x, in the type ball's own coordinates
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<bool>("dark");

    QTest::newRow("centred") << 20 << QPoint(20, 1) << true;
    // The disc has a radius of 20 around (20, 20). This probe lies outside it, as 8 * 8 + 20 * 20
    // = 464 is more than 400, while (20, 1) above is 19 px from the centre and lies inside.
    QTest::newRow("centred, clipped to the disc") << 20 << QPoint(12, 0) << false;
    QTest::newRow("10 px past the right edge") << 45 << QPoint(37, 14) << true;
    QTest::newRow("11 px past the right edge") << 51 << QPoint(37, 14) << false;
    QTest::newRow("10 px before the left edge") << -5 << QPoint(2, 20) << true;
    QTest::newRow("11 px before the left edge") << -11 << QPoint(2, 20) << false;
}

void TestHighlightEditor::ballBandFollowsThePlayBall()
{
    QFETCH(int, ballX);
    QFETCH(QPoint, probe);
    QFETCH(bool, dark);

    QGraphicsScene scene;
    KVTag tag(true);
    tag.type = 3;
    tag.start = 1.0f;
    tag.end = 3.0f;
    // No controls and no player are needed here, since UpdatePositions places the parts directly.
    // The ball stands in the middle of x 100 and 300, so its 40 px run from 180 to 220.
    HighlightEditor editor(nullptr, nullptr, nullptr, tag);
    editor.Init("movie.mp4", &scene);
    editor.UpdatePositions(QPoint(100, 200), QPoint(300, 200));
    HighlightIcon* ball = editor.GetIcon();
    const QRgb plain = Grab(ball).pixel(probe);
    QCOMPARE(ball->geometry(), QRect(180, 180, 40, 40));
    // The row gives x in the ball's own coordinates, and adding the ball's left edge at 180 turns
    // it into a scene position: 20 becomes 200, the ball's centre.
    editor.OnPlayBallPositionChanged(QPoint(180 + ballX, 200));
    const QRgb shown = Grab(ball).pixel(probe);
    if (dark) {
        // The probe must have been solid white before, so that a darker pixel afterwards can only
        // come from the band.
        QVERIFY(qAlpha(plain) == 255 && qRed(plain) == 255);
        QVERIFY2(qRed(shown) < 180, qPrintable(QString::number(qRed(shown))));
    } else {
        QCOMPARE(shown, plain);
    }
    editor.Deinit(&scene);
}

void TestHighlightEditor::ballShowsTheKindsIcon_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("icon");

    QTest::newRow("manual highlight") << 3 << true;
    QTest::newRow("no such kind") << 11 << false;
}

void TestHighlightEditor::ballShowsTheKindsIcon()
{
    QFETCH(int, type);
    QFETCH(bool, icon);

    QGraphicsScene scene;
    KVTag tag(true);
    tag.type = quint16(type);
    tag.start = 1.0f;
    tag.end = 3.0f;
    HighlightEditor editor(nullptr, nullptr, nullptr, tag);
    editor.Init("movie.mp4", &scene);
    editor.UpdatePositions(QPoint(100, 200), QPoint(300, 200));
    const QImage ball = Grab(editor.GetIcon());
    // Colours inside the kind's disc (radius 16 around the centre).
    QSet<QRgb> colours;
    // Only pixels within 12 px of the centre are taken, well inside the disc's radius of 16, so
    // its smoothed edge adds no colours. A plain disc then has one colour, and any glyph on it
    // brings more.
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x)
            if ((x - 20) * (x - 20) + (y - 20) * (y - 20) < 12 * 12)
                colours.insert(ball.pixel(x, y));
    QCOMPARE(colours.size() > 1, icon);
    if (icon) {
        // The glyph is the kind's own icon, drawn at (4, 4): its solid pixels show unchanged.
        const QImage glyph = HighlightUtils::GetHighlightIcon(HighlightType(type)).convertToFormat(QImage::Format_ARGB32);
        int solid = 0;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                // Partly transparent pixels mix with the disc below and would not match. Only the
                // fully opaque ones can be compared exactly.
                if (qAlpha(glyph.pixel(x, y)) == 255) {
                    QCOMPARE(ball.pixel(x + 4, y + 4), glyph.pixel(x, y));
                    ++solid;
                }
            }
        }
        // Guards against an empty icon, for which the loop would compare nothing and pass.
        QVERIFY(solid > 0);
    }
    editor.Deinit(&scene);
}

void TestHighlightEditor::ballDoubleClickPlaysThenGoesBack()
{
    const QString path = MakeCamera("ball/camera.mp4", 20, 6.0f, 12.0f, 3);
    Stage stage;
    QVERIFY(stage.Load(path, Record(path)));
    QVERIFY(stage.Rest());
    QVERIFY(stage.streamer->Paused());
    QSignalSpy back(stage.editor, &HighlightEditor::BackToMovie);
    const QPoint ball = stage.editor->GetIcon()->GetPosition();

    // A single click starts the paused player and must not leave the page yet. The double click
    // further down does that.
    QTest::mouseClick(stage.Viewport(), Qt::LeftButton, Qt::NoModifier, ball);
    QTRY_VERIFY(stage.streamer->IsRunning() && !stage.streamer->Paused());
    QCOMPARE(back.count(), 0);
    // The page goes back to the movie at once: the editor leaves the scene while the ball
    // is still handling the click, and the rest of the click lands on what lies below.
    const int itemsBefore = stage.scene.items().size();
    // Sender and receiver share a thread, so the lambda runs inside the emission, while the editor
    // is still on the call stack. That is why it uses deleteLater and not delete, and why it
    // clears the pointer, which ~Stage would otherwise delete a second time.
    connect(stage.editor, &HighlightEditor::BackToMovie, this, [&stage]() {
        stage.editor->Deinit(&stage.scene);
        stage.editor->deleteLater();
        stage.editor = nullptr;
    });
    QTest::mouseDClick(stage.Viewport(), Qt::LeftButton, Qt::NoModifier, ball);
    QCOMPARE(back.count(), 1);
    QCOMPARE(back.first().first().toString(), path);
    // By now the ball is out of the scene, so this release has to pass without reaching an item
    // that is gone.
    QTest::mouseRelease(stage.Viewport(), Qt::LeftButton, Qt::NoModifier, ball);
    // deleteLater waits for an event loop, and none runs here, so the pending deletion is carried
    // out explicitly before the items are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The four items gone are the two handles, the bar and the ball. The controls and everything
    // else in the scene must still be there.
    QCOMPARE(stage.scene.items().size(), itemsBefore - 4);
}

QTEST_MAIN(TestHighlightEditor)
#include "tst_highlighteditor.moc"
