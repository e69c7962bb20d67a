#include "CameraMp4Fixture.h"
#include "LogCapture.h"
#include "MovieStreamer.h"
#include "RenderTestSupport.h"
#include "TestTime.h"
#include "VideoGraphicsScene.h"
#include "VideoGraphicsViewBase.h"
#include "VideoRendererDefault.h"

#include <QFontDatabase>
#include <QGLWidget>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSet>
#include <QTemporaryDir>
#include <QFontDatabase>
#include <QtTest>

#include <memory>

using namespace Varnesk;
using KVSkinLib::PositionedOverlay;
using KVSkinLib::PositionedOverlays;

namespace {

// A player that hands over the picture it was given, once per Deliver, and answers the
// scene's questions with what the test sets.
class FakeStreamer : public MovieStreamerBase
{
public:
    FakeStreamer(const RenderTest::Planes& planes)
        : _planes(planes)
    {
    }
    void Deliver() { _pending = true; }
    int refreshes = 0;
    // A playing run: its picture may change, so the view keeps asking for it.
    bool running = true;
    bool paused = false;

    bool IsValid() const override { return true; }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    bool Paused() const override { return paused; }
    bool IsRunning() const override { return running; }
    QSize VideoSize() const override { return sizeKnown ? QSize(_planes.width, _planes.height) : QSize(); }
    // False for a story whose element is not open yet: the size comes with the first picture.
    bool sizeKnown = true;
    double Duration() const override { return 10; }
    void Seek(double) override {}
    double CurrentTime() const override { return 0; }
    double StartTime() const override { return 0; }
    double EndTime() const override { return 10; }
    const KVSkinLib::CamDataStats& CurrentCamDataStats() const override { return _stats; }
    bool RefreshVideo(VideoRenderer* renderer, KVSkinLib::CamData* camData) override
    {
        ++refreshes;
        if (!_pending)
            return false;
        _pending = false;
        const unsigned char* planes[3] = {_planes.plane(0), _planes.plane(1), _planes.plane(2)};
        renderer->UpdateFrame(planes, _planes.width, _planes.height);
        camData->Time = 1000;
        return true;
    }
    bool SeekPending() override { return false; }
    double GetVideoFPS() const override { return 25; }

private:
    RenderTest::Planes _planes;
    KVSkinLib::CamDataStats _stats;
    bool _pending = false;
};

// The view as the movie view uses it: its load slot sets the streamer and starts refreshing.
class TestGraphicsView : public VideoGraphicsViewBase
{
public:
    using VideoGraphicsViewBase::VideoGraphicsViewBase;
    void Load(MovieStreamerBase* streamer)
    {
        _streamer = streamer;
        connect(streamer, &MovieStreamerBase::MovieStopped, this, &VideoGraphicsViewBase::OnMovieStopped);
        _scene->setMovieStreamer(streamer);
        StartRefresh();
    }
};

// Counts the presses that reach it.
class PressItem : public QGraphicsRectItem
{
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

class PressWidget : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

RenderTest::Planes Uniform(int width, int height, int y, int u, int v)
{
    RenderTest::Planes p;
    p.width = width;
    p.height = height;
    p.y = QByteArray(width * height, char(y));
    p.u = QByteArray((width / 2) * (height / 2), char(u));
    p.v = QByteArray((width / 2) * (height / 2), char(v));
    return p;
}

bool Near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Length of the run of pixels differing from `plain` that starts at (x, y) going right.
// The bounding box of what is drawn over a plain picture within one quarter of the video
// rectangle (0 top left, 1 top right, 2 bottom left, 3 bottom right); null when nothing is.
QRect DrawnBox(const QImage& image, const QRect& video, int quarter, QRgb plain)
{
    const int halfWidth = video.width() / 2;
    const int halfHeight = video.height() / 2;
    const QRect area(video.left() + (quarter % 2) * halfWidth + 1, video.top() + (quarter / 2) * halfHeight + 1,
                     halfWidth - 2, halfHeight - 2);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!Near(image.pixel(x, y), plain, 8))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// The graphics view and its scene, under xvfb-run through OpenGL and, run again on the
// offscreen platform, through the software fall-back: the same cases hold in both.
class TestVideoScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noStreamerPaintsOnlyBackground();
    void firstFrameFlagAndPicture();
    void pressOnLetterboxBarReachesNoItem();
    void overlayLists();
    void resizeMovesOverlaysToNewVideoRect();
    void overlaysTakeThePlaceOfAPictureSizedLater();
    void animateFollowsPlayback();
    void loadsAMovieStreamer();
    void cameraFileShowsGauges();
    void fallbackIsLoggedOnce();
    void deinitializeReleasesRendererObjects();

private:
    QImage Grab();
    void ShowAt(int width, int height);

    // Streamers live until cleanup, after the view that shows them.
    FakeStreamer& MakeStreamer(const RenderTest::Planes& planes)
    {
        _streamer.reset(new FakeStreamer(planes));
        return *_streamer;
    }

    std::unique_ptr<LogCapture> _log;
    std::unique_ptr<FakeStreamer> _streamer;
    std::unique_ptr<MovieStreamer> _movie;
    QTemporaryDir _dir;
    std::unique_ptr<PressWidget> _parent;
    TestGraphicsView* _view = nullptr;
    bool _openGL = false;
    const QRgb _background = qRgb(30, 60, 90);
    const QRgb _grey = VideoRendererDefault::ConvertPixel(128, 128, 128);
};

void TestVideoScene::initTestCase()
{
    // Every scene makes the built-in skins of the skin library's resources.
    Q_INIT_RESOURCE(kvskin);
    QVERIFY(QFontDatabase::addApplicationFont(":/resources/fonts/DazuvidiziRAv-Regular.ttf") >= 0);
    _log.reset(new LogCapture);
    _openGL = QGuiApplication::platformName() != "offscreen";
}

void TestVideoScene::init()
{
    _parent.reset(new PressWidget);
    _view = new TestGraphicsView(_parent.get());
    _view->setBackgroundColor(_background);
    QCOMPARE(_view->GetVideoScene()->IsUsingOpenGL(), _openGL);
    QCOMPARE(qobject_cast<QGLWidget*>(_view->viewport()) != nullptr, _openGL);
}

void TestVideoScene::cleanup()
{
    _parent.reset();
    _view = nullptr;
    _streamer.reset();
    _movie.reset();
}

void TestVideoScene::ShowAt(int width, int height)
{
    _parent->resize(width, height);
    _view->setGeometry(0, 0, width, height);
    _parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(_parent.get()));
    QTRY_COMPARE(_view->GetVideoScene()->sceneRect(), QRectF(0, 0, width, height));
}

// Reaches QGLWidget's protected buffer-swap switch (a pointer to a member of QGLWidget).
struct BufferSwap : QGLWidget
{
    using QGLWidget::setAutoBufferSwap;
};

// What the viewport shows after a paint of its own.
QImage TestVideoScene::Grab()
{
    if (QGLWidget* gl = qobject_cast<QGLWidget*>(_view->viewport())) {
        // Read the back buffer of a paint that is not swapped away.
        void (QGLWidget::*setSwap)(bool) = &BufferSwap::setAutoBufferSwap;
        (gl->*setSwap)(false);
        gl->repaint();
        const QImage image = gl->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
        (gl->*setSwap)(true);
        return image;
    }
    return _view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TestVideoScene::noStreamerPaintsOnlyBackground()
{
    ShowAt(400, 300);
    _view->GetVideoScene()->SetOverlays({PositionedOverlay{KVSkinLib::OTSpeed, KVSkinLib::TopLeft, {}}});
    const QImage image = Grab();
    QCOMPARE(image.size(), QSize(400, 300));
    QVERIFY(RenderTest::OutsideIs(image, QRect(), _background));
}

void TestVideoScene::firstFrameFlagAndPicture()
{
    const RenderTest::Planes pattern = [this] {
        const QString raw = _dir.filePath("pattern.yuv");
        RenderTest::MakePatternRaw(raw, 640, 360, 1);
        return RenderTest::FrameOf(RenderTest::ReadAll(raw), 640, 360, 0);
    }();
    QCOMPARE(pattern.y.size(), 640 * 360);
    FakeStreamer& streamer = MakeStreamer(pattern);
    ShowAt(640, 480);
    _view->Load(&streamer);
    QVERIFY(!_view->IsFirstFrameRefreshed());
    QTRY_VERIFY(streamer.refreshes > 2);
    QVERIFY(!_view->IsFirstFrameRefreshed()); // refreshes without a picture
    QVERIFY(RenderTest::OutsideIs(Grab(), QRect(), _background));

    streamer.Deliver();
    QTRY_VERIFY(_view->IsFirstFrameRefreshed());
    const QRect rect = _view->GetVideoScene()->GetVideoRect();
    QCOMPARE(rect, QRect(0, 60, 640, 360));

    // The picture shown 1:1 inside the rectangle, the background around it.
    const QImage image = Grab();
    QVERIFY(RenderTest::OutsideIs(image, rect, _background));
    VideoRendererDefault software;
    software.SetFrameSize(640, 360);
    const unsigned char* planes[3] = {pattern.plane(0), pattern.plane(1), pattern.plane(2)};
    software.UpdateFrame(planes, 640, 360);
    const RenderTest::Difference diff =
        RenderTest::Compare(image, software.GetFrameImage()->convertToFormat(QImage::Format_RGB32), rect);
    QVERIFY2(diff.mean <= 2.0, qPrintable(QString("mean difference %1").arg(diff.mean)));
    if (!_openGL)
        QVERIFY2(diff.max <= 2, qPrintable(QString("max difference %1").arg(diff.max)));

    // Unloading goes back to the background.
    _view->OnMovieUnloaded();
    QVERIFY(RenderTest::OutsideIs(Grab(), QRect(), _background));
}

void TestVideoScene::pressOnLetterboxBarReachesNoItem()
{
    FakeStreamer& streamer = MakeStreamer(Uniform(1920, 1080, 128, 128, 128));
    ShowAt(800, 600);
    _view->Load(&streamer);
    QCOMPARE(_view->GetVideoScene()->GetVideoRect(), QRect(0, 75, 800, 450));

    auto* item = new PressItem(QRectF(0, 0, 800, 600));
    _view->GetVideoScene()->addItem(item);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, QPoint(400, 30)); // top bar
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, QPoint(400, 560)); // bottom bar
    QCOMPARE(item->presses, 0);
    QCOMPARE(_parent->presses, 0);
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(item->presses, 1);
    QCOMPARE(_parent->presses, 0);

    // Inside the picture, a press no item takes goes on to the widgets behind the view.
    delete item;
    QTest::mouseClick(_view->viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(_parent->presses, 1);
    _view->OnMovieUnloaded();
}

void TestVideoScene::overlayLists()
{
    FakeStreamer& streamer = MakeStreamer(Uniform(1920, 1080, 128, 128, 128));
    streamer.Deliver();
    ShowAt(800, 600);
    _view->Load(&streamer);
    QTRY_VERIFY(_view->IsFirstFrameRefreshed());
    VideoGraphicsScene* scene = _view->GetVideoScene();
    const QRect rect = scene->GetVideoRect();
    const PositionedOverlay group{KVSkinLib::OTGroup, KVSkinLib::BottomLeft, {KVSkinLib::OTSpeed, KVSkinLib::OTAltitude}};
    const PositionedOverlay speedTopLeft{KVSkinLib::OTSpeed, KVSkinLib::TopLeft, {}};

    // No overlays: the plain picture.
    QImage image = Grab();
    QVERIFY(Near(image.pixel(rect.left() + 3, rect.top() + 3), _grey));
    QVERIFY(Near(image.pixel(rect.left() + 3, rect.bottom() - 3), _grey));

    // Speed at top left, a group of {speed, altitude} at bottom left.
    scene->SetOverlays({speedTopLeft, group});
    QCOMPARE(scene->GetPositionedOverlays(), (PositionedOverlays{speedTopLeft, group}));
    QVERIFY(scene->GetSkin(group));
    QVERIFY(scene->GetSkin(group) != scene->GetSkin(speedTopLeft));
    image = Grab();
    // Each overlay draws in its own corner of the picture; a group spans its members, on a band
    // wider than one overlay alone.
    const QRect single = DrawnBox(image, rect, 0, _grey);
    const QRect grouped = DrawnBox(image, rect, 2, _grey);
    QVERIFY2(single.width() > 10 && single.width() < rect.width() / 2, qPrintable(QString::number(single.width())));
    QVERIFY(single.left() - rect.left() < rect.width() / 10 && single.top() - rect.top() < rect.height() / 10);
    // The gauges stand a tenth of the picture's height above its bottom edge.
    QVERIFY(rect.bottom() - grouped.bottom() < rect.height() / 5);
    QVERIFY2(grouped.width() > single.width() * 5 / 4,
             qPrintable(QString("%1 against %2").arg(grouped.width()).arg(single.width())));
    QVERIFY(DrawnBox(image, rect, 1, _grey).isNull());
    QVERIFY(DrawnBox(image, rect, 3, _grey).isNull());

    // An empty list: nothing over the picture and no group skin.
    scene->SetOverlays({});
    QVERIFY(!scene->GetSkin(group));
    image = Grab();
    for (int quarter = 0; quarter < 4; ++quarter)
        QVERIFY(DrawnBox(image, rect, quarter, _grey).isNull());

    // Two of one type share one skin: both drawn at the corner of the later one.
    scene->SetOverlays({speedTopLeft, PositionedOverlay{KVSkinLib::OTSpeed, KVSkinLib::BottomRight, {}}});
    QVERIFY(!scene->GetSkin(group));
    image = Grab();
    QVERIFY(DrawnBox(image, rect, 0, _grey).isNull());
    QVERIFY(!DrawnBox(image, rect, 3, _grey).isNull());
    _view->OnMovieUnloaded();
}

void TestVideoScene::resizeMovesOverlaysToNewVideoRect()
{
    FakeStreamer& streamer = MakeStreamer(Uniform(1920, 1080, 128, 128, 128));
    streamer.Deliver();
    ShowAt(800, 600);
    _view->Load(&streamer);
    QTRY_VERIFY(_view->IsFirstFrameRefreshed());
    VideoGraphicsScene* scene = _view->GetVideoScene();
    scene->SetOverlays({PositionedOverlay{KVSkinLib::OTSpeed, KVSkinLib::TopLeft, {}},
                        PositionedOverlay{KVSkinLib::OTAltitude, KVSkinLib::BottomRight, {}}});

    _parent->resize(1000, 400);
    _view->setGeometry(0, 0, 1000, 400);
    QTRY_COMPARE(scene->sceneRect(), QRectF(0, 0, 1000, 400));
    const QRect rect = scene->GetVideoRect();
    QCOMPARE(rect, QRect(144, 0, 711, 400));
    const QImage image = Grab();
    QCOMPARE(image.size(), QSize(1000, 400));
    // The software fall-back places the picture unrounded: its edge columns may blend.
    QVERIFY(RenderTest::OutsideIs(image, _openGL ? rect : rect.adjusted(-1, 0, 1, 0), _background));
    const QRect topLeft = DrawnBox(image, rect, 0, _grey);
    const QRect bottomRight = DrawnBox(image, rect, 3, _grey);
    QVERIFY(!topLeft.isNull() && !bottomRight.isNull());
    QVERIFY(topLeft.left() - rect.left() < rect.width() / 10 && topLeft.top() - rect.top() < rect.height() / 10);
    QVERIFY(rect.right() - bottomRight.right() < rect.width() / 10);
    QVERIFY(rect.bottom() - bottomRight.bottom() < rect.height() / 5);
    QVERIFY(DrawnBox(image, rect, 1, _grey).isNull());
    QVERIFY(DrawnBox(image, rect, 2, _grey).isNull());
    _view->OnMovieUnloaded();
}

void TestVideoScene::overlaysTakeThePlaceOfAPictureSizedLater()
{
    FakeStreamer& streamer = MakeStreamer(Uniform(1920, 1080, 128, 128, 128));
    streamer.sizeKnown = false;
    ShowAt(800, 600);
    _view->Load(&streamer);
    VideoGraphicsScene* scene = _view->GetVideoScene();
    const PositionedOverlay speed{KVSkinLib::OTSpeed, KVSkinLib::TopLeft, {}};
    scene->SetOverlays({speed});
    QCOMPARE(scene->GetVideoRect().isEmpty(), true);

    // The first picture brings the size: the gauge stands in the picture's corner.
    streamer.Deliver();
    QTRY_VERIFY(_view->IsFirstFrameRefreshed());
    const QRect rect = scene->GetVideoRect();
    QCOMPARE(rect, QRect(0, 75, 800, 450));
    const QImage image = Grab();
    QCOMPARE(scene->GetSkin(speed)->Viewport(), QRectF(rect));
    const QRect topLeft = DrawnBox(image, rect, 0, _grey);
    QVERIFY(!topLeft.isNull());
    QVERIFY(topLeft.top() - rect.top() < rect.height() / 10);
    _view->OnMovieUnloaded();
}

void TestVideoScene::animateFollowsPlayback()
{
    FakeStreamer& streamer = MakeStreamer(Uniform(320, 240, 128, 128, 128));
    streamer.Deliver();
    ShowAt(320, 240);
    _view->Load(&streamer);
    VideoGraphicsScene* scene = _view->GetVideoScene();
    QTRY_VERIFY(_view->IsFirstFrameRefreshed());
    scene->SetOverlays({PositionedOverlay{KVSkinLib::OTHeartRate, KVSkinLib::TopRight, {}}});
    streamer.running = true;
    streamer.paused = true;
    Grab();
    QVERIFY(!scene->GetRenderData().Animate);
    QCOMPARE(scene->GetRenderData().Rate, 25.0);
    streamer.paused = false;
    Grab();
    QVERIFY(scene->GetRenderData().Animate);
    QCOMPARE(scene->GetRenderData().Current.Time, quint32(1000));
    _view->OnMovieUnloaded();
}

void TestVideoScene::loadsAMovieStreamer()
{
    const QString movie = _dir.filePath("movie.mp4");
    QVERIFY(RenderTest::MakePatternMovie(movie, 1920, 1080, 10));
    _movie.reset(MovieStreamer::LoadMovie(movie, -1, -1));
    QVERIFY(_movie);
    ShowAt(960, 600);
    _view->Load(_movie.get());
    _movie->Play(); // as the player widget does
    QTRY_VERIFY_WITH_TIMEOUT(_view->IsFirstFrameRefreshed(), VarneskTest::ScaledMs(10000));
    const QRect rect = _view->GetVideoScene()->GetVideoRect();
    QCOMPARE(rect, QRect(0, 30, 960, 540));
    _movie->Pause();
    const QImage image = Grab();
    QVERIFY(RenderTest::OutsideIs(image, rect, _background));
    QVERIFY(!Near(image.pixel(rect.center()), _background));
    _movie->Stop();
    _view->OnMovieUnloaded();
}

void TestVideoScene::cameraFileShowsGauges()
{
    // A camera file with its sensor data, paused on a frame: speed at the top right and a
    // group of altitude and heart rate at the bottom left change those places only.
    const QString movie = _dir.filePath("camera.mp4");
    VarneskTest::CameraMp4Fixture::Options options;
    options.seconds = 3;
    options.videoWidth = 640;
    options.videoHeight = 360;
    QString error;
    QVERIFY2(VarneskTest::CameraMp4Fixture::Write(movie, options, nullptr, &error), qPrintable(error));
    _movie.reset(MovieStreamer::LoadMovie(movie, -1, -1));
    QVERIFY(_movie);
    ShowAt(960, 540);
    _view->Load(_movie.get());
    _movie->Play();
    QTRY_VERIFY_WITH_TIMEOUT(_view->IsFirstFrameRefreshed(), VarneskTest::ScaledMs(10000));
    _movie->Pause();
    QTest::qWait(200); // let the last decoded frame settle before comparing two grabs
    const QRect rect = _view->GetVideoScene()->GetVideoRect();
    const QImage plain = Grab();
    _view->GetVideoScene()->SetOverlays(
        {PositionedOverlay{KVSkinLib::OTSpeed, KVSkinLib::TopRight, {}},
         PositionedOverlay{KVSkinLib::OTGroup, KVSkinLib::BottomLeft, {KVSkinLib::OTAltitude, KVSkinLib::OTHeartRate}}});
    const QImage gauges = Grab();
    QCOMPARE(gauges.size(), plain.size());
    QList<int> changed = {0, 0, 0, 0};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!Near(gauges.pixel(x, y), plain.pixel(x, y), 8)) {
                const int quarter = (x - rect.left() < rect.width() / 2 ? 0 : 1) + (y - rect.top() < rect.height() / 2 ? 0 : 2);
                ++changed[quarter];
            }
        }
    }
    QVERIFY2(changed[1] > 2000 && changed[2] > 2000 && changed[0] == 0,
             qPrintable(QString("changed per quarter: %1 %2 %3 %4").arg(changed[0]).arg(changed[1]).arg(changed[2]).arg(changed[3])));
    _movie->Stop();
    _view->OnMovieUnloaded();
}

void TestVideoScene::fallbackIsLoggedOnce()
{
    // Without OpenGL a view logs the failed renderer once, however often it paints; with
    // OpenGL never.
    _parent.reset();
    _log->Clear();
    _parent.reset(new PressWidget);
    _view = new TestGraphicsView(_parent.get());
    FakeStreamer& streamer = MakeStreamer(Uniform(320, 240, 128, 128, 128));
    streamer.Deliver();
    ShowAt(320, 240);
    _view->Load(&streamer);
    QTRY_VERIFY(streamer.refreshes > 5);
    _view->OnMovieUnloaded();
    QCOMPARE(_log->Text().count("Failed to initialize renderer."), _openGL ? 0 : 1);
    QCOMPARE(_log->Text().count("GL makeCurrent context operation failed."), 0);
}

void TestVideoScene::deinitializeReleasesRendererObjects()
{
    if (!_openGL)
        QSKIP("no OpenGL objects without OpenGL");
    FakeStreamer& streamer = MakeStreamer(Uniform(320, 240, 128, 128, 128));
    streamer.Deliver();
    ShowAt(320, 240);
    _view->Load(&streamer);
    QTRY_VERIFY(_view->IsFirstFrameRefreshed());
    _view->OnMovieUnloaded();

    // The viewport's context also holds the painter's own objects: the renderer's are the
    // ones that go away (three textures, the quad's buffer, two shaders and the program).
    QGLWidget* gl = qobject_cast<QGLWidget*>(_view->viewport());
    const auto objects = [gl] {
        gl->makeCurrent();
        QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
        // Textures, buffers and shader objects have names of their own: counted apart.
        QSet<QPair<int, GLuint>> ids;
        for (GLuint id = 1; id < 512; ++id) {
            if (f->glIsTexture(id))
                ids.insert({0, id});
            if (f->glIsBuffer(id))
                ids.insert({1, id});
            if (f->glIsProgram(id) || f->glIsShader(id))
                ids.insert({2, id});
        }
        return ids;
    };
    const QSet<QPair<int, GLuint>> before = objects();
    _log->Clear();
    _view->GetVideoScene()->Deinitialize();
    const QSet<QPair<int, GLuint>> after = objects();
    QVERIFY2(after.size() <= before.size() - 7,
             qPrintable(QString("%1 objects before, %2 after").arg(before.size()).arg(after.size())));
    QVERIFY(!_log->Contains("after deinitializing video renderer"));
    QVERIFY(!_log->Contains("after destroying textures"));
    // Painting on without a renderer leaves the viewport as it is and logs nothing.
    Grab();
    QVERIFY(!_log->Contains("[ERROR]"));
}

QTEST_MAIN(TestVideoScene)
#include "tst_videoscene.moc"
