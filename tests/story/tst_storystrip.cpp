// The story strip over a real library of generated camera videos: layout, thumbnails from
// the videos' preview pictures, painting, selection by mouse, scrubbing the real story
// player and trimming a highlight through its camera file.
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "HighlightTestMedia.h"
#include "KVMoviHeader.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "OstrelMorvelSettings.h"
#include "StoryHighlight.h"
#include "StoryManager.h"
#include "StoryStreamer.h"
#include "StoryStrip.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "ThumbnailLoadingThread.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMediaPlayer>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

Q_DECLARE_METATYPE(StoryStrip::EditHandle)

namespace {

const quint32 KJan2024 = 3786912000u;
const char KTrimVideo[] = "KV_0001.MP4";   // 20 s: 10-16 s
const char KLayoutVideo[] = "KV_0002.MP4"; // 20 s: 1 s, 3 s and 4 s highlights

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

const StoryStrip::HighlightItem* HighlightAt(const StoryStrip& strip, int i)
{
    return static_cast<const StoryStrip::HighlightItem*>(strip.Items().at(i));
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

private:
    LibraryHighlight H(const QString& name, int i) const;
    std::unique_ptr<StoryManager> Story(const QList<LibraryHighlight>& highlights, bool outro = false);
    OstrelMorvelSettings* Settings() const { return OstrelMorvelSettings::Current(); }

    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
    DbManager* m_db = nullptr;
    LocalLibrary* m_library = nullptr;
    QString m_badHeader;
};

LibraryHighlight TestStoryStrip::H(const QString& name, int i) const
{
    LibraryHighlight::List list = m_media.Highlights(m_library, name);
    std::sort(list.begin(), list.end(), [](const LibraryHighlight& a, const LibraryHighlight& b) {
        return a.GetTag().start < b.GetTag().start;
    });
    return list.value(i);
}

std::unique_ptr<StoryManager> TestStoryStrip::Story(const QList<LibraryHighlight>& highlights, bool outro)
{
    auto story = std::make_unique<StoryManager>(m_library, m_db, nullptr);
    story->AddHighlightsToStory(highlights);
    story->SetOutroOn(outro);
    return story;
}

void TestStoryStrip::initTestCase()
{
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    m_media.Write(KTrimVideo, KJan2024, {CameraHighlight::Make(0, 2, 10.0f, 16.0f)}, 20);
    m_media.Write(KLayoutVideo, KJan2024 + 600,
                  {CameraHighlight::Make(0, 2, 0.0f, 1.0f), CameraHighlight::Make(1, 4, 2.0f, 5.0f),
                   CameraHighlight::Make(2, 2, 6.0f, 10.0f)},
                  20);
    m_badHeader = m_media.Write("KV_0003.MP4", KJan2024 + 1200, {CameraHighlight::Make(0, 2, 2.0f, 5.0f)}, 10);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));

    m_db = new DbManager(Settings()->AppDataPath(), this);
    QVERIFY(m_db->InitDBManager());
    m_library = new LocalLibrary(m_db, this);
    QVERIFY(m_library->InitPath());
    QSignalSpy initialized(m_library, &LocalLibrary::LibraryHighlightsInitialized);
    QVERIFY(m_library->StartInitialize());
    QVERIFY(initialized.wait(30000));
    QCOMPARE(m_media.Highlights(m_library, KTrimVideo).size(), 1);
    QCOMPARE(m_media.Highlights(m_library, KLayoutVideo).size(), 3);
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
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), requestSeconds.size(), 10000);
    for (int k = 0; k < requestSeconds.size(); ++k) {
        QVERIFY(!item->images[k].image.isNull());
        const QImage expected = ThumbnailLoadingThread::Reduce(
            VideoFilesManager::Instance()->GetVideoThumbnail(m_media.Path(KLayoutVideo),
                                                            double(float(requestSeconds[k]) / 20.0f)),
            72,
            72);
        QCOMPARE(MaxDifference(item->images[k].image, expected), 0);
    }
}

void TestStoryStrip::outroItemOnlyWithTheOutro()
{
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
    QVERIFY(changed.wait(10000));
    QCOMPARE(story->GetHighlightAt(0).highlight.GetTag().start, 9.5f);
    // A full reload of the item after the stored change.
    QCOMPARE(item->thumbnailOffset, 0);
    QCOMPARE(item->prependedThumbnailCount, 0);
    QVERIFY(VideoFilesManager::Instance()->UpdateHighlight(m_media.Path(KTrimVideo), original));
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().start, 10.0f, 10000);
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
    QTRY_VERIFY_WITH_TIMEOUT(filled(), 10000);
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
    QTRY_COMPARE_WITH_TIMEOUT(openVideos(), 0, 5000);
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
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 10000);
    QCOMPARE(delivered.at(0).at(1).value<QUuid>(), a);
    QCOMPARE(delivered.at(1).at(1).value<QUuid>(), c);
    QCOMPARE(delivered.at(0).at(0).value<QUuid>(), highlight);
    QCOMPARE(delivered.at(1).at(2).value<QImage>().size(), QSize(72, 72));
    // A file that cannot be read still answers, with an empty image.
    const QUuid d = QUuid::createUuid();
    thread.LoadThumbnailAsync(QDir::temp().filePath("no-such-video.MP4"), 0.5, highlight, d);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 3, 10000);
    QVERIFY(delivered.at(2).at(2).value<QImage>().isNull());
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
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 10000);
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
    delete strip; // returns once the requests ahead of the stop request are read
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
                             10000);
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
    QCOMPARE(player->MusicPlayer()->media().request().url().toLocalFile(), music);
    QCOMPARE(strip.SoundtrackText(), QString("ride.mp3"));
    strip.OnStoryMusicSelected(QString());
    QVERIFY(player->MusicPlayer()->media().isNull());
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
    QVERIFY(changed.wait(10000));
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
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().end, 16.0f, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(H(KTrimVideo, 0).GetTag().start, 10.0f, 10000);
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KTrimVideo));
}

void TestStoryStrip::unreadableHeaderTrimsToTheContainerLength()
{
    // The 2-5 s highlight of a 10 s video whose movie header cannot be read: the end handle
    // stops at the length the container reports instead of collapsing the highlight.
    const LibraryHighlight hl = H("KV_0003.MP4", 0);
    QVERIFY(hl.IsValid());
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
    SendMouse(&strip, QEvent::MouseMove, at + QPoint(480, 0), Qt::LeftButton);
    QCOMPARE(strip.Items().at(0)->rect.width(), StoryStrip::GetItemWidthForDuration(8.0));
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(480, 0), Qt::LeftButton);
    // The camera-file layer writes the record without the movie header.
    QVERIFY(changed.wait(10000));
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
    QTRY_VERIFY_WITH_TIMEOUT(!HighlightAt(strip, 0)->images.last().image.isNull(), 10000);
    const QRect rect = strip.Items().at(0)->rect;
    const QPoint at(rect.right(), rect.top() + 36);
    SendMouse(&strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(&strip, QEvent::MouseMove, at + QPoint(48, 0), Qt::LeftButton);
    QCOMPARE(strip.Items().at(0)->rect.width(), StoryStrip::GetItemWidthForDuration(8.0));
    const QString path = m_media.Path(KTrimVideo), away = path + ".away";
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(OpenCount(path), 0, 10000); // the reader handed it back too
    QVERIFY(QFile::rename(path, away));
    m_log->Clear();
    SendMouse(&strip, QEvent::MouseButtonRelease, at + QPoint(48, 0), Qt::LeftButton);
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
