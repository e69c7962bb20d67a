// The highlight markers on the play bar: clusters found, fanned out and folded back, presses
// turned into seeking and playing, double-clicks into opening, and the markers following the
// writes of the movie's records. A control bar and a handler in a graphics scene on the
// offscreen platform, players of generated camera files with their sound in a null sink.
#include "CameraMp4Fixture.h"
#include "HighlightMarker.h"
#include "HighlightPin.h"
#include "HighlightPoint.h"
#include "HighlightsHandler.h"
#include "LogCapture.h"
#include "MovieStreamer.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "TestTime.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

Q_DECLARE_METATYPE(QVector<int>)

namespace {

KVTag Record(float start, quint16 type = 2)
{
    KVTag tag(true);
    tag.type = type;
    tag.time = start + 0.1f;
    tag.start = start;
    tag.end = start + 1.0f;
    return tag;
}

bool SameId(const KVTag& a, const KVTag& b)
{
    return std::memcmp(a.uuid, b.uuid, UUID_SIZE) == 0;
}

CameraHighlight Camera(int slot, float start, quint16 type = 2)
{
    CameraHighlight highlight;
    highlight.slot = slot;
    highlight.id = QUuid::createUuid();
    highlight.type = type;
    highlight.time = start + 0.1f;
    highlight.start = start;
    highlight.end = start + 1.0f;
    return highlight;
}

// Init reads the records beside the window: true once their markers have come.
bool InitAndWait(HighlightsHandler* handler, const QString& path)
{
    QSignalSpy loaded(handler, &HighlightsHandler::HighlightsLoaded);
    handler->Init(path);
    return loaded.wait(VarneskTest::ScaledMs(5000));
}

// The control bar of a 640 x 360 picture in a scene, on a player of the camera file, and a
// handler of the file's markers (with the player, or without one).
struct Player
{
    Player(const QString& path, bool handlerSeeks)
    {
        controls = new VideoControls(&scene);
        scene.addWidget(controls);
        controls->Show();
        streamer.reset(MovieStreamer::LoadMovie(path, -1, -1));
        if (!streamer)
            return;
        controls->setMovieStreamer(streamer.get());
        controls->UpdatePlaybackSlider(false, float(streamer->StartTime()), float(streamer->EndTime()));
        controls->RecalculateLayout(QSize(640, 360));
        handler = std::make_unique<HighlightsHandler>(controls, handlerSeeks ? streamer.get() : nullptr, &scene);
    }
    ~Player()
    {
        handler.reset();
        controls->setMovieStreamer(nullptr);
    }

    HighlightMarker* At(int index) const { return handler->GetMarkers().at(index); }
    int IndexOf(const KVTag& tag) const
    {
        const QVector<HighlightMarker*>& markers = handler->GetMarkers();
        for (int i = 0; i < markers.size(); ++i) {
            if (SameId(markers[i]->GetTag(), tag))
                return i;
        }
        return -1;
    }
    // Puts marker i's pin and dot at x[i] on the bar, as a layout with those places would.
    void Place(const QVector<int>& x) const
    {
        for (int i = 0; i < x.size(); ++i) {
            HighlightMarker* marker = At(i);
            const int y = marker->GetPoint()->GetPosition().y();
            marker->GetPoint()->SetPosition(QPoint(x[i], y));
            marker->GetPin()->SetPositionX(x[i]);
        }
    }

    void Mouse(QEvent::Type type, HighlightMarker* marker, Qt::MouseButtons buttons)
    {
        const HighlightPin* pin = marker->GetPin();
        const QPointF centre(pin->GetPositionX(), pin->GetPositionY() - HighlightPin::KIconCenterYOffset);
        QGraphicsSceneMouseEvent event(type);
        event.setButton(Qt::LeftButton);
        event.setButtons(buttons);
        event.setScenePos(centre);
        event.setScreenPos(centre.toPoint());
        event.setButtonDownScenePos(Qt::LeftButton, centre);
        event.setButtonDownScreenPos(Qt::LeftButton, centre.toPoint());
        QApplication::sendEvent(&scene, &event);
    }
    void Press(HighlightMarker* marker) { Mouse(QEvent::GraphicsSceneMousePress, marker, Qt::LeftButton); }
    void Release(HighlightMarker* marker) { Mouse(QEvent::GraphicsSceneMouseRelease, marker, Qt::NoButton); }
    void Click(HighlightMarker* marker)
    {
        Press(marker);
        Release(marker);
    }

    QGraphicsScene scene{0, 0, 640, 360};
    VideoControls* controls = nullptr; // owned by the scene
    std::unique_ptr<MovieStreamer> streamer;
    std::unique_ptr<HighlightsHandler> handler;
};

QColor Normal(const HighlightMarker* marker)
{
    return KVTag::GetHighlightColour(HighlightType(marker->GetTag().type), false);
}

QColor Pressed(const HighlightMarker* marker)
{
    return KVTag::GetHighlightColour(HighlightType(marker->GetTag().type), true);
}

// Whether a picture at the time (or after it) was shown, and whether the pictures jumped
// there: the one before it, when any, lies well before it (pictures were shown 25 a second).
bool Reached(const PlaybackDriver& driver, double seconds)
{
    return std::any_of(driver.shown.cbegin(), driver.shown.cend(),
                       [seconds](const PlaybackDriver::Shown& picture) { return picture.pts >= seconds - 0.05; });
}

// A picture at `seconds` reached by a jump: the one before it (if any) lies well before it or
// past it (a picture decoded before the seek may still arrive first), never just before it
// as when the movie plays there.
bool Jumped(const PlaybackDriver& driver, double seconds)
{
    for (int i = 0; i < driver.shown.size(); ++i) {
        const double pts = driver.shown[i].pts;
        if (pts < seconds - 0.05 || pts >= seconds + 0.1)
            continue;
        return i == 0 || driver.shown[i - 1].pts < seconds - 0.4 || driver.shown[i - 1].pts >= seconds + 0.1;
    }
    return false;
}

QString Shown(const PlaybackDriver& driver)
{
    QStringList times;
    for (const PlaybackDriver::Shown& picture : driver.shown)
        times << QString::number(picture.pts);
    return times.join(' ');
}

bool AtRest(const HighlightMarker* marker)
{
    const HighlightPin* pin = marker->GetPin();
    return pin->GetPositionX() == marker->GetPoint()->GetPosition().x()
        && pin->GetPinOffset() == HighlightPin::KMaxPinOffset && pin->GetAlpha() == 0
        && marker->GetPoint()->GetAlpha() == 0;
}

} // namespace

class TestHighlightMarkers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void clusterIsTheLinkedRun_data();
    void clusterIsTheLinkedRun();
    void fanOutAndFoldBack_data();
    void fanOutAndFoldBack();
    void pressesSeekPlayOrClose();
    void doubleClickOpensAfterThePressActed();
    void layoutClosesEveryStateAtOnce_data();
    void layoutClosesEveryStateAtOnce();
    void selectionDrawsPinsAndKeepsDots();

    void followsWritesOfItsOwnMovie();
    void refreshWaitsForTheClusterToClose();
    void fullTableWithOddTimesLaysOut();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A copy of the 4 s camera movie with these records.
    QString Write(const QString& name, const QList<CameraHighlight>& highlights);
    // A player whose handler holds these records (not from the file), laid out.
    std::unique_ptr<Player> WithRecords(const QVector<KVTag>& records, bool handlerSeeks = false);

    QTemporaryDir m_dir;
    LogCapture m_log;
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
};

void TestHighlightMarkers::initTestCase()
{
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(Path("pulse"));
    QVERIFY(m_sink->Start(48000));
    QVERIFY(!Write("camera.mp4", CameraMp4Fixture::DefaultHighlights()).isEmpty());
}

QString TestHighlightMarkers::Write(const QString& name, const QList<CameraHighlight>& highlights)
{
    CameraMp4Fixture::Options options;
    options.seconds = 4;
    options.highlights = highlights;
    QString error;
    if (!CameraMp4Fixture::Write(Path(name), options, nullptr, &error)) {
        qWarning() << error;
        return QString();
    }
    return Path(name);
}

std::unique_ptr<Player> TestHighlightMarkers::WithRecords(const QVector<KVTag>& records, bool handlerSeeks)
{
    auto player = std::make_unique<Player>(Path("camera.mp4"), handlerSeeks);
    if (!player->handler)
        return nullptr;
    QVector<KVTag> tags = records;
    player->handler->LoadHighlights(tags);
    player->handler->OnRecalculateLayout();
    return player;
}

// ---- Clusters ------------------------------------------------------------------------------

void TestHighlightMarkers::clusterIsTheLinkedRun_data()
{
    QTest::addColumn<QVector<int>>("x");
    QTest::addColumn<QVector<int>>("undrawn");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QVector<int>>("clustered");

    QTest::newRow("31 px links") << QVector<int>{100, 131} << QVector<int>{} << 0 << QVector<int>{0, 1};
    QTest::newRow("32 px does not") << QVector<int>{100, 132} << QVector<int>{} << 1 << QVector<int>{1};
    for (int pressed = 0; pressed < 3; ++pressed) {
        QTest::addRow("chain of three, pressed %d", pressed)
            << QVector<int>{100, 130, 160} << QVector<int>{} << pressed << QVector<int>{0, 1, 2};
    }
    QTest::newRow("40 px gap, first") << QVector<int>{100, 130, 170} << QVector<int>{} << 0 << QVector<int>{0, 1};
    QTest::newRow("40 px gap, second") << QVector<int>{100, 130, 170} << QVector<int>{} << 1 << QVector<int>{0, 1};
    QTest::newRow("40 px gap, lone third") << QVector<int>{100, 130, 170} << QVector<int>{} << 2 << QVector<int>{2};
    QTest::newRow("undrawn pin links") << QVector<int>{100, 120, 140} << QVector<int>{1} << 2 << QVector<int>{0, 2};
    QTest::newRow("same start") << QVector<int>{200, 200} << QVector<int>{} << 1 << QVector<int>{0, 1};
}

void TestHighlightMarkers::clusterIsTheLinkedRun()
{
    QFETCH(QVector<int>, x);
    QFETCH(QVector<int>, undrawn);
    QFETCH(int, pressed);
    QFETCH(QVector<int>, clustered);

    // The pins of the row, then one far away on the bar.
    QVector<KVTag> records;
    for (int i = 0; i < x.size(); ++i)
        records.append(Record(0.5f + 0.1f * i));
    records.append(Record(3.5f));
    auto player = WithRecords(records);
    QVERIFY(player);
    player->Place(x);
    QList<KVTag> selected;
    for (int i = 0; i < records.size(); ++i) {
        if (!undrawn.contains(i))
            selected.append(player->At(i)->GetTag());
    }
    player->handler->HighlightsSelectionChanged(selected);

    player->Click(player->At(pressed));
    QCOMPARE(player->handler->IsClusterExpanded(), clustered.size() > 1);
    if (clustered.size() == 1)
        return;
    QList<HighlightMarker*> expected;
    for (int i : clustered)
        expected.append(player->At(i));
    QCOMPARE(player->handler->GetClusteredMarkers(), expected);
    // The others, an undrawn one among them, are veiled at the end.
    QTRY_VERIFY(!player->handler->IsAnimating());
    for (int i = 0; i < records.size(); ++i) {
        const int veil = clustered.contains(i) ? 0 : HighlightsHandler::KVeilAlpha;
        QCOMPARE(player->At(i)->GetPin()->GetAlpha(), veil);
        QCOMPARE(player->At(i)->GetPoint()->GetAlpha(), veil);
    }
}

void TestHighlightMarkers::fanOutAndFoldBack_data()
{
    QTest::addColumn<QVector<int>>("dots");
    QTest::addColumn<QVector<int>>("fanned");
    QTest::newRow("two") << QVector<int>{100, 110} << QVector<int>{81, 129};
    QTest::newRow("three") << QVector<int>{100, 110, 120} << QVector<int>{62, 110, 158};
}

void TestHighlightMarkers::fanOutAndFoldBack()
{
    QFETCH(QVector<int>, dots);
    QFETCH(QVector<int>, fanned);
    QVector<KVTag> records;
    for (int i = 0; i < dots.size(); ++i)
        records.append(Record(1.0f + 0.1f * i, quint16(2 + i)));
    records.append(Record(3.5f));
    auto player = WithRecords(records);
    QVERIFY(player);
    player->Place(dots);
    HighlightsHandler* handler = player->handler.get();
    const int lone = dots.size();

    player->Click(player->At(0));
    QVERIFY(handler->IsClusterExpanded());
    QVERIFY(handler->IsAnimating());
    // A press beside the player while it opens: the view asks to fold, which waits.
    handler->ColapseCluster();
    QVERIFY(handler->IsClusterExpanded());
    QTRY_VERIFY(!handler->IsAnimating());
    QVERIFY(handler->IsClusterExpanded());
    for (int i = 0; i < dots.size(); ++i) {
        const HighlightPin* pin = player->At(i)->GetPin();
        QCOMPARE(pin->GetPositionX(), fanned[i]);
        QCOMPARE(pin->GetPinOffset(), int(HighlightPin::KPinRadius));
        QCOMPARE(pin->GetGraphicsProxyWidget()->zValue(), qreal(i + HighlightsHandler::KClusterZRaise));
        QCOMPARE(player->At(i)->GetPoint()->GetPosition().x(), dots[i]);
    }
    QCOMPARE(player->At(lone)->GetPin()->GetAlpha(), HighlightsHandler::KVeilAlpha);

    handler->ColapseCluster();
    QVERIFY(!handler->IsClusterExpanded());
    QTRY_VERIFY(!handler->IsAnimating());
    for (int i = 0; i <= lone; ++i) {
        QVERIFY(AtRest(player->At(i)));
        QCOMPARE(player->At(i)->GetPin()->GetGraphicsProxyWidget()->zValue(), qreal(i));
    }
    QVERIFY(handler->GetClusteredMarkers().isEmpty());
}

void TestHighlightMarkers::pressesSeekPlayOrClose()
{
    // Two pins in a cluster at 1.0 s and 1.5 s, a lone one at 3.0 s.
    auto player = WithRecords({Record(1.0f), Record(1.5f), Record(3.0f, 4)}, true);
    QVERIFY(player);
    player->Place({100, 110, 400});
    HighlightsHandler* handler = player->handler.get();
    MovieStreamer* streamer = player->streamer.get();
    PlaybackDriver driver(streamer);
    HighlightMarker* first = player->At(0);
    HighlightMarker* second = player->At(1);
    HighlightMarker* lone = player->At(2);

    // While it opens, presses only colour the pin until release.
    player->Click(first);
    QVERIFY(handler->IsAnimating());
    player->Press(second);
    QCOMPARE(second->GetColor(), Pressed(second));
    player->Release(second);
    QCOMPARE(second->GetColor(), Normal(second));
    QVERIFY(handler->IsClusterExpanded());
    QVERIFY(!streamer->IsRunning());

    // A fanned pin seeks to its start and plays; the cluster stays open.
    QTRY_VERIFY(!handler->IsAnimating());
    driver.shown.clear();
    player->Click(second);
    QTRY_VERIFY_WITH_TIMEOUT(Reached(driver, 1.5), VarneskTest::ScaledMs(10000));
    QVERIFY2(Jumped(driver, 1.5), qPrintable(Shown(driver)));
    QTRY_VERIFY(streamer->IsRunning() && !streamer->Paused());
    QVERIFY(handler->IsClusterExpanded());

    // A pin outside the open cluster only folds it. (The player refuses a seek while the
    // last one is still pending, so that one ends first.)
    QTRY_VERIFY(!streamer->SeekPending());
    streamer->Pause();
    QTRY_VERIFY(streamer->Paused());
    // A slow machine may have played on past the lone pin by now, and a picture or two
    // decoded before the pause may still arrive: only a jump from where it stood counts.
    double last = driver.shown.isEmpty() ? 1.5 : driver.shown.last().pts;
    driver.shown.clear();
    player->Click(lone);
    QVERIFY(!handler->IsClusterExpanded());
    QVERIFY(handler->IsAnimating());
    QTRY_VERIFY(!handler->IsAnimating());
    for (const PlaybackDriver::Shown& picture : qAsConst(driver.shown)) {
        QVERIFY2(picture.pts > last - 0.05 && picture.pts < last + 0.2,
                 qPrintable(QStringLiteral("%1 after %2").arg(picture.pts).arg(last)));
        last = picture.pts;
    }
    QVERIFY(streamer->Paused());

    // Once closed, the lone pin seeks and resumes the paused movie.
    driver.shown.clear();
    player->Click(lone);
    QVERIFY(!handler->IsClusterExpanded());
    QTRY_VERIFY_WITH_TIMEOUT(Reached(driver, 3.0), VarneskTest::ScaledMs(10000));
    QVERIFY2(Jumped(driver, 3.0), qPrintable(Shown(driver)));
    QTRY_VERIFY(!streamer->Paused());
}

void TestHighlightMarkers::doubleClickOpensAfterThePressActed()
{
    const QString path = Write("double.mp4", {Camera(0, 1.0f), Camera(1, 1.2f, 5)});
    QVERIFY(!path.isEmpty());
    Player player(path, true);
    QVERIFY(player.handler);
    QVERIFY(InitAndWait(player.handler.get(), path));
    player.handler->OnRecalculateLayout();
    player.Place({300, 320});
    HighlightMarker* marker = player.At(1);
    const KVTag tag = marker->GetTag();
    QSignalSpy load(player.handler.get(), &HighlightsHandler::LoadHighlight);

    // Press, release, double-click, release: the first press has fanned out already.
    player.Press(marker);
    QVERIFY(player.handler->IsClusterExpanded());
    player.Release(marker);
    QCOMPARE(load.count(), 0);
    player.Mouse(QEvent::GraphicsSceneMouseDoubleClick, marker, Qt::LeftButton);
    player.Release(marker);
    QCOMPARE(load.count(), 1);
    QCOMPARE(load.first().at(0).toString(), path);
    const KVTag opened = load.first().at(1).value<KVTag>();
    QVERIFY(std::memcmp(&opened, &tag, sizeof(KVTag)) == 0);
    QCOMPARE(marker->GetColor(), Normal(marker));
}

void TestHighlightMarkers::layoutClosesEveryStateAtOnce_data()
{
    QTest::addColumn<bool>("whileOpening");
    QTest::newRow("opening") << true;
    QTest::newRow("open") << false;
}

void TestHighlightMarkers::layoutClosesEveryStateAtOnce()
{
    QFETCH(bool, whileOpening);
    auto player = WithRecords({Record(1.0f), Record(1.1f), Record(3.0f)});
    QVERIFY(player);
    player->Place({200, 210, 500});
    HighlightsHandler* handler = player->handler.get();
    connect(player->controls, &VideoControls::LayoutChanged, handler, &HighlightsHandler::OnRecalculateLayout);
    player->Click(player->At(0));
    if (!whileOpening)
        QTRY_VERIFY(!handler->IsAnimating());

    player->controls->RecalculateLayout(QSize(320, 180));
    QVERIFY(!handler->IsClusterExpanded());
    QVERIFY(!handler->IsAnimating());
    for (int i = 0; i < 3; ++i) {
        const HighlightMarker* marker = player->At(i);
        const QPoint place = player->controls->GetPositionForTime(marker->GetTag().start);
        QCOMPARE(marker->GetPoint()->GetPosition(), place);
        QCOMPARE(marker->GetPin()->GetPositionY(), place.y());
        QVERIFY(AtRest(marker));
    }
    // The fanned pins keep their raised stacking.
    QCOMPARE(player->At(1)->GetPin()->GetGraphicsProxyWidget()->zValue(), qreal(1 + HighlightsHandler::KClusterZRaise));
}

void TestHighlightMarkers::selectionDrawsPinsAndKeepsDots()
{
    auto player = WithRecords({Record(1.0f), Record(1.1f), Record(3.0f)});
    QVERIFY(player);
    player->Place({200, 210, 500});
    HighlightsHandler* handler = player->handler.get();
    for (int i = 0; i < 3; ++i)
        QVERIFY(player->At(i)->GetPin()->GetDrawPin()); // all drawn before the first selection

    // While it opens, a selection leaves the cluster open; once open, it folds it.
    player->Click(player->At(0));
    handler->HighlightsSelectionChanged({player->At(2)->GetTag()});
    QVERIFY(handler->IsClusterExpanded());
    QTRY_VERIFY(!handler->IsAnimating());
    handler->HighlightsSelectionChanged({});
    QVERIFY(!handler->IsClusterExpanded());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!player->At(i)->GetPin()->GetDrawPin());
        QVERIFY(player->At(i)->GetPoint()->isVisible());
    }
    // An undrawn pin takes no press.
    QTRY_VERIFY(!handler->IsAnimating());
    player->Press(player->At(2));
    QCOMPARE(player->At(2)->GetColor(), Normal(player->At(2)));
}

// ---- Following the file --------------------------------------------------------------------

void TestHighlightMarkers::followsWritesOfItsOwnMovie()
{
    const QString path = Write("follow.mp4", {Camera(0, 0.5f), Camera(1, 1.5f, 3), Camera(2, 2.5f)});
    const QString other = Write("other.mp4", {Camera(0, 1.0f)});
    QVERIFY(!path.isEmpty() && !other.isEmpty());
    Player player(path, true);
    QVERIFY(player.handler);
    HighlightsHandler* handler = player.handler.get();
    QVERIFY(InitAndWait(handler, path));
    handler->OnRecalculateLayout();
    QCOMPARE(handler->GetMarkers().size(), 3);
    const KVTag first = player.At(0)->GetTag();
    const KVTag middle = player.At(1)->GetTag();
    const KVTag last = player.At(2)->GetTag();
    handler->HighlightsSelectionChanged({first});
    QSignalSpy reloaded(handler, &HighlightsHandler::HighlightsReloaded);
    VideoFilesManager* files = VideoFilesManager::Instance();
    const auto z = [&player](const KVTag& tag) {
        return player.At(player.IndexOf(tag))->GetPin()->GetGraphicsProxyWidget()->zValue();
    };

    // Another movie's write is ignored; this movie's arrives after it, queued.
    KVTag foreign;
    QVERIFY(files->CreateManualHighlight(other, 2.0f, foreign));
    KVTag manual;
    QVERIFY(files->CreateManualHighlight(path, 3.9f, manual));
    QCOMPARE(reloaded.count(), 0);
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(handler->GetMarkers().size(), 4);
    // Drawn whatever the selection, sorted in, stacked by its place, on its start.
    QCOMPARE(manual.start, 0.9f);
    QCOMPARE(player.IndexOf(manual), 1);
    HighlightMarker* added = player.At(1);
    QVERIFY(added->GetPin()->GetDrawPin());
    QCOMPARE(added->GetPin()->GetGraphicsProxyWidget()->zValue(), qreal(1));
    QCOMPARE(added->GetPoint()->GetPosition(), player.controls->GetPositionForTime(manual.start));
    QCOMPARE(added->GetPin()->GetPositionX(), added->GetPoint()->GetPosition().x());

    // A deletion takes its marker away and leaves the stacking as it was.
    reloaded.clear();
    QVERIFY(files->DeleteHighlight(path, middle));
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(player.IndexOf(middle), -1);
    QCOMPARE(handler->GetMarkers().size(), 3);
    QCOMPARE(z(manual), qreal(1));
    QCOMPARE(z(last), qreal(3));

    // A record changed under its id gets a new marker at its new start, in its new kind,
    // keeping the drawn state of its pin.
    HighlightMarker* before = player.At(player.IndexOf(first));
    KVTag changed = first;
    changed.start = 3.0f;
    changed.end = 3.8f;
    changed.type = 6;
    reloaded.clear();
    QVERIFY(files->UpdateHighlight(path, changed));
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    QCOMPARE(player.IndexOf(changed), 2);
    HighlightMarker* after = player.At(2);
    QVERIFY(after != before);
    QCOMPARE(after->GetTag().type, quint16(6));
    QCOMPARE(after->GetColor(), KVTag::GetHighlightColour(HighlightType(6), false));
    QCOMPARE(after->GetPoint()->GetPosition(), player.controls->GetPositionForTime(3.0f));
    QVERIFY(after->GetPin()->GetDrawPin());
    QVERIFY(!player.At(player.IndexOf(last))->GetPin()->GetDrawPin());
    QCOMPARE(z(last), qreal(1));
}

void TestHighlightMarkers::refreshWaitsForTheClusterToClose()
{
    const QString path = Write("waits.mp4", {Camera(0, 1.0f), Camera(1, 1.1f), Camera(2, 3.0f)});
    QVERIFY(!path.isEmpty());
    Player player(path, false);
    QVERIFY(player.handler);
    HighlightsHandler* handler = player.handler.get();
    QVERIFY(InitAndWait(handler, path));
    handler->OnRecalculateLayout();
    player.Place({200, 210, 500});
    QSignalSpy reloaded(handler, &HighlightsHandler::HighlightsReloaded);
    KVTag manual;
    QVERIFY(VideoFilesManager::Instance()->CreateManualHighlight(path, 2.0f, manual));

    QElapsedTimer clock;
    clock.start();
    player.Click(player.At(0));
    QVERIFY(handler->IsAnimating());
    handler->OnHighlightsChanged(path); // as the queued notice, while the cluster opens
    QCOMPARE(handler->GetMarkers().size(), 3);

    // Opened, then folded, then refreshed: two animations later, once.
    QVERIFY(reloaded.wait(VarneskTest::ScaledMs(5000)));
    QVERIFY2(clock.elapsed() >= 2 * HighlightsHandler::KAnimationMs - 50, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!handler->IsClusterExpanded() && !handler->IsAnimating());
    QCOMPARE(handler->GetMarkers().size(), 4);
    QVERIFY(player.IndexOf(manual) >= 0);
    QCOMPARE(reloaded.count(), 1);
}

void TestHighlightMarkers::fullTableWithOddTimesLaysOut()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QList<CameraHighlight> highlights;
    for (int slot = 0; slot < KV_MAX_HIHGLIGHTS_COUNT; ++slot) {
        CameraHighlight highlight = Camera(slot, float(slot % 7) * 0.5f, quint16(1 + slot % 10));
        if (slot % 3 == 0)
            highlight.time = nan;
        if (slot % 17 == 0)
            highlight.start = -inf; // in use: its end lies after it
        if (slot % 23 == 0) {
            highlight.start = 1e30f;
            highlight.end = 2e30f;
        }
        highlights.append(highlight);
    }
    const QString path = Write("full.mp4", highlights);
    QVERIFY(!path.isEmpty());
    Player player(path, true);
    QVERIFY(player.handler);
    HighlightsHandler* handler = player.handler.get();
    QVERIFY(InitAndWait(handler, path));
    // Records that no file can hold in use: a start that is not a number, +infinity.
    QVector<KVTag> odd = {Record(nan), Record(inf), Record(-1.0f)};
    handler->LoadHighlights(odd);
    handler->OnRecalculateLayout();
    QCOMPARE(handler->GetMarkers().size(), KV_MAX_HIHGLIGHTS_COUNT + 3);

    const auto before = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    const int left = player.controls->GetPositionForTime(0.0f).x();
    const int right = player.controls->GetPositionForTime(float(player.streamer->EndTime())).x();
    for (int i = 0; i < handler->GetMarkers().size(); ++i) {
        const KVTag& tag = player.At(i)->GetTag();
        const int x = player.At(i)->GetPoint()->GetPosition().x();
        QVERIFY2(x >= left && x <= right, qPrintable(QString("%1 at %2").arg(tag.start).arg(x)));
        if (tag.start > 1e6f)
            QCOMPARE(x, right);
        if (!(tag.start > 0.0f))
            QCOMPARE(x, left);
        if (i == 0)
            continue;
        const KVTag& previous = player.At(i - 1)->GetTag();
        QVERIFY(!before(tag.start, previous.start));
        if (!before(previous.start, tag.start))
            QVERIFY(!before(tag.time, previous.time));
    }
    QVERIFY(std::isnan(player.At(handler->GetMarkers().size() - 1)->GetTag().start));
}

QTEST_MAIN(TestHighlightMarkers)
#include "tst_highlightmarkers.moc"
