// The story strip over a real library of generated camera videos: layout, thumbnails from
// the videos' preview pictures, painting, selection by mouse, scrubbing the real story
// player and trimming a highlight through its camera file.
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "EventCount.h"
#include "GuiStallProbe.h"
#include "HighlightTestMedia.h"
#include "KVMoviHeader.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MediaFile.h"
#include "OstrelMorvelSettings.h"
#include "PlaybackDriver.h"
#include "PulseNullSink.h"
#include "ReadOnlyFolder.h"
#include "SlowFolder.h"
#include "StoryHighlight.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "StoryStrip.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "ThumbnailLoadingThread.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

Q_DECLARE_METATYPE(StoryStrip::EditHandle)

namespace {

const quint32 KJan2024 = 3786912000u;
const char KTrimVideo[] = "KV_0001.MP4";   // 20 s: 10-16 s
const char KLayoutVideo[] = "KV_0002.MP4"; // 20 s: 1 s, 3 s and 4 s highlights
const char KReorderVideo[] = "KV_0004.MP4"; // 20 s: A B C D of 3 s each, at 1, 5, 9 and 13 s

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                     : type == QEvent::MouseMove         ? QApplication::mouseButtons() | button
                                                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Largest channel difference of two images of one size; 255 when the sizes differ.
int MaxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// How many descriptors of this process name the file.
int OpenCount(const QString& path)
{
    int count = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == QFileInfo(path).canonicalFilePath())
            ++count;
    return count;
}

// Turns the event loop until condition holds or timeoutMs have passed; whether it holds. Unlike
// QTRY's waits it never sleeps between turns, so that a stall probe measures the window only.
bool TurnUntil(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return condition();
}

const StoryStrip::HighlightItem* HighlightAt(const StoryStrip& strip, int i)
{
    return static_cast<const StoryStrip::HighlightItem*>(strip.Items().at(i));
}

// A strip whose drag of highlights is run by the test: the runner sends the drag events and
// answers the drop action, as the toolkit's drag would.
class DragStrip : public StoryStrip
{
public:
    std::function<Qt::DropAction(QDrag*)> runner;
    int drags = 0;

protected:
    Qt::DropAction ExecDrag(QDrag* drag) override
    {
        ++drags;
        const Qt::DropAction action = runner ? runner(drag) : Qt::IgnoreAction;
        drag->deleteLater();
        return action;
    }
};

// Sends one drag event at x (on the item row) carrying data; whether the strip accepted it.
bool SendDrag(QWidget* strip, QEvent::Type type, int x, const QMimeData* data)
{
    const QPoint pos(x, 90);
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
        return event.isAccepted();
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
        return event.isAccepted();
    }
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent event;
        QApplication::sendEvent(strip, &event);
        return event.isAccepted();
    }
    QDropEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &event);
    return event.isAccepted() && event.dropAction() == Qt::MoveAction;
}

// The story's highlights as letters by their start (A 1 s, B 5 s, C 9 s, D 13 s).
QString Letters(const StoryManager& story)
{
    QString letters;
    for (const StoryHighlightInfo& info : story.GetHighlights())
        letters += QChar('A' + int(info.highlight.GetTag().start) / 4);
    return letters;
}

// The strip's items as letters, matched to the story's highlights by id.
QString Letters(const StoryStrip& strip, const StoryManager& story)
{
    QString letters;
    for (const StoryStrip::BaseVideoItem* base : strip.Items()) {
        if (base->GetType() != StoryStrip::BaseVideoItem::IT_Highlight) {
            letters += 'O';
            continue;
        }
        for (const StoryHighlightInfo& info : story.GetHighlights()) {
            QUuid id;
            info.highlight.GetTag().UniqueId(id);
            if (id == static_cast<const StoryStrip::HighlightItem*>(base)->highlightId)
                letters += QChar('A' + int(info.highlight.GetTag().start) / 4);
        }
    }
    return letters;
}

} // namespace

class TestStoryStrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layout_data();
    void layout();
    void outroItemOnlyWithTheOutro();
    void startTrimmedEarlierAndBack();
    void reduce_data();
    void reduce();
    void thumbnailsArriveFromThePreviews();
    void withdrawnRequestIsSkipped();
    void burstArrivesInBatches();
    void stopDropsWaitingRequests();
    void nullThumbnailIdIsRefused();
    void destroyedWithRequestsQueued();
    void painting();
    void wholeStripMatchesTheReference();
    void selection_data();
    void selection();
    void scrubSeeksThePlayerOnRelease();
    void trim_data();
    void trim();
    void unreadableHeaderTrimsToTheContainerLength();
    void failedWriteShowsTheStoredRecord();
    void staleItemsAreRebuilt();
    void indicatorFollowsARunningPlayer();
    void scrubAndTrimAroundPlayback_data();
    void scrubAndTrimAroundPlayback();
    void readOnlyCameraFileIsNotTrimmed();
    void trimOnASlowCardKeepsTheStripAnswering();
    void layoutWaitsForNoVideo_data();
    void layoutWaitsForNoVideo();
    void fortyVideosAreHandedBack();
    void dropZones();
    void reorder_data();
    void reorder();
    void storyChangeEndsTheDrag();
    void dragPausesAPlayingPlayer();

private:
    LibraryHighlight H(const QString& name, int i) const;
    // The highlight with its video's media read while the file was away: the library's
    // record of the video knows no length, so only the video's own header can tell it.
    LibraryHighlight WithoutKnownLength(const LibraryHighlight& highlight) const;
    std::unique_ptr<StoryManager> Story(const QList<LibraryHighlight>& highlights, bool outro = false);
    OstrelMorvelSettings* Settings() const { return OstrelMorvelSettings::Current(); }
    QList<LibraryHighlight> Abcd() const;
    // The real player over these highlights (no outro, no soundtrack), with a driver that
    // shows its pictures as the video view would.
    StoryStreamer* Player(const QList<LibraryHighlight>& highlights);
    // A shown strip over the story, with the player when one is given.
    void Show(StoryStrip& strip, StoryManager* story, StoryStreamer* player = nullptr);
    // A left press on item i (with modifiers), a move past the drag distance, the release.
    void PressAndMove(StoryStrip& strip, int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Click(StoryStrip& strip, int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
    DbManager* m_db = nullptr;
    LocalLibrary* m_library = nullptr;
    QString m_badHeader;
    QTemporaryDir m_temp{QDir::temp().filePath("storystrip-XXXXXX")}; // no spaces: the sound server's socket
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    std::unique_ptr<StoryStreamer> m_player;
    std::unique_ptr<PlaybackDriver> m_driver;
};

QList<LibraryHighlight> TestStoryStrip::Abcd() const
{
    return {H(KReorderVideo, 0), H(KReorderVideo, 1), H(KReorderVideo, 2), H(KReorderVideo, 3)};
}

StoryStreamer* TestStoryStrip::Player(const QList<LibraryHighlight>& highlights)
{
    m_driver.reset();
    QVector<StoryHighlight*> elements;
    for (const LibraryHighlight& hl : highlights)
        elements << new StoryHighlight(hl.GetFilepath(), hl.GetTag().start, hl.GetTag().end);
    m_player.reset(StoryStreamer::LoadStory(elements, QString(), QString()));
    m_driver = std::make_unique<PlaybackDriver>(m_player.get());
    // The player opens the files on its worker, then reads their sensor data.
    if (m_player->IsOpeningFiles() && !QSignalSpy(m_player.get(), &StoryStreamer::FilesOpened).wait(VarneskTest::ScaledMs(20000)))
        qWarning() << "the story's files did not open";
    if (!QTest::qWaitFor([this] { return !m_player->IsReadingSensorData(); }, VarneskTest::ScaledMs(20000)))
        qWarning() << "the story's sensor data was not read";
    return m_player.get();
}

void TestStoryStrip::Show(StoryStrip& strip, StoryManager* story, StoryStreamer* player)
{
    strip.SetStoryManager(story);
    if (player)
        strip.SetStoryStreamer(player);
    strip.resize(strip.sizeHint());
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
}

void TestStoryStrip::PressAndMove(StoryStrip& strip, int i, Qt::KeyboardModifiers modifiers)
{
    const QPoint at = strip.Items().at(i)->rect.center() + QPoint(0, 20);
    const QPoint away = at + QPoint(QApplication::startDragDistance() + 2, 0);
    QTest::mousePress(strip.windowHandle(), Qt::LeftButton, modifiers, at);
    QTest::mouseMove(strip.windowHandle(), away);
    QTest::mouseRelease(strip.windowHandle(), Qt::LeftButton, modifiers, away);
}

void TestStoryStrip::Click(StoryStrip& strip, int i, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(strip.windowHandle(), Qt::LeftButton, modifiers, strip.Items().at(i)->rect.center() + QPoint(0, 20));
}

LibraryHighlight TestStoryStrip::H(const QString& name, int i) const
{
    return m_media.HighlightByStart(m_library, name, i);
}

LibraryHighlight TestStoryStrip::WithoutKnownLength(const LibraryHighlight& highlight) const
{
    const QString path = highlight.GetFilepath(), away = path + ".away";
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    if (!QFile::rename(path, away))
        return LibraryHighlight();
    const MediaFile media(path, false);
    QFile::rename(away, path);
    return LibraryHighlight(media, highlight.GetTag(), QImage());
}

std::unique_ptr<StoryManager> TestStoryStrip::Story(const QList<LibraryHighlight>& highlights, bool outro)
{
    auto story = std::make_unique<StoryManager>(m_library, m_db, nullptr);
    story->AddHighlightsToStory(highlights);
    story->SetOutroOn(outro);
    // The outro's length is read on a worker: the strips of these tests start with it known.
    if (outro) {
        QSignalSpy loaded(story.get(), &StoryManager::OutroMovieInfoLoaded);
        if (!story->GetOutroMovieInfo().IsValid() && !loaded.wait(VarneskTest::ScaledMs(20000)))
            qWarning("the outro's information did not arrive");
    }
    return story;
}

void TestStoryStrip::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    qRegisterMetaType<QVector<int>>();
    // The players' sound goes into a null sink of our own.
    QVERIFY(m_temp.isValid());
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(m_temp.filePath("pulse"));
    QVERIFY(m_sink->Start(48000));
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    m_media.Write(KTrimVideo, KJan2024, {CameraHighlight::Make(0, 2, 10.0f, 16.0f)}, 20);
    m_media.Write(KLayoutVideo, KJan2024 + 600,
                  {CameraHighlight::Make(0, 2, 0.0f, 1.0f), CameraHighlight::Make(1, 4, 2.0f, 5.0f),
                   CameraHighlight::Make(2, 2, 6.0f, 10.0f)},
                  20);
    m_badHeader = m_media.Write("KV_0003.MP4", KJan2024 + 1200, {CameraHighlight::Make(0, 2, 2.0f, 5.0f)}, 10);
    m_media.Write(KReorderVideo, KJan2024 + 1800,
                  {CameraHighlight::Make(0, 2, 1.0f, 4.0f), CameraHighlight::Make(1, 4, 5.0f, 8.0f),
                   CameraHighlight::Make(2, 2, 9.0f, 12.0f), CameraHighlight::Make(3, 4, 13.0f, 16.0f)},
                  20);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));

    QVERIFY(m_media.OpenLibrary(Settings()->AppDataPath(), this, m_db, m_library));
    QCOMPARE(m_media.Highlights(m_library, KTrimVideo).size(), 1);
    QCOMPARE(m_media.Highlights(m_library, KLayoutVideo).size(), 3);
    QCOMPARE(m_media.Highlights(m_library, KReorderVideo).size(), 4);
    // Once the library holds its highlight, a video whose movie header the camera-file layer refuses while the container stays
    // readable: its mvhd box grown to 120 bytes (zero padding, the moov box grown with it;
    // the samples lie before the moov box, so no offset moves).
    VideoFilesManager::Instance()->ReleaseMovieFile(m_badHeader);
    {
        QFile file(m_badHeader);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const int moov = bytes.indexOf("moov") - 4;
        const int mvhd = bytes.indexOf("mvhd") - 4;
        QVERIFY(moov > 0 && mvhd > moov && bytes.indexOf("mdat") < moov);
        auto word = [&bytes](int at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
        auto setWord = [&bytes](int at, quint32 value) {
            qToBigEndian(value, reinterpret_cast<uchar*>(bytes.data() + at));
        };
        QCOMPARE(word(mvhd), 108u);
        bytes.insert(mvhd + 108, QByteArray(12, '\0'));
        setWord(mvhd, 120);
        setWord(moov, word(moov) + 12);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    KVMoviHeader header;
    QVERIFY(!VideoFilesManager::Instance()->GetMovieHeader(m_badHeader, header));
    QVERIFY(VideoFilesManager::Instance()->GetMovieHeader(m_media.Path(KTrimVideo), header));
    QCOMPARE(header.GetDuration(), 20000u);
}

void TestStoryStrip::cleanupTestCase()
{
    m_driver.reset();
    m_player.reset();
    delete m_library;
    m_library = nullptr;
    m_log.reset();
}

void TestStoryStrip::layout_data()
{
    QTest::addColumn<int>("highlight");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<double>>("requestSeconds");
    QTest::newRow("1.0 s") << 0 << 12 << QList<double>{0.0};
    QTest::newRow("3.0 s") << 1 << 60 << QList<double>{2.0};
    QTest::newRow("4.0 s") << 2 << 84 << QList<double>{6.0, 9.0};
}

void TestStoryStrip::layout()
{
    QFETCH(int, highlight);
    QFETCH(int, width);
    QFETCH(QList<double>, requestSeconds);
    const LibraryHighlight hl = H(KLayoutVideo, highlight);
    auto story = Story({hl});
    StoryStrip strip;
    QSignalSpy delivered(&strip.ThumbnailThread(), &ThumbnailLoadingThread::LoadFinished);
    strip.SetStoryManager(story.get());
    QCOMPARE(strip.Items().size(), 1);
    const StoryStrip::HighlightItem* item = HighlightAt(strip, 0);
    QCOMPARE(item->GetType(), StoryStrip::BaseVideoItem::IT_Highlight);
    QCOMPARE(item->rect, QRect(40, 54, width, 72));
    QCOMPARE(StoryStrip::GetItemWidthForDuration(hl.GetTag().end - hl.GetTag().start), width);
    QCOMPARE(item->images.size(), requestSeconds.size());
    QCOMPARE(item->videoDuration, 20.0f);
    QUuid id;
    hl.GetTag().UniqueId(id);
    QCOMPARE(item->highlightId, id);
    QCOMPARE(strip.AddHighlightsButtonRect(), QRect(40 + width + 12, 54, 72, 72));
    QCOMPARE(strip.sizeHint(), QSize(40 + width + 12 + 96, 182));
    // Every slot is asked for and filled with the preview at its time.
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), requestSeconds.size(), VarneskTest::ScaledMs(10000));
    for (int k = 0; k < requestSeconds.size(); ++k) {
        // The spy counts in the reader's thread; the strip takes each image on its next turn.
        QTRY_VERIFY_WITH_TIMEOUT(!item->images[k].image.isNull(), VarneskTest::ScaledMs(5000));
        const QImage expected = ThumbnailLoadingThread::Reduce(
            VideoFilesManager::Instance()->GetVideoThumbnail(m_media.Path(KLayoutVideo),
                                                            double(float(requestSeconds[k]) / 20.0f), 72),
            72,
            72);
        QCOMPARE(MaxDifference(item->images[k].image, expected), 0);
    }
}

void TestStoryStrip::outroItemOnlyWithTheOutro()
{
    // A new model has not read the outro yet: the strip ends with the last item until the
    // outro's length arrives from the worker, then gains the outro behind it.
    StoryManager story0(m_library, m_db, nullptr);
    story0.AddHighlightsToStory({H(KLayoutVideo, 1)});
    QVERIFY(story0.IsOutroOn());
    QSignalSpy loaded(&story0, &StoryManager::OutroMovieInfoLoaded);
    StoryStrip strip0;
    strip0.SetStoryManager(&story0);
    QCOMPARE(strip0.Items().size(), 1);
    QCOMPARE(strip0.AddHighlightsButtonRect(), QRect(112, 54, 72, 72));
    QVERIFY(loaded.wait(VarneskTest::ScaledMs(20000)));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(strip0.Items().size(), 2);
    QCOMPARE(strip0.Items().at(1)->GetType(), StoryStrip::BaseVideoItem::IT_Outro);

    auto story = Story({H(KLayoutVideo, 1)}, true);
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    const MovieInfo outro = story->GetOutroMovieInfo();
    QVERIFY(outro.IsValid());
    QCOMPARE(strip.Items().size(), 2);
    const StoryStrip::BaseVideoItem* item = strip.Items().at(1);
    QCOMPARE(item->GetType(), StoryStrip::BaseVideoItem::IT_Outro);
    QVERIFY(!item->IsMovable());
    const int wo = StoryStrip::GetItemWidthForDuration(outro.DurationSeconds());
    QCOMPARE(item->rect, QRect(112, 54, wo, 72));
    QCOMPARE(static_cast<const StoryStrip::OutroItem*>(item)->image.height(), 72);
    QCOMPARE(strip.AddHighlightsButtonRect().left(), 112 + wo + 12);
    QCOMPARE(strip0.Items().at(1)->rect, item->rect);
    QCOMPARE(strip0.AddHighlightsButtonRect(), strip.AddHighlightsButtonRect());
    QCOMPARE(strip0.sizeHint(), strip.sizeHint());

    story->SetOutroOn(false);
    strip.UpdateAllItems();
    QCOMPARE(strip.Items().size(), 1);
    QCOMPARE(strip.AddHighlightsButtonRect(), QRect(112, 54, 72, 72));
    QCOMPARE(strip.sizeHint(), QSize(208, 182));
}

void TestStoryStrip::startTrimmedEarlierAndBack()
{
    // The 10-16 s highlight: its start handle 12 px left, then back.
    auto story = Story({H(KTrimVideo, 0)});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    scrollBar.setRange(0, 1000);
    scrollBar.setValue(100);
    strip.SetHorizontalScrollBar(&scrollBar);
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.SelectItem(0, false);
    const StoryStrip::HighlightItem* item = HighlightAt(strip, 0);
    QCOMPARE(item->images.size(), 2);
    const QPoint handle(item->rect.left() + 1, item->rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, handle, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, handle - QPoint(12, 0), Qt::LeftButton);
    QCOMPARE(item->images.size(), 3);
    QCOMPARE(item->prependedThumbnailCount, 1);
    QCOMPARE(item->thumbnailOffset, 60);
    QCOMPARE(item->rect, QRect(40, 54, 144, 72));
    QCOMPARE(scrollBar.value(), 112);
    SendMouse(&strip, QEvent::MouseMove, handle, Qt::LeftButton);
    // Back at the press: the step before stays.
    QCOMPARE(item->thumbnailOffset, 60);
    // 1 px right of the press: 13 px narrower than the step before, the slot stays.
    SendMouse(&strip, QEvent::MouseMove, handle + QPoint(1, 0), Qt::LeftButton);
    QCOMPARE(item->images.size(), 3);
    QCOMPARE(item->thumbnailOffset, 73);
    QCOMPARE(item->rect, QRect(40, 54, 131, 72));
    QCOMPARE(scrollBar.value(), 99);
    // Back to 12 px left: the prepended slot covers it, nothing more is asked for.
    SendMouse(&strip, QEvent::MouseMove, handle - QPoint(12, 0), Qt::LeftButton);
    QCOMPARE(item->images.size(), 3);
    QCOMPARE(item->thumbnailOffset, 60);
    QCOMPARE(scrollBar.value(), 112);
    const KVTag original = H(KTrimVideo, 0).GetTag();
    QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
    SendMouse(&strip, QEvent::MouseButtonRelease, handle - QPoint(12, 0), Qt::LeftButton);
    QVERIFY(changed.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().start, 9.5f);
    // A full reload of the item after the stored change.
    QCOMPARE(item->thumbnailOffset, 0);
    QCOMPARE(item->prependedThumbnailCount, 0);
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(m_media.Path(KTrimVideo), original));
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().start, 10.0f, VarneskTest::ScaledMs(10000));
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KTrimVideo));
}

void TestStoryStrip::reduce_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("result");
    QTest::addColumn<int>("cropLeft");
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QSize(72, 72) << 28;
    QTest::newRow("128 x 72") << QSize(128, 72) << QSize(72, 72) << 28;
    QTest::newRow("720 x 1280 portrait") << QSize(720, 1280) << QSize(40, 72) << 0;
}

void TestStoryStrip::reduce()
{
    QFETCH(QSize, source);
    QFETCH(QSize, result);
    QFETCH(int, cropLeft);
    // A horizontal ramp, so that the crop's position shows.
    QImage image(source, QImage::Format_RGB32);
    for (int x = 0; x < source.width(); ++x)
        for (int y = 0; y < source.height(); ++y)
            image.setPixel(x, y, qRgb(x * 255 / source.width(), y * 255 / source.height(), 90));
    const QImage reduced = ThumbnailLoadingThread::Reduce(image, 72, 72);
    QCOMPARE(reduced.size(), result);
    const QImage scaled = image.scaledToHeight(72, Qt::SmoothTransformation);
    // The same picture within the rounding of the two scalings.
    QVERIFY(MaxDifference(reduced, scaled.copy(cropLeft, 0, result.width(), 72)) <= 8);
    QVERIFY(ThumbnailLoadingThread::Reduce(QImage(), 72, 72).isNull());
}

void TestStoryStrip::thumbnailsArriveFromThePreviews()
{
    // The fixture's 128 x 72 previews, cropped to their middle 72 columns.
    for (const QString& path : m_media.Paths())
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    auto story = Story({H(KLayoutVideo, 2), H(KTrimVideo, 0)});
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    auto filled = [&strip]() {
        for (const StoryStrip::BaseVideoItem* base : strip.Items())
            for (const StoryStrip::HighlightItemImage& slot : static_cast<const StoryStrip::HighlightItem*>(base)->images)
                if (slot.image.isNull())
                    return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(filled(), VarneskTest::ScaledMs(10000));
    QList<QImage> previews;
    for (const char* name : {KLayoutVideo, KTrimVideo})
        for (const QByteArray& jpeg : m_media.Layout(name).previewJpegs)
            previews << ThumbnailLoadingThread::Reduce(QImage::fromData(jpeg, "JPEG"), 72, 72);
    QVERIFY(!previews.isEmpty());
    QCOMPARE(QImage::fromData(m_media.Layout(KTrimVideo).previewJpegs.first(), "JPEG").size(), QSize(128, 72));
    for (const StoryStrip::BaseVideoItem* base : strip.Items())
        for (const StoryStrip::HighlightItemImage& slot : static_cast<const StoryStrip::HighlightItem*>(base)->images) {
            QCOMPARE(slot.image.size(), QSize(72, 72));
            int best = 255;
            for (const QImage& preview : previews)
                best = std::min(best, MaxDifference(slot.image, preview));
            QVERIFY2(best <= 8, qPrintable(QString::number(best)));
        }
    // The loader handed the videos back: none of them is held open any more.
    auto openVideos = [this]() {
        int count = 0;
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
            const QString target = fd.symLinkTarget();
            for (const QString& path : m_media.Paths())
                if (target == QFileInfo(path).canonicalFilePath())
                    ++count;
        }
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(openVideos(), 0, VarneskTest::ScaledMs(5000));
}

void TestStoryStrip::withdrawnRequestIsSkipped()
{
    ThumbnailLoadingThread thread(72, 72);
    QSignalSpy delivered(&thread, &ThumbnailLoadingThread::LoadFinished);
    const QString path = m_media.Path(KLayoutVideo);
    const QUuid highlight = QUuid::createUuid();
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    thread.LoadThumbnailAsync(path, 0.1, highlight, a);
    thread.LoadThumbnailAsync(path, 0.2, highlight, b);
    thread.LoadThumbnailAsync(path, 0.3, highlight, c);
    thread.CancelLoadThumbnails({b});
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, VarneskTest::ScaledMs(10000));
    QCOMPARE(delivered.at(0).at(1).value<QUuid>(), a);
    QCOMPARE(delivered.at(1).at(1).value<QUuid>(), c);
    QCOMPARE(delivered.at(0).at(0).value<QUuid>(), highlight);
    QCOMPARE(delivered.at(1).at(2).value<QImage>().size(), QSize(72, 72));
    // A file that cannot be read still answers, with an empty image.
    const QUuid d = QUuid::createUuid();
    thread.LoadThumbnailAsync(QDir::temp().filePath("no-such-video.MP4"), 0.5, highlight, d);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 3, VarneskTest::ScaledMs(10000));
    QVERIFY(delivered.at(2).at(2).value<QImage>().isNull());
}

void TestStoryStrip::burstArrivesInBatches()
{
    // 100 requests queued before the reader starts: with no time bound, the GUI thread is
    // woken for the first result, then for full batches of 32 and for the rest once nothing
    // more waits, so at most 5 times (fewer when a batch is complete before the one before
    // it is taken); every result arrives once, in the order asked.
    ThumbnailLoadingThread thread(72, 72);
    thread.SetBatchBounds(32, 3600 * 1000);
    VarneskTest::EventCount deliveries(&thread, QEvent::MetaCall);
    QSignalSpy delivered(&thread, &ThumbnailLoadingThread::LoadFinished);
    const QUuid highlight = QUuid::createUuid();
    QList<QUuid> asked;
    for (int i = 0; i < 100; ++i) {
        asked << QUuid::createUuid();
        thread.LoadThumbnailAsync(m_media.Path(i % 2 ? KLayoutVideo : KTrimVideo), (i % 10) / 10.0, highlight,
                                  asked.last());
    }
    // The GUI thread waits in its event loop, woken by every delivery as in the program.
    QEventLoop loop;
    connect(&thread, &ThumbnailLoadingThread::LoadFinished, &loop, [&]() {
        if (delivered.size() == 100)
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    QCOMPARE(delivered.size(), 100);
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(delivered.at(i).at(1).value<QUuid>(), asked.at(i));
        QCOMPARE(delivered.at(i).at(2).value<QImage>().size(), QSize(72, 72));
    }
    QVERIFY2(deliveries.count <= 5, qPrintable(QString::number(deliveries.count)));
}

void TestStoryStrip::stopDropsWaitingRequests()
{
    // A stop does not read what still waits: at most the one read under way delivers.
    ThumbnailLoadingThread thread(72, 72);
    QSignalSpy delivered(&thread, &ThumbnailLoadingThread::LoadFinished);
    const QUuid highlight = QUuid::createUuid();
    for (int i = 0; i < 40; ++i)
        thread.LoadThumbnailAsync(m_media.Path(KLayoutVideo), (i % 10) / 10.0, highlight, QUuid::createUuid());
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(thread.isRunning(), VarneskTest::ScaledMs(5000));
    thread.Stop();
    QVERIFY(thread.isFinished());
    QVERIFY2(delivered.size() <= 1, qPrintable(QString::number(delivered.size())));
}

void TestStoryStrip::nullThumbnailIdIsRefused()
{
    ThumbnailLoadingThread thread(72, 72);
    QSignalSpy delivered(&thread, &ThumbnailLoadingThread::LoadFinished);
    thread.start();
    m_log->Clear();
    thread.LoadThumbnailAsync(m_media.Path(KLayoutVideo), 0.1, QUuid::createUuid(), QUuid());
    QVERIFY(m_log->Contains("Assertion '!thumbUuid.isNull()' failed"));
    // The reader still runs.
    thread.LoadThumbnailAsync(m_media.Path(KLayoutVideo), 0.1, QUuid::createUuid(), QUuid::createUuid());
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, VarneskTest::ScaledMs(10000));
    QVERIFY(thread.isRunning());
}

void TestStoryStrip::destroyedWithRequestsQueued()
{
    auto story = Story({H(KLayoutVideo, 2), H(KTrimVideo, 0), H(KLayoutVideo, 1)});
    auto* strip = new StoryStrip;
    int arrived = 0;
    connect(&strip->ThumbnailThread(), &ThumbnailLoadingThread::LoadFinished, this, [&arrived]() { ++arrived; },
            Qt::QueuedConnection);
    strip->SetStoryManager(story.get());
    delete strip; // returns once the read under way ends; the waiting requests are dropped
    QCoreApplication::processEvents();
    QTest::qWait(50);
    // What the reader still delivered was dropped with the strip; nothing crashed on the way.
    QVERIFY(arrived <= 5);
}

void TestStoryStrip::painting()
{
    // One 3 s highlight (type 4) and the 4 s one (type 2), the first selected.
    auto story = Story({H(KLayoutVideo, 1), H(KLayoutVideo, 2)});
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    strip.SelectItem(0, false);
    strip.SetPlayIndicatorPosition(100, StoryStrip::PPCR_UserInput);
    QImage image(strip.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background

    const QRect first = strip.Items().at(0)->rect;   // (40, 54, 60, 72)
    const QRect second = strip.Items().at(1)->rect;  // (112, 54, 84, 72)
    const QColor selectedColour = KVTag::GetHighlightColour(HighlightType(4), true);
    const QColor plainColour = KVTag::GetHighlightColour(HighlightType(2), false);
    QCOMPARE(QColor(image.pixel(first.left() + 30, first.top() + 1)), selectedColour);
    QCOMPARE(QColor(image.pixel(second.left() + 40, second.bottom() - 1)), plainColour);
    // The handle discs of the selected item with their white dots; none on the other.
    auto whitish = [&image](int x, int y) { return qGray(image.pixel(x, y)) >= 0xE8; };
    QVERIFY(whitish(first.left() + 1, first.top() + 36));
    QVERIFY(whitish(first.right(), first.top() + 36));
    QCOMPARE(QColor(image.pixel(first.left() - 3, first.top() + 36)), selectedColour);
    QVERIFY(QColor(image.pixel(second.left() - 3, second.top() + 36)) != plainColour);
    // The selection fill reaches 12 px above the item.
    QCOMPARE(QColor(image.pixel(first.left() + 30, 44)), QColor(0x55, 0x55, 0x55));
    // The plus of the add-highlights button, the indicator's line and knob.
    const QRect button = strip.AddHighlightsButtonRect();
    QCOMPARE(QColor(image.pixel(button.center())), QColor(0xCC, 0xCC, 0xCC));
    QCOMPARE(QColor(image.pixel(100, 12)), QColor(0xCC, 0xCC, 0xCC));
    QVERIFY(QColor(image.pixel(100, 90)) != QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(100, 2)), QColor(Qt::black));
    // The soundtrack row's grey lines (half a pixel each side of 126 and 166).
    for (int y : {126, 166}) {
        const QColor line(image.pixel(150, y));
        QVERIFY(line != QColor(Qt::black) && line.red() == line.green() && line.green() == line.blue());
    }

    // The ruler drawn for the exposed rectangle (0, 0, 300, 182): labels at 40, 160 and
    // 280, ticks at the other whole seconds up to x 328.
    QImage ruler(400, 182, QImage::Format_RGB32);
    ruler.fill(Qt::black);
    {
        QPainter painter(&ruler);
        strip.DrawTimeline(painter, QRect(0, 0, 300, 182));
    }
    auto column = [&ruler](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (QColor(ruler.pixel(x, y)) != QColor(Qt::black))
                return true;
        return false;
    };
    for (int s = 0; s <= 13; ++s) {
        const int x = 40 + 24 * s;
        if (s % 5 == 0) {
            bool label = false;
            for (int dx = -12; dx <= 12; ++dx)
                label = label || column(x + dx, 10, 33);
            QVERIFY2(label && !column(x, 34, 40), qPrintable(QString::number(s)));
        } else {
            QCOMPARE(column(x, 26, 30), s <= 12);
            QVERIFY(!column(x, 0, 24));
        }
    }

    // A narrow repaint band draws the soundtrack row at its own left edge.
    QImage band(strip.size(), QImage::Format_RGB32);
    band.fill(Qt::black);
    {
        QPainter painter(&band);
        strip.DrawAddSoundtrackBtn(QRect(150, 0, 30, 182), painter);
    }
    bool iconAtBand = false;
    for (int x = 150; x < 190 && !iconAtBand; ++x)
        for (int y = 130; y < 162 && !iconAtBand; ++y)
            iconAtBand = QColor(band.pixel(x, y)) != QColor(Qt::black);
    QVERIFY(iconAtBand);
    QCOMPARE(QColor(band.pixel(100, 140)), QColor(Qt::black));
}

void TestStoryStrip::wholeStripMatchesTheReference()
{
    // Two highlights (the second selected), the outro, a soundtrack and the indicator at 5 s.
    auto story = Story({H(KLayoutVideo, 1), H(KLayoutVideo, 2)}, true);
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    strip.SelectItem(1, false);
    strip.OnStoryMusicSelected("/music/Morning Ride.mp3");
    QCOMPARE(strip.SoundtrackText(), QString("Morning Ride.mp3"));
    strip.SetPlayIndicatorPosition(40 + 5 * 24, StoryStrip::PPCR_UserInput);
    QTRY_VERIFY_WITH_TIMEOUT(!HighlightAt(strip, 1)->images.last().image.isNull()
                                 && !HighlightAt(strip, 0)->images.first().image.isNull(),
                             VarneskTest::ScaledMs(10000));
    QImage image(strip.size(), QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x33, 0x33));
    strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const QString path = qEnvironmentVariable("VARNESK_SOURCE_DIR") + "/tests/story/references/storystrip.png";
    if (qEnvironmentVariableIsSet("VARNESK_WRITE_STORY_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(image.save(path));
        QSKIP("reference written");
    }
    const QImage expected(path);
    QVERIFY2(!expected.isNull(), qPrintable("no reference " + path));
    const int difference = MaxDifference(image, expected);
    if (difference > 24) {
        const QString actual = QDir::temp().filePath("storystrip-actual.png");
        image.save(actual);
        QFAIL(qPrintable(QString("differs from %1 by %2 (render in %3)").arg(path).arg(difference).arg(actual)));
    }
}

void TestStoryStrip::selection_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("clickBefore"); // a plain click that sets the pivot first; -1: none
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("item");
    QTest::addColumn<QList<int>>("afterPress");
    QTest::addColumn<QList<int>>("afterRelease");
    const int ctrl = int(Qt::ControlModifier), shift = int(Qt::ShiftModifier);
    const int left = int(Qt::LeftButton), right = int(Qt::RightButton);
    QTest::newRow("plain on one of three") << QList<int>{0, 1, 2} << -1 << 0 << left << 1 << QList<int>{0, 1, 2}
                                           << QList<int>{1};
    QTest::newRow("ctrl adds at once") << QList<int>{0} << -1 << ctrl << left << 2 << QList<int>{0, 2}
                                       << QList<int>{0, 2};
    QTest::newRow("ctrl removes at release") << QList<int>{0, 2} << -1 << ctrl << left << 2 << QList<int>{0, 2}
                                             << QList<int>{0};
    QTest::newRow("shift with pivot") << QList<int>{2} << 2 << shift << left << 0 << QList<int>{2, 1, 0}
                                      << QList<int>{2, 1, 0};
    QTest::newRow("shift without pivot") << QList<int>{} << -1 << shift << left << 1 << QList<int>{}
                                         << QList<int>{1};
    QTest::newRow("ctrl+shift is plain") << QList<int>{0, 2} << -1 << (ctrl | shift) << left << 2 << QList<int>{0, 2}
                                         << QList<int>{2};
    QTest::newRow("right press") << QList<int>{0} << -1 << 0 << right << 2 << QList<int>{0} << QList<int>{0};
    QTest::newRow("empty row without a player") << QList<int>{0} << -1 << 0 << left << -1 << QList<int>{0}
                                                << QList<int>{0};
}

void TestStoryStrip::selection()
{
    QFETCH(QList<int>, before);
    QFETCH(int, clickBefore);
    QFETCH(int, modifiers);
    QFETCH(int, button);
    QFETCH(int, item);
    QFETCH(QList<int>, afterPress);
    QFETCH(QList<int>, afterRelease);
    auto story = Story({H(KLayoutVideo, 0), H(KLayoutVideo, 1), H(KLayoutVideo, 2)});
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    auto centre = [&strip](int i) {
        return i < 0 ? QPoint(strip.AddHighlightsButtonRect().left() - 4, 100)
                     : strip.Items().at(i)->rect.center() + QPoint(0, 20);
    };
    if (clickBefore >= 0) { // a plain click: the selection and the pivot
        SendMouse(&strip, QEvent::MouseButtonPress, centre(clickBefore), Qt::LeftButton);
        SendMouse(&strip, QEvent::MouseButtonRelease, centre(clickBefore), Qt::LeftButton);
        QCOMPARE(strip.GetSelectedItemIndices(), QList<int>{clickBefore});
    }
    if (clickBefore < 0 && !before.isEmpty()) {
        strip.OnSelectAllPlayableElements();
        for (int i = 0; i < 3; ++i)
            if (!before.contains(i))
                SendMouse(&strip, QEvent::MouseButtonPress, centre(i), Qt::LeftButton, Qt::ControlModifier),
                    SendMouse(&strip, QEvent::MouseButtonRelease, centre(i), Qt::LeftButton);
        QCOMPARE(strip.GetSelectedItemIndices(), before);
    }
    QSignalSpy seeks(&strip, &StoryStrip::SeekToPlayableItem);
    const Qt::MouseButton b = Qt::MouseButton(button);
    SendMouse(&strip, QEvent::MouseButtonPress, centre(item), b, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(strip.GetSelectedItemIndices(), afterPress);
    SendMouse(&strip, QEvent::MouseButtonRelease, centre(item), b, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(strip.GetSelectedItemIndices(), afterRelease);
    // A change made by the press or the release seeks the player to the pressed item.
    QCOMPARE(seeks.isEmpty(), afterRelease == (clickBefore >= 0 ? QList<int>{clickBefore} : before));
    if (!seeks.isEmpty())
        QCOMPARE(seeks.first().at(0).toInt(), afterRelease.contains(item) ? item : afterRelease.first());
}

void TestStoryStrip::scrubSeeksThePlayerOnRelease()
{
    auto story = Story({H(KLayoutVideo, 1), H(KLayoutVideo, 2)});
    const QString path = m_media.Path(KLayoutVideo);
    std::unique_ptr<StoryStreamer> player(
        StoryStreamer::LoadStory({new StoryHighlight(path, 2.0, 5.0), new StoryHighlight(path, 6.0, 10.0)},
                                 QString(), QString()));
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    strip.SetStoryStreamer(player.get());
    strip.resize(strip.sizeHint());
    QSignalSpy started(&strip, &StoryStrip::ScrubbingStarted);
    QSignalSpy finished(&strip, &StoryStrip::ScrubbingFinished);
    QSignalSpy moved(&strip, &StoryStrip::PlayIndicatorPositionChanged);

    SendMouse(&strip, QEvent::MouseButtonPress, QPoint(100, 20), Qt::LeftButton);
    QCOMPARE(started.size(), 1);
    QCOMPARE(strip.PlayIndicatorPos(), 100);
    SendMouse(&strip, QEvent::MouseButtonPress, QPoint(100, 20), Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, QPoint(16, 20), Qt::LeftButton);
    QCOMPARE(strip.PlayIndicatorPos(), 40);
    SendMouse(&strip, QEvent::MouseMove, QPoint(5000, 20), Qt::LeftButton);
    QCOMPARE(strip.PlayIndicatorPos(), qRound(player->EndTime() * 24.0) + 40);
    QCOMPARE(moved.last().at(1).value<StoryStrip::PlayPosChangeReason>(), StoryStrip::PPCR_UserInput);
    QCOMPARE(finished.size(), 0);
    SendMouse(&strip, QEvent::MouseButtonRelease, QPoint(5000, 20), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QVERIFY(player->Paused() || !player->IsRunning());

    // The soundtrack reaches the player; its seeks are relayed.
    QSignalSpy musicSeek(&strip, &StoryStrip::MusicSeekDone);
    emit player->MusicSeekDone();
    QCOMPARE(musicSeek.size(), 1);
    const QString music = QDir(m_media.Folder()).filePath("ride.mp3");
    strip.OnStoryMusicSelected(music);
    QCOMPARE(player->BackgroundMusic(), music);
    QCOMPARE(strip.SoundtrackText(), QString("ride.mp3"));
    strip.OnStoryMusicSelected(QString());
    QVERIFY(player->BackgroundMusic().isEmpty());
    QVERIFY(musicSeek.size() >= 2); // removing the soundtrack ends its synchronisation at once
    QCOMPARE(strip.SoundtrackText(), StoryStrip::ADD_SOUND_TRACK_TEXT);

    // The press at x 16 seeks to the start.
    SendMouse(&strip, QEvent::MouseButtonPress, QPoint(16, 20), Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseButtonRelease, QPoint(16, 20), Qt::LeftButton);
    QCOMPARE(finished.size(), 2);

    // A player gone during the scrub: the release skips the seek and still ends the scrub.
    SendMouse(&strip, QEvent::MouseButtonPress, QPoint(60, 20), Qt::LeftButton);
    player.reset();
    SendMouse(&strip, QEvent::MouseButtonRelease, QPoint(60, 20), Qt::LeftButton);
    QCOMPARE(finished.size(), 3);
    strip.OnTimerTick(); // no player: nothing moves
    QCOMPARE(strip.PlayIndicatorPos(), 60);
}

void TestStoryStrip::trim_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("dx");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::newRow("end +48") << int(StoryStrip::EH_Right) << 48 << 10.0f << 18.0f;
    QTest::newRow("end +240") << int(StoryStrip::EH_Right) << 240 << 10.0f << 20.0f;
    QTest::newRow("end -240") << int(StoryStrip::EH_Right) << -240 << 10.0f << 11.0f;
    QTest::newRow("start -480") << int(StoryStrip::EH_Left) << -480 << 0.0f << 16.0f;
    QTest::newRow("start +240") << int(StoryStrip::EH_Left) << 240 << 15.0f << 16.0f;
}

void TestStoryStrip::trim()
{
    QFETCH(int, handle);
    QFETCH(int, dx);
    QFETCH(float, start);
    QFETCH(float, end);
    const LibraryHighlight original = H(KTrimVideo, 0);
    QCOMPARE(original.GetTag().start, 10.0f);
    QCOMPARE(original.GetTag().end, 16.0f);
    auto story = Story({original});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    scrollBar.setRange(0, 5000);
    strip.SetHorizontalScrollBar(&scrollBar);
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.SelectItem(0, false);
    QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
    QSignalSpy seeks(&strip, &StoryStrip::SeekToPlayableItem);

    const QRect rect = strip.Items().at(0)->rect;
    const QPoint at = handle == StoryStrip::EH_Left ? QPoint(rect.left() + 1, rect.top() + 36)
                                                    : QPoint(rect.right(), rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    QCOMPARE(seeks.size(), 1);
    QCOMPARE(strip.GetSelectedItemIndices(), QList<int>{0});
    // Step by step: the file stays as it was until the release.
    for (int step = 1; step <= 4; ++step)
        SendMouse(&strip, QEvent::MouseMove, at + QPoint(dx * step / 4, 0), Qt::LeftButton);
    const int drawn = StoryStrip::GetItemWidthForDuration(end - start);
    QCOMPARE(strip.Items().at(0)->rect.width(), drawn);
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KTrimVideo));
    QCOMPARE(m_media.DamageOutsideTable(KTrimVideo), QString());
    {
        QFile file(m_media.Path(KTrimVideo));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_media.Written(KTrimVideo));
    }
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::LeftButton);
    QCOMPARE(changed.size(), 0);
    QVERIFY(changed.wait(VarneskTest::ScaledMs(10000)));
    const KVTag written = story->GetHighlightAt(0).highlight.GetTag();
    QCOMPARE(written.start, start);
    QCOMPARE(written.end, end);
    // Only start and end changed: the other bytes of the record and of the file are as written.
    KVTag expected = original.GetTag();
    expected.start = start;
    expected.end = end;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&written), sizeof(KVTag)),
             QByteArray(reinterpret_cast<const char*>(&expected), sizeof(KVTag)));
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KTrimVideo));
    QCOMPARE(m_media.DamageOutsideTable(KTrimVideo), QString());
    // The item is laid out from the new record.
    QCOMPARE(strip.Items().at(0)->rect, QRect(40, 54, drawn, 72));
    QCOMPARE(HighlightAt(strip, 0)->thumbnailOffset, 0);

    // Put the record back for the next row.
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(m_media.Path(KTrimVideo), original.GetTag()));
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().end, 16.0f, VarneskTest::ScaledMs(10000));
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().start, 10.0f, VarneskTest::ScaledMs(10000));
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KTrimVideo));
}

void TestStoryStrip::unreadableHeaderTrimsToTheContainerLength()
{
    // The 2-5 s highlight of a 10 s video whose movie header cannot be read: the end handle
    // stops at the length the container reports instead of collapsing the highlight.
    // The media is read again after the damage, so that the library's length does not stand in.
    const LibraryHighlight hl(MediaFile(m_badHeader, false), H("KV_0003.MP4", 0).GetTag(), QImage());
    QVERIFY(hl.IsValid());
    QCOMPARE(hl.GetMediaFile().GetDuration(), 0.0f);
    auto story = Story({hl});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    strip.SetHorizontalScrollBar(&scrollBar);
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    QCOMPARE(HighlightAt(strip, 0)->videoDuration, 0.0f);
    QVERIFY(HighlightAt(strip, 0)->images.size() == 1 && HighlightAt(strip, 0)->images[0].image.isNull());
    strip.SelectItem(0, false);
    QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
    const QRect rect = strip.Items().at(0)->rect;
    const QPoint at(rect.right(), rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The lengths are read beside the window: the handle trims once they are there.
    const int trimmed = StoryStrip::GetItemWidthForDuration(8.0);
    QTRY_VERIFY_WITH_TIMEOUT((SendMouse(&strip, QEvent::MouseMove, at + QPoint(480, 0), Qt::LeftButton),
                              strip.Items().at(0)->rect.width() == trimmed),
                             VarneskTest::ScaledMs(10000));
    QCOMPARE(HighlightAt(strip, 0)->videoDuration, 0.0f);
    QVERIFY(HighlightAt(strip, 0)->images.last().image.isNull());
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(480, 0), Qt::LeftButton);
    // The camera-file layer writes the record without the movie header.
    QVERIFY(changed.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().start, 2.0f);
    QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().end, 10.0f);
}

void TestStoryStrip::failedWriteShowsTheStoredRecord()
{
    // The video is gone when the trim is released: nothing is written and the item goes
    // back to the stored 10-16 s at once.
    const LibraryHighlight hl = H(KTrimVideo, 0);
    auto story = Story({hl});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    strip.SetHorizontalScrollBar(&scrollBar);
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    strip.SelectItem(0, false);
    QTRY_VERIFY_WITH_TIMEOUT(!HighlightAt(strip, 0)->images.last().image.isNull(), VarneskTest::ScaledMs(10000));
    const QRect rect = strip.Items().at(0)->rect;
    const QPoint at(rect.right(), rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, at + QPoint(48, 0), Qt::LeftButton);
    QCOMPARE(strip.Items().at(0)->rect.width(), StoryStrip::GetItemWidthForDuration(8.0));
    const QString path = m_media.Path(KTrimVideo), away = path + ".away";
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000)); // the reader handed it back too
    QVERIFY(QFile::rename(path, away));
    m_log->Clear();
    QSignalSpy ended(&strip, &StoryStrip::TrimWriteEnded);
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(48, 0), Qt::LeftButton);
    QVERIFY(ended.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY(QFile::rename(away, path));
    QCOMPARE(strip.Items().at(0)->rect, rect);
    QCOMPARE(HighlightAt(strip, 0)->images.size(), 2);
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_media.Written(KTrimVideo));
}

void TestStoryStrip::staleItemsAreRebuilt()
{
    auto story = Story({H(KLayoutVideo, 0)});
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    QCOMPARE(strip.Items().size(), 1);
    // The strip missed an addition: a change of the new item rebuilds every item.
    story->disconnect(&strip);
    story->AddHighlightsToStory({H(KLayoutVideo, 1), H(KLayoutVideo, 2)});
    m_log->Clear();
    strip.OnHighlightChanged(2, story->GetHighlightAt(2));
    QCOMPARE(strip.Items().size(), 3);
    QCOMPARE(strip.Items().at(2)->rect, QRect(40 + 24 + 72, 54, 84, 72));
    // A position outside the story is logged and rebuilds as well.
    strip.OnHighlightChanged(7, StoryHighlightInfo());
    QVERIFY(m_log->Contains("Assertion 'position < _storyManager->GetHighlightCount()' failed"));
    QCOMPARE(strip.Items().size(), 3);
    // Selecting beyond the items is refused.
    strip.SelectItem(3, false);
    QVERIFY(m_log->Contains("Item with index 3 not found. Total items count is 3"));
    QVERIFY(strip.GetSelectedItemIndices().isEmpty());
}

void TestStoryStrip::indicatorFollowsARunningPlayer()
{
    const QList<LibraryHighlight> abcd = Abcd();
    auto story = Story(abcd);
    StoryStreamer* player = Player(abcd);
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    strip.SetStoryStreamer(player);
    QSignalSpy moved(&strip, &StoryStrip::PlayIndicatorPositionChanged);
    // Loaded but not started: no time to follow.
    QCOMPARE(player->CurrentTime(), -1.0);
    strip.OnTimerTick();
    QCOMPARE(moved.size(), 0);
    player->Play();

    QElapsedTimer clock;
    clock.start();
    QList<qint64> at;
    connect(&strip, &StoryStrip::PlayIndicatorPositionChanged, this, [&at, &clock]() { at << clock.elapsed(); });
    strip.resize(strip.sizeHint());
    strip.show();
    QTRY_VERIFY_WITH_TIMEOUT(moved.size() >= 4, VarneskTest::ScaledMs(10000));
    int last = 0;
    for (const QList<QVariant>& args : qAsConst(moved)) {
        QCOMPARE(args.at(1).value<StoryStrip::PlayPosChangeReason>(), StoryStrip::PPCR_Playback);
        QVERIFY(args.at(0).toInt() >= qMax(last, 40));
        last = args.at(0).toInt();
    }
    QVERIFY(last <= 40 + 12 * 24);
    for (int i = 1; i < at.size(); ++i) // on the 150 ms timer, not on every picture
        QVERIFY2(at[i] - at[i - 1] >= 100, qPrintable(QString::number(at[i] - at[i - 1])));

    // Paused and sought: nothing while the seek is pending, then the sought time.
    player->Pause();
    player->Seek(6.0);
    QVERIFY(player->SeekPending());
    const int before = moved.size();
    strip.OnTimerTick();
    QCOMPARE(moved.size(), before);
    QTRY_COMPARE_WITH_TIMEOUT(strip.PlayIndicatorPos(), 40 + 6 * 24, VarneskTest::ScaledMs(10000));
    QCOMPARE(moved.last().at(1).value<StoryStrip::PlayPosChangeReason>(), StoryStrip::PPCR_PlayerPaused);

    // Paused and settled: the indicator's timer rests over a quiet second (it ticked every
    // 150 ms); playing on brings it back.
    struct TickCounter : QObject
    {
        int ticks = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Timer && watched->objectName() == "playPositionTimer")
                ++ticks;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QTest::qWait(1000);
    QCoreApplication::instance()->removeEventFilter(&counter);
    QVERIFY2(counter.ticks <= 1, qPrintable(QString("%1 ticks").arg(counter.ticks)));
    QCOMPARE(strip.PlayIndicatorPos(), 40 + 6 * 24);
    player->Pause();
    QTRY_VERIFY_WITH_TIMEOUT(strip.PlayIndicatorPos() > 40 + 6 * 24, VarneskTest::ScaledMs(10000));
}

void TestStoryStrip::scrubAndTrimAroundPlayback_data()
{
    QTest::addColumn<bool>("trim");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("playerGone");
    QTest::addColumn<bool>("pausedAfter");
    QTest::newRow("scrub while playing resumes") << false << true << false << false;
    QTest::newRow("scrub while paused stays paused") << false << false << false << true;
    QTest::newRow("trim while playing pauses for good") << true << true << false << true;
    QTest::newRow("trim while paused") << true << false << false << true;
    QTest::newRow("trim with the player gone") << true << true << true << true;
}

void TestStoryStrip::scrubAndTrimAroundPlayback()
{
    QFETCH(bool, trim);
    QFETCH(bool, playing);
    QFETCH(bool, playerGone);
    QFETCH(bool, pausedAfter);
    const LibraryHighlight hl = H(KTrimVideo, 0);
    auto story = Story({hl});
    StoryStreamer* player = Player({hl});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    scrollBar.setRange(0, 5000);
    strip.SetHorizontalScrollBar(&scrollBar);
    Show(strip, story.get(), player);
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 0.2, VarneskTest::ScaledMs(10000));
    if (!playing)
        player->Pause();
    strip.SelectItem(0, false);
    QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
    const QRect rect = strip.Items().at(0)->rect;
    const QPoint from = trim ? QPoint(rect.right(), rect.top() + 36) : QPoint(100, 20);
    const QPoint to = from + QPoint(48, 0); // the scrub ends at x 148: 4.5 s

    SendMouse(&strip, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A scrub pauses at its press, a trim at its first move.
    QCOMPARE(player->Paused(), !trim || !playing);
    if (playerGone) {
        m_driver.reset();
        m_player.reset();
    }
    SendMouse(&strip, QEvent::MouseMove, to, Qt::LeftButton);
    if (!playerGone)
        QVERIFY(player->Paused());
    SendMouse(&strip, QEvent::MouseButtonRelease, to, Qt::LeftButton);

    if (trim) {
        QVERIFY(changed.wait(VarneskTest::ScaledMs(10000)));
        QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().end, 18.0f);
        QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(m_media.Path(KTrimVideo), hl.GetTag()));
        QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().end, 16.0f, VarneskTest::ScaledMs(10000));
    }
    if (!playerGone) {
        QCOMPARE(player->Paused(), pausedAfter);
        if (!trim)
            QTRY_VERIFY_WITH_TIMEOUT(!player->SeekPending() && player->CurrentTime() >= 4.4, VarneskTest::ScaledMs(10000));
    }
    m_driver.reset();
    m_player.reset();
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KTrimVideo));
}

void TestStoryStrip::readOnlyCameraFileIsNotTrimmed()
{
    if (::geteuid() != 0)
        QSKIP("needs a read-only bind mount, which only the superuser makes");
    const QString path = m_media.Path(KTrimVideo);
    const QString folder = m_media.Folder();
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000));
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // Root writes through permission bits: the folder is seen through a read-only mount of itself.
    VarneskTest::ReadOnlyFolder readOnly(folder);
    // Declared after the mount, so the file is let go before it is unmounted.
    auto release = qScopeGuard([&] { VideoFilesManager::Instance()->ReleaseMovieFile(path); });
    if (!readOnly.IsReadOnly())
        QSKIP("a read-only bind mount is not available here");

    auto story = Story({H(KTrimVideo, 0)});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    strip.SetHorizontalScrollBar(&scrollBar);
    Show(strip, story.get());
    strip.SelectItem(0, false);
    QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
    const QRect rect = strip.Items().at(0)->rect;
    const QPoint at(rect.right(), rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, at + QPoint(48, 0), Qt::LeftButton);
    QCOMPARE(strip.Items().at(0)->rect.width(), StoryStrip::GetItemWidthForDuration(8.0));
    QSignalSpy ended(&strip, &StoryStrip::TrimWriteEnded);
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(48, 0), Qt::LeftButton);
    // The write failed: the item is back at its stored 6 s once it ends and the story unchanged.
    QVERIFY(ended.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QCOMPARE(strip.Items().at(0)->rect, rect);
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().end, 16.0f);
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
}

void TestStoryStrip::trimOnASlowCardKeepsTheStripAnswering()
{
    if (::geteuid() != 0)
        QSKIP("needs a FUSE folder of its own, which only the superuser mounts here");
    const QString path = m_media.Path(KTrimVideo);
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000));
    QTemporaryDir aside;
    // Every answer of the card comes half a second late.
    const int cardDelayMs = 500;
    VarneskTest::SlowFolder slow(m_media.Folder(), aside.filePath("card"), cardDelayMs);
    auto release = qScopeGuard([&] {
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000));
    });
    if (!slow.IsMounted())
        QSKIP(qPrintable(slow.Error()));

    const LibraryHighlight original = H(KTrimVideo, 0);
    auto story = Story({original});
    StoryStrip strip;
    QScrollBar scrollBar(Qt::Horizontal);
    strip.SetHorizontalScrollBar(&scrollBar);
    Show(strip, story.get());
    strip.SelectItem(0, false);
    QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
    const QRect rect = strip.Items().at(0)->rect;
    const QPoint at(rect.right(), rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, at + QPoint(48, 0), Qt::LeftButton);
    const int trimmedWidth = StoryStrip::GetItemWidthForDuration(8.0);
    QCOMPARE(strip.Items().at(0)->rect.width(), trimmedWidth);

    VarneskTest::GuiStallProbe probe;
    QElapsedTimer clock;
    clock.start();
    QSignalSpy ended(&strip, &StoryStrip::TrimWriteEnded);
    probe.Start();
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(48, 0), Qt::LeftButton);
    QVERIFY(ended.wait(VarneskTest::ScaledMs(60000)));
    const qint64 writtenMs = clock.elapsed();
    probe.Stop();
    // The bounds below are on the window's own stalls: a loaded machine that keeps the GUI
    // thread waiting for a processor is not the strip blocking on the card.
    const qint64 stall = probe.LongestOwnGapMs();
    const qint64 wallStall = probe.LongestGapMs();
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    // The library then reads the file's new highlights and hands the record to the story.
    probe.Start();
    QVERIFY(TurnUntil([&changed] { return changed.size() == 1; }, 30000));
    probe.Stop();
    const qint64 refreshStall = probe.LongestOwnGapMs();
    qInfo().noquote() << QString("trim on a card answering after 500 ms: written after %1 ms (longest stall of the "
                                 "window %2 ms, %3 ms with the waits for a processor), shown as stored after %4 ms "
                                 "(longest stall %5 ms, %6 ms with the waits)")
                             .arg(writtenMs)
                             .arg(stall)
                             .arg(wallStall)
                             .arg(clock.elapsed())
                             .arg(refreshStall)
                             .arg(probe.LongestGapMs());
    QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().end, 18.0f);
    QCOMPARE(strip.Items().at(0)->rect.width(), trimmedWidth);

    // The record put back on the card's own folder, without the delay.
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000));
    QVERIFY(slow.Release());
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, original.GetTag()));
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().end, 16.0f, VarneskTest::ScaledMs(30000));
    // The write runs beside the window, and so does the library's count of the file's
    // highlights when it hears of the change: a window that waited for the card would stall
    // for at least one of its answers. Both bounds are relative, as a loaded machine slows
    // the window's own work too.
    QVERIFY2(stall * 10 < writtenMs && refreshStall < cardDelayMs,
             qPrintable(QString("the window stalled %1 ms, then %2 ms").arg(stall).arg(refreshStall)));
}

void TestStoryStrip::layoutWaitsForNoVideo_data()
{
    QTest::addColumn<bool>("slowCard");
    QTest::newRow("local folder") << false;
    QTest::newRow("card answering after 500 ms") << true;
}

void TestStoryStrip::layoutWaitsForNoVideo()
{
    // The 4 s and 3 s highlights of a video the library knows, and between them the 6 s one
    // of a video whose length only its header tells: the items stand at once, from the
    // records, and the window goes on answering while the length and the thumbnails come.
    QFETCH(bool, slowCard);
    if (slowCard && ::geteuid() != 0)
        QSKIP("needs a FUSE folder of its own, which only the superuser mounts here");
    const LibraryHighlight unknown = WithoutKnownLength(H(KTrimVideo, 0));
    QVERIFY(unknown.IsValid());
    QCOMPARE(unknown.GetMediaFile().GetDuration(), 0.0f);
    const QStringList paths = {m_media.Path(KLayoutVideo), m_media.Path(KTrimVideo)};
    for (const QString& path : paths) {
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000));
    }
    QTemporaryDir aside;
    std::unique_ptr<VarneskTest::SlowFolder> slow;
    if (slowCard)
        slow = std::make_unique<VarneskTest::SlowFolder>(m_media.Folder(), aside.filePath("card"), 500);
    auto release = qScopeGuard([&] {
        for (const QString& path : paths) {
            VideoFilesManager::Instance()->ReleaseMovieFile(path);
            QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, VarneskTest::ScaledMs(10000));
        }
    });
    if (slow && !slow->IsMounted())
        QSKIP(qPrintable(slow->Error()));

    auto story = Story({H(KLayoutVideo, 2), unknown, H(KLayoutVideo, 1)});
    StoryStrip strip;
    auto filled = [&strip]() {
        for (const StoryStrip::BaseVideoItem* base : strip.Items())
            for (const StoryStrip::HighlightItemImage& slot : static_cast<const StoryStrip::HighlightItem*>(base)->images)
                if (slot.image.isNull())
                    return false;
        return true;
    };
    // The window is up before the probe starts: the probe times the layout and what follows.
    strip.resize(400, 182);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    VarneskTest::GuiStallProbe probe;
    QElapsedTimer clock;
    clock.start();
    probe.Start();
    strip.SetStoryManager(story.get());
    strip.resize(strip.sizeHint());
    QCOMPARE(strip.Items().size(), 3);
    QCOMPARE(strip.Items().at(0)->rect, QRect(40, 54, 84, 72));
    QCOMPARE(strip.Items().at(1)->rect, QRect(136, 54, 132, 72));
    QCOMPARE(strip.Items().at(2)->rect, QRect(280, 54, 60, 72));
    QCOMPARE(strip.AddHighlightsButtonRect(), QRect(352, 54, 72, 72));
    QCOMPARE(HighlightAt(strip, 0)->videoDuration, 20.0f);
    // Until the header's length has arrived and the item has asked for its thumbnails.
    QVERIFY(TurnUntil([&strip] { return HighlightAt(strip, 1)->videoDuration > 0.0f; }, 60000));
    const qint64 lengthMs = clock.elapsed();
    const qint64 stall = probe.Stop();
    QVERIFY(TurnUntil(filled, 60000));
    qInfo().noquote() << QString("layout over %1: the header's length after %2 ms (longest stall of the window %3 ms), "
                                 "thumbnails complete after %4 ms")
                             .arg(slowCard ? "a card answering after 500 ms" : "a local folder")
                             .arg(lengthMs)
                             .arg(stall)
                             .arg(clock.elapsed());
    // The slots of the item waiting for its length were asked for at their times.
    QCOMPARE(HighlightAt(strip, 1)->videoDuration, 20.0f);
    QCOMPARE(HighlightAt(strip, 1)->images.size(), 2);
    for (const StoryStrip::HighlightItemImage& slot : HighlightAt(strip, 1)->images)
        QCOMPARE(slot.image.size(), QSize(72, 72));
    // Any read of the card on the GUI thread stalls it 500 ms at least. Below that the bound
    // leaves room for a loaded machine, whose scheduling alone delays a waiting GUI thread by
    // 100-250 ms now and then over the card's seconds of answers.
    const qint64 bound = slowCard ? 400 : 100;
    QVERIFY2(stall < bound, qPrintable(QString("the window stalled %1 ms").arg(stall)));
}

void TestStoryStrip::fortyVideosAreHandedBack()
{
    // A story of 40 videos with the player's readers open on all of them: once the thumbnails
    // arrived, the loader holds none of the files any more.
    const QString folder = m_temp.filePath("forty");
    QVERIFY(QDir().mkpath(folder));
    QList<LibraryHighlight> highlights;
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions("normal", QUuid::createUuid());
        options.seconds = 4;
        options.previewCount = 4;
        options.highlights = {CameraHighlight::Make(0, 2, 0.5f, 3.5f)};
        const QString path = QDir(folder).filePath(QString("KV_%1.MP4").arg(100 + i, 4, 10, QChar('0')));
        QString error;
        QVERIFY2(CameraMp4Fixture::Write(path, options, nullptr, &error), qPrintable(error));
        QVector<KVTag> tags;
        QVERIFY(VideoFilesManager::Instance()->GetHighlights(path, tags) && tags.size() == 1);
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        highlights << LibraryHighlight(MediaFile(path, false), tags.first(), QImage());
        paths << path;
    }
    auto open = [&paths]() {
        int count = 0;
        for (const QString& path : qAsConst(paths))
            count += OpenCount(path);
        return count;
    };
    auto story = Story(highlights);
    QCOMPARE(story->GetHighlightCount(), 40);
    StoryStreamer* player = Player(highlights);
    QCOMPARE(player->GetMovieReadersCount(), 40);
    for (const QString& path : qAsConst(paths))
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
    const int readers = open(); // the player's readers alone
    QVERIFY(readers >= 40);
    StoryStrip strip;
    strip.SetStoryManager(story.get());
    strip.SetStoryStreamer(player);
    auto filled = [&strip]() {
        for (const StoryStrip::BaseVideoItem* base : strip.Items())
            if (base->GetType() == StoryStrip::BaseVideoItem::IT_Highlight)
                for (const StoryStrip::HighlightItemImage& slot : static_cast<const StoryStrip::HighlightItem*>(base)->images)
                    if (slot.image.isNull())
                        return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(filled(), VarneskTest::ScaledMs(30000));
    QTRY_COMPARE_WITH_TIMEOUT(open(), readers, VarneskTest::ScaledMs(5000));
    m_driver.reset();
    m_player.reset();
}

void TestStoryStrip::dropZones()
{
    // A B C D, B dragged: the others packed at 40, 112 and 184 (centres 69, 141, 213).
    auto story = Story(Abcd());
    DragStrip strip;
    Show(strip, story.get());
    Click(strip, 1);
    QCOMPARE(strip.GetSelectedItemIndices(), QList<int>{1});
    const QPoint press = strip.Items().at(1)->rect.center() + QPoint(0, 20);
    QSignalSpy dragged(&strip, &StoryStrip::HighlightDragged);
    auto run = [&](QDrag* drag) {
        const QMimeData* data = drag->mimeData();
        QVERIFY(data->hasFormat("application/x-highlight"));
        QVERIFY(data->data("application/x-highlight").isEmpty());
        QCOMPARE(drag->pixmap().size(), QSize(6 + 60 + 12, 72));
        QCOMPARE(drag->hotSpot(), press - QPoint(112, 54));
        QVERIFY(strip.IsDraggingHighlights() && strip.IsEditingInProgress());
        // Other data is refused on enter, move and drop.
        QMimeData other;
        other.setData("text/plain", "B");
        QVERIFY(!SendDrag(&strip, QEvent::DragEnter, 200, &other));
        QVERIFY(!SendDrag(&strip, QEvent::DragMove, 200, &other));
        QVERIFY(!SendDrag(&strip, QEvent::Drop, 200, &other));
        QCOMPARE(strip.DragTargetIndex(), -1);
        QVERIFY(SendDrag(&strip, QEvent::DragEnter, 200, data));
        // Into slot 2: B lands after C, C slides from 184 to 112 in five 20 ms steps.
        QVERIFY(SendDrag(&strip, QEvent::DragMove, 200, data));
        QCOMPARE(strip.DragTargetIndex(), 2);
        QCOMPARE(Letters(strip, *story), QString("ACBD"));
        QCOMPARE(strip.GetSelectedItemIndices(), QList<int>{2});
        QCOMPARE(strip.Items().at(2)->rect.left(), 184);
        for (int tick = 1; tick <= 5; ++tick) {
            QVERIFY(strip.Items().at(1)->rect.left() != 112);
            strip.OnAnimationTimerTick();
        }
        QCOMPARE(strip.Items().at(1)->rect.left(), 112);
        QCOMPARE(dragged.size(), 5);
        QCOMPARE(dragged.last().at(0).toInt(), 1);
        // The zones: x < 109, 101-181, 173-253, > 253; where two overlap the slot holds.
        const QList<QPair<int, int>> steps = {{108, 0}, {109, 1}, {101, 1}, {100, 0}, {181, 1}, {182, 2},
                                              {173, 2}, {172, 1}, {253, 2}, {254, 3}, {253, 2}, {254, 3}};
        for (const auto& step : steps) {
            QVERIFY(SendDrag(&strip, QEvent::DragMove, step.first, data));
            QVERIFY2(strip.DragTargetIndex() == step.second, qPrintable(QString::number(step.first)));
        }
        QCOMPARE(Letters(strip, *story), QString("ACDB"));
        QVERIFY(SendDrag(&strip, QEvent::DragLeave, 0, data));
        QCOMPARE(strip.DragTargetIndex(), 3);
    };
    strip.runner = [&run](QDrag* drag) {
        run(drag);
        return Qt::IgnoreAction;
    };
    PressAndMove(strip, 1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(strip.drags, 1);
    // Ended outside: nothing moved, the strip rebuilt from the model.
    QCOMPARE(Letters(*story), QString("ABCD"));
    QCOMPARE(Letters(strip, *story), QString("ABCD"));
    QCOMPARE(strip.GetSelectedItemIndices(), QList<int>{1});
    QVERIFY(!strip.IsDraggingHighlights() && !strip.IsEditingInProgress());
    QCOMPARE(strip.DragTargetIndex(), -1);
}

void TestStoryStrip::reorder_data()
{
    QTest::addColumn<QList<int>>("select"); // a click, then clicks with Ctrl
    QTest::addColumn<bool>("outro");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<int>("end"); // 0 drop at the last x, 1 left the strip, 2 cancelled
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QList<int>>("moved"); // the model's reorder, highest first; empty: none
    QTest::addColumn<int>("destination");
    QTest::newRow("B at x 200") << QList<int>{1} << false << QList<int>{200} << 0 << "ACBD" << QList<int>{2}
                                << QList<int>{1} << 2;
    QTest::newRow("B into its own slot") << QList<int>{1} << false << QList<int>{200, 150} << 0 << "ABCD"
                                         << QList<int>{1} << QList<int>{} << -1;
    QTest::newRow("B at x 300") << QList<int>{1} << false << QList<int>{300} << 0 << "ACDB" << QList<int>{3}
                                << QList<int>{1} << 3;
    QTest::newRow("B dropped outside") << QList<int>{1} << false << QList<int>{200} << 1 << "ABCD"
                                       << QList<int>{1} << QList<int>{} << -1;
    QTest::newRow("B cancelled") << QList<int>{1} << false << QList<int>{300} << 2 << "ABCD" << QList<int>{1}
                                 << QList<int>{} << -1;
    QTest::newRow("D then B at x 50") << QList<int>{3, 1} << false << QList<int>{50} << 0 << "BDAC"
                                      << QList<int>{0, 1} << QList<int>{3, 1} << 0;
    QTest::newRow("B and C into their own slot") << QList<int>{1, 2} << false << QList<int>{150} << 0 << "ABCD"
                                                 << QList<int>{1, 2} << QList<int>{2, 1} << 1;
    QTest::newRow("a selected outro keeps its place") << QList<int>{1, 4} << true << QList<int>{200} << 0 << "ACBD"
                                                      << QList<int>{4, 2} << QList<int>{1} << 2;
    QTest::newRow("every highlight selected") << QList<int>{0, 1, 2, 3} << false << QList<int>{50, 200, 300} << 0
                                              << "ABCD" << QList<int>{0, 1, 2, 3} << QList<int>{} << -1;
}

void TestStoryStrip::reorder()
{
    QFETCH(QList<int>, select);
    QFETCH(bool, outro);
    QFETCH(QList<int>, xs);
    QFETCH(int, end);
    QFETCH(QString, order);
    QFETCH(QList<int>, selection);
    QFETCH(QList<int>, moved);
    QFETCH(int, destination);
    auto story = Story(Abcd(), outro);
    DragStrip strip;
    Show(strip, story.get());
    for (int i = 0; i < select.size(); ++i)
        Click(strip, select[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    QCOMPARE(strip.GetSelectedItemIndices(), select);
    QSignalSpy reordered(story.get(), &StoryManager::HighlightsReordered);
    QSignalSpy selectionChanged(&strip, &StoryStrip::SelectionChanged);
    strip.runner = [&](QDrag* drag) {
        SendDrag(&strip, QEvent::DragEnter, xs.first(), drag->mimeData());
        for (int x : qAsConst(xs))
            SendDrag(&strip, QEvent::DragMove, x, drag->mimeData());
        if (end == 1)
            SendDrag(&strip, QEvent::DragLeave, 0, drag->mimeData());
        if (end != 0)
            return Qt::IgnoreAction;
        return SendDrag(&strip, QEvent::Drop, xs.last(), drag->mimeData()) ? Qt::MoveAction : Qt::IgnoreAction;
    };
    m_log->Clear();
    PressAndMove(strip, 1);
    QCOMPARE(strip.drags, 1);
    QStringList movable;
    for (int i : qAsConst(select))
        if (i < 4)
            movable << QString::number(i);
    QVERIFY(m_log->Contains("Started dragging highlight(s). Hl indices " + movable.join(',')));

    QCOMPARE(Letters(*story), order);
    QCOMPARE(Letters(strip, *story), order + (outro ? "O" : ""));
    int left = 40;
    for (const StoryStrip::BaseVideoItem* item : strip.Items()) {
        QCOMPARE(item->rect.left(), left);
        left = item->rect.right() + 13;
    }
    QCOMPARE(strip.GetSelectedItemIndices(), selection);
    if (moved.isEmpty()) {
        QCOMPARE(reordered.size(), 0);
        QCOMPARE(selectionChanged.size(), 0);
        QVERIFY(m_log->Contains("Highlight(s) move not performed."));
        return;
    }
    QCOMPARE(reordered.size(), 1);
    QCOMPARE(reordered.first().at(0).value<QVector<int>>(), moved.toVector());
    QCOMPARE(reordered.first().at(1).toInt(), destination);
    QCOMPARE(selectionChanged.size(), 1);
    QCOMPARE(selectionChanged.first().at(0).value<QList<int>>(), selection);
    QVERIFY(m_log->Contains(QString("Highlight move performed. Currently selected %1 items starting from index %2")
                                .arg(selection.size())
                                .arg(destination)));
    // The story is saved in its new order.
    story->SaveContext();
    StoryManager saved(m_library, m_db, nullptr);
    saved.LoadSavedStoryContext();
    QCOMPARE(Letters(saved), order);
}

void TestStoryStrip::storyChangeEndsTheDrag()
{
    // D's record is changed in its file while B is dragged: the library reloads the video,
    // the model announces the change and the drag ends as not performed.
    const QList<LibraryHighlight> abcd = Abcd();
    auto story = Story(abcd);
    DragStrip strip;
    Show(strip, story.get());
    Click(strip, 1);
    QSignalSpy reordered(story.get(), &StoryManager::HighlightsReordered);
    const QString path = m_media.Path(KReorderVideo);
    KVTag longer = abcd[3].GetTag();
    longer.end = 17.0f;
    strip.runner = [&](QDrag* drag) {
        SendDrag(&strip, QEvent::DragEnter, 200, drag->mimeData());
        SendDrag(&strip, QEvent::DragMove, 200, drag->mimeData());
        QSignalSpy changed(story.get(), &StoryManager::HighlightChanged);
        if (!VideoFilesManager::Instance()->UpdateHighlight(path, longer) || !changed.wait(VarneskTest::ScaledMs(10000)))
            return Qt::IgnoreAction;
        // Nothing more is taken: the toolkit would answer a move all the same.
        SendDrag(&strip, QEvent::DragMove, 300, drag->mimeData());
        if (SendDrag(&strip, QEvent::Drop, 300, drag->mimeData()))
            return Qt::IgnoreAction;
        return Qt::MoveAction;
    };
    m_log->Clear();
    PressAndMove(strip, 1);
    QCOMPARE(story->GetHighlightAt(3).highlight.GetTag().end, 17.0f);
    QCOMPARE(reordered.size(), 0);
    QCOMPARE(Letters(*story), QString("ABCD"));
    QCOMPARE(Letters(strip, *story), QString("ABCD"));
    QCOMPARE(strip.Items().at(3)->rect, QRect(256, 54, 84, 72));
    QCOMPARE(strip.GetSelectedItemIndices(), QList<int>{1});
    QVERIFY(m_log->Contains("the drag is cancelled"));
    QVERIFY(m_log->Contains("Highlight(s) move not performed."));

    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(path, abcd[3].GetTag()));
    QTRY_COMPARE_WITH_TIMEOUT(H(KReorderVideo, 3).GetTag().end, 16.0f, VarneskTest::ScaledMs(10000));
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
}

void TestStoryStrip::dragPausesAPlayingPlayer()
{
    const QList<LibraryHighlight> abcd = Abcd();
    auto story = Story(abcd);
    StoryStreamer* player = Player(abcd);
    DragStrip strip;
    Show(strip, story.get(), player);
    player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(player->CurrentTime() > 0.2, VarneskTest::ScaledMs(10000));
    Click(strip, 1);
    QVERIFY(!player->Paused());
    bool pausedDuringDrag = false;
    strip.runner = [&](QDrag* drag) {
        pausedDuringDrag = player->Paused();
        SendDrag(&strip, QEvent::DragEnter, 200, drag->mimeData());
        SendDrag(&strip, QEvent::DragMove, 200, drag->mimeData());
        return SendDrag(&strip, QEvent::Drop, 200, drag->mimeData()) ? Qt::MoveAction : Qt::IgnoreAction;
    };
    PressAndMove(strip, 1);
    QVERIFY(pausedDuringDrag);
    QCOMPARE(Letters(*story), QString("ACBD"));
    QVERIFY(player->IsRunning() && player->Paused());
    m_driver.reset();
    m_player.reset();
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    // The program's own faces, so that texts are drawn alike everywhere.
    for (const char* font : {":/resources/fonts/Montserrat-Bold.otf", ":/resources/fonts/Montserrat-Regular.otf"})
        if (QFontDatabase::addApplicationFont(font) < 0)
            qWarning() << "cannot load" << font;
    VideoFilesManager::Instance();
    int result = 0;
    {
        TestStoryStrip test;
        result = QTest::qExec(&test, argc, argv);
    }
    VideoFilesManager::Release();
    return result;
}
#include "tst_storystrip.moc"
