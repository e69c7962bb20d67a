#include "CamData.h"
#include "HighlightPreparer.h"
#include "KVTag.h"
#include "MovieFixture.h"
#include "MovieStreamer.h"
#include "PlaneRenderer.h"
#include "RenderTestSupport.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"
#include "private/MovieDemuxer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using Varnesk::HighlightPreparer;
using Varnesk::MovieDemuxer;
using Varnesk::MovieStreamer;
using Varnesk::VideoFilesManager;
using Varnesk::VideoSurface;

namespace {

constexpr int KWidth = 320;
constexpr int KHeight = 240;
constexpr int KRate = 30;
constexpr double KFrame = 1.0 / KRate;

// The descriptors of this process open on the file.
int OpenDescriptors(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFile::symLinkTarget(fds.filePath(fd));
        if (link == target || link == target + " (deleted)")
            ++count;
    }
    return count;
}

KVTag Tag(double start, double end)
{
    KVTag tag;
    tag.start = float(start);
    tag.end = float(end);
    return tag;
}

} // namespace

// Stepping through a movie's highlights on the player widget: the highlights beside the one
// loaded are prepared ahead (file and decoders open, first picture decoded), a step to one of
// them shows that picture at once without opening the file, a step elsewhere opens it as
// before, and a card's release closes what was prepared.
class TestHighlightSteps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepToANeighbourShowsItsFirstPictureWithoutAnOpen_data();
    void stepToANeighbourShowsItsFirstPictureWithoutAnOpen();
    void stepElsewhereOpensTheFileAndShowsItsPicture();
    void releaseClosesThePreparedFiles_data();
    void releaseClosesThePreparedFiles();

private:
    // The picture the decoder shows for a start: the one whose time span holds it.
    RenderTest::Planes PictureAt(double seconds) const;
    // Loads the highlight and waits until its neighbours in the list are prepared.
    void LoadAndWaitForNeighbours(int index);
    bool ShowsPictureAt(double seconds);

    QTemporaryDir _dir;
    QString _card;
    QString _movie;
    QByteArray _raw;
    QVector<KVTag> _tags;
    std::unique_ptr<VideoSurface> _surface;
    PlaneRenderer _renderer;
    KVSkinLib::CamData _camData;
};

void TestHighlightSteps::initTestCase()
{
    QVERIFY(_dir.isValid());
    _card = _dir.filePath("card");
    QVERIFY(QDir().mkpath(_card + "/DCIM"));
    _movie = _card + "/DCIM/steps.mp4";
    // B-pictures and a key picture every second: starts between key pictures decode a run of
    // pictures, reordered, before theirs.
    QVERIFY(VarneskTest::MakeMovie(
        _movie, {"-f", "lavfi", "-i", QString("testsrc2=size=%1x%2:rate=%3:duration=8").arg(KWidth).arg(KHeight).arg(KRate),
                 "-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "30", "-pix_fmt", "yuv420p"}));
    const QString raw = _dir.filePath("steps.yuv");
    QVERIFY(RenderTest::ExtractRaw(_movie, raw));
    _raw = RenderTest::ReadAll(raw);
    QCOMPARE(_raw.size(), KWidth * KHeight * 3 / 2 * 8 * KRate);
    // On a picture's time, between two pictures' times, right after one's.
    _tags = {Tag(1.0, 2.0), Tag(2.37, 3.37), Tag(4.5, 5.5), Tag(5.0 + KFrame + 0.005, 6.5)};
}

void TestHighlightSteps::init()
{
    _movie = _card + "/DCIM/steps.mp4";
    _surface.reset(new VideoSurface(nullptr, VideoSurface::STNone));
    _surface->InitVideoWidget(VideoSurface::SPMovie, VideoSurface::STNone);
    _surface->SetHighlightList(_movie, _tags);
    _renderer.yuv.clear();
    _renderer.width = _renderer.height = _renderer.frames = 0;
}

void TestHighlightSteps::cleanup()
{
    _surface.reset();
    // The files of dropped preparations close on card-read threads.
    QTRY_COMPARE_WITH_TIMEOUT(OpenDescriptors(_movie), 0, VarneskTest::ScaledMs(10000));
}

RenderTest::Planes TestHighlightSteps::PictureAt(double seconds) const
{
    return RenderTest::FrameOf(_raw, KWidth, KHeight, int(std::floor(seconds * KRate + 1e-6)));
}

void TestHighlightSteps::LoadAndWaitForNeighbours(int index)
{
    QVERIFY(_surface->LoadTag(_movie, _tags[index], 1.0));
    HighlightPreparer* preparer = _surface->GetHighlightPreparer();
    for (int neighbour : {index - 1, index + 1}) {
        if (neighbour < 0 || neighbour >= _tags.size())
            continue;
        const HighlightPreparer::Range range{double(_tags[neighbour].start), double(_tags[neighbour].end)};
        QTRY_VERIFY_WITH_TIMEOUT(preparer->IsReady(_movie, range), VarneskTest::ScaledMs(20000));
    }
}

bool TestHighlightSteps::ShowsPictureAt(double seconds)
{
    const RenderTest::Planes expected = PictureAt(seconds);
    const QByteArray planes = expected.y + expected.u + expected.v;
    return _renderer.width == KWidth && _renderer.height == KHeight && _renderer.yuv == planes;
}

void TestHighlightSteps::stepToANeighbourShowsItsFirstPictureWithoutAnOpen_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("next, start between pictures") << 0 << 1;
    QTest::newRow("next, start on a picture's time") << 1 << 2;
    QTest::newRow("next, start just after a picture's time") << 2 << 3;
    QTest::newRow("previous") << 2 << 1;
}

void TestHighlightSteps::stepToANeighbourShowsItsFirstPictureWithoutAnOpen()
{
    QFETCH(int, from);
    QFETCH(int, to);
    LoadAndWaitForNeighbours(from);
    if (QTest::currentTestFailed())
        return;
    _surface->PlayMovie();

    const int opens = MovieDemuxer::OpenCount();
    QVERIFY(_surface->LoadTag(_movie, _tags[to], 1.0));
    auto* player = qobject_cast<MovieStreamer*>(_surface->GetMovieStreamer());
    QVERIFY(player);
    // Before the event loop runs again: the picture is there at the first refresh.
    QVERIFY(player->RefreshVideo(&_renderer, &_camData));
    QCOMPARE(MovieDemuxer::OpenCount(), opens);
    const double start = double(_tags[to].start);
    QVERIFY2(ShowsPictureAt(start), qPrintable(QString("not the picture at %1 s").arg(start)));
    QVERIFY(std::fabs(player->CurrentTime() - start) < KFrame);

    // Playback goes on from there through the prepared file, without a step back.
    _surface->PlayMovie();
    double last = player->CurrentTime();
    bool backwards = false;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 player->RefreshVideo(&_renderer, &_camData);
                                 const double now = player->CurrentTime();
                                 backwards = backwards || (now >= 0 && now < last - 1e-6);
                                 last = now >= 0 ? now : last;
                                 return now > start + 3 * KFrame;
                             }()),
                             VarneskTest::ScaledMs(20000));
    QVERIFY(!backwards);
    QVERIFY(ShowsPictureAt(player->CurrentTime()));
}

void TestHighlightSteps::stepElsewhereOpensTheFileAndShowsItsPicture()
{
    LoadAndWaitForNeighbours(0);
    if (QTest::currentTestFailed())
        return;
    const int opens = MovieDemuxer::OpenCount();
    QVERIFY(_surface->LoadTag(_movie, _tags[3], 1.0));
    QCOMPARE(MovieDemuxer::OpenCount(), opens + 1);
    auto* player = qobject_cast<MovieStreamer*>(_surface->GetMovieStreamer());
    QVERIFY(player);
    player->Seek(player->StartTime());
    const double start = double(_tags[3].start);
    // The wait checks its condition once more at its end: the picture shown is kept.
    double shown = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        ((player->RefreshVideo(&_renderer, &_camData) ? shown = player->CurrentTime() : shown), std::fabs(shown - start) < KFrame),
        VarneskTest::ScaledMs(20000));
    QVERIFY2(ShowsPictureAt(start), qPrintable(QString("not the picture at %1 s").arg(start)));
    // The old neighbour is dropped, the new one prepared.
    HighlightPreparer* preparer = _surface->GetHighlightPreparer();
    QTRY_VERIFY_WITH_TIMEOUT(preparer->IsReady(_movie, {double(_tags[2].start), double(_tags[2].end)}),
                             VarneskTest::ScaledMs(20000));
    QVERIFY(!preparer->IsReady(_movie, {double(_tags[1].start), double(_tags[1].end)}));
    QCOMPARE(preparer->Count(), 1);
}

void TestHighlightSteps::releaseClosesThePreparedFiles_data()
{
    QTest::addColumn<bool>("unloadFirst");
    QTest::addColumn<bool>("wholeCard");
    QTest::addColumn<int>("leftOpen");
    QTest::newRow("card released, the page still plays") << false << true << 1;
    QTest::newRow("card released after the page let go") << true << true << 0;
    QTest::newRow("file deleted after the page let go") << true << false << 0;
}

void TestHighlightSteps::releaseClosesThePreparedFiles()
{
    QFETCH(bool, unloadFirst);
    QFETCH(bool, wholeCard);
    QFETCH(int, leftOpen);
    // A copy of its own: one case deletes it.
    const QString movie = _card + "/DCIM/release.mp4";
    QFile::remove(movie);
    QVERIFY(QFile::copy(_movie, movie));
    _movie = movie;
    _surface->SetHighlightList(_movie, _tags);
    LoadAndWaitForNeighbours(1);
    if (QTest::currentTestFailed())
        return;
    // The player's file and the two prepared ones.
    QCOMPARE(OpenDescriptors(_movie), 3);

    if (unloadFirst)
        _surface->UnloadMovie();
    if (wholeCard)
        VideoFilesManager::Instance()->ReleaseMoviesFromVolume(_card);
    else
        QVERIFY(VideoFilesManager::Instance()->DeleteMovieFile(_movie));
    // Closed before the release returned.
    QCOMPARE(OpenDescriptors(_movie), leftOpen);
    QCOMPARE(_surface->GetHighlightPreparer()->Count(), 0);
}

QTEST_MAIN(TestHighlightSteps)
#include "tst_highlightsteps.moc"
