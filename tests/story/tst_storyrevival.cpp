// A large library whose disk comes back while the program runs, inside the real
// main window under X with sound into a null sink: 3,300 camera videos (hard
// links of one generated video) and a saved story of 1,000 items on them, all
// offline at the start. Once the folder is there again, every item comes back,
// in its place, and the window goes on answering.
#include "DbManager.h"
#include "FolderDiskWindow.h"
#include "GuiStallProbe.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MyMovieView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PulseNullSink.h"
#include "StoryManager.h"
#include "StoryHighlight.h"
#include "StoryPlayableElem.h"
#include "StoryStreamer.h"
#include "StoryView.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "VideoSurface.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraHighlight;
using VarneskTest::HighlightId;
using VarneskTest::ScaledMs;
using VarneskTest::Sql;

namespace
{

const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904
const int KVideoCount = 3312;
const int KItemCount = 1000;
// The bound of the window's own longest stall while the items come back (scaled by the time
// factor). The items come in slices, and each slice joins the player and the story strip
// where they stand, without loading them again (a few milliseconds). What else runs on the
// window's thread meanwhile (the library's slices of media taken back and the pages they fill,
// the first picture of the player) still holds it for up to about two hundred milliseconds on
// a crowded machine, so the bound leaves room.
const int KStallBoundMs = 1000;

QString VideoName(int number)
{
    return QString("KV_%1.MP4").arg(number, 4, 10, QChar('0'));
}

// Story item i lies on video 3 i + 1, its first or second highlight by turns.
int VideoOfItem(int i)
{
    return 3 * i + 1;
}

} // namespace

class TestStoryRevival : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editsBetweenSlicesKeepEveryItem();
    void largeLibraryComesBackWithoutHoldingTheWindow();

private:
    StoryManager* Story() const { return m_window->GetStoryManager(); }
    StoryStreamer* Player() const
    {
        auto* surface = m_window->GetStoryView()->GetMyMovieView()->findChild<VideoSurface*>("videoWidget");
        return surface ? qobject_cast<StoryStreamer*>(surface->GetMovieStreamer()) : nullptr;
    }
    OstrelMorvelSettings* Settings() const { return OstrelMorvelApp::Instance()->GetSettings(); }
    QString Db() const { return QDir(Settings()->AppDataPath()).filePath(DbManager::KDatabaseFileName); }

    QTemporaryDir m_dir{"/tmp/ksr-XXXXXX"};
    std::unique_ptr<VarneskTest::PulseNullSink> m_sink;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<MainWindow> m_window;
    VarneskTest::HighlightTestMedia m_media;
    QUuid m_highlightIds[2];
};

void TestStoryRevival::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sink = std::make_unique<VarneskTest::PulseNullSink>(m_dir.filePath("pulse"));
    QVERIFY(m_sink->Start(48000));
    m_log = std::make_unique<LogCapture>();
    KVTag::RegisterMetaType();
    qRegisterMetaType<QVector<int>>();

    // One short video with two highlights; the library's others are hard links of
    // it.
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    m_media.Write(VideoName(1), KJan2024,
                  {CameraHighlight::Make(0, 2, 0.5f, 1.5f), CameraHighlight::Make(1, 2, 2.0f, 3.0f)}, 4, 2);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    {
        DbManager* db = nullptr;
        LocalLibrary* library = nullptr;
        QObject owner;
        QVERIFY(m_media.OpenLibrary(Settings()->AppDataPath(), &owner, db, library));
        const LibraryHighlight first = m_media.HighlightByStart(library, VideoName(1), 0);
        const LibraryHighlight second = m_media.HighlightByStart(library, VideoName(1), 1);
        QVERIFY(first.IsValid() && second.IsValid());
        m_highlightIds[0] = HighlightId(first);
        m_highlightIds[1] = HighlightId(second);
        StoryManager story(library, db, nullptr);
        story.LoadSavedStoryContext();
        story.AddHighlightsToStory({first});
        story.SetStoryName("Back from the disk");
        story.SaveContext();
    }
    // Hard links of the written video under the other names, their rows copies of
    // its row, and the saved item copied to 1,000 items on every third video.
    const QByteArray original = QFile::encodeName(m_media.Path(VideoName(1)));
    for (int number = 2; number <= KVideoCount; ++number) {
        const QByteArray link = QFile::encodeName(QDir(m_media.Folder()).filePath(VideoName(number)));
        QVERIFY2(::link(original.constData(), link.constData()) == 0, link.constData());
    }
    // (Joined, not QString::arg: the statements hold printf's own % formats.)
    const QString rows = "with recursive n(i) as (select 2 union all select i + 1 from n where i "
                         "< " +
                         QString::number(KVideoCount) +
                         ") "
                         "insert into movie (id, filepath, type, import_camera_id, session_id, "
                         "session_order_id, session_import_date, session_created_date) "
                         "select printf('%032x', i), replace(filepath, 'KV_0001.MP4', "
                         "printf('KV_%04d.MP4', i)), "
                         "type, import_camera_id, session_id, session_order_id, "
                         "session_import_date, "
                         "session_created_date from movie, n where id = printf('%032x', 1);";
    const QString items = "with recursive n(i) as (select 1 union all select i + 1 from n where i "
                          "< " +
                          QString::number(KItemCount - 1) +
                          ") "
                          "insert into story_highlight select 'item' || i, story_id, i, "
                          "replace(movie_path, 'KV_0001.MP4', printf('KV_%04d.MP4', 3 * i + 1)), "
                          "case i % 2 when 0 then highlight_id else '" +
                          m_highlightIds[1].toString(QUuid::WithBraces) +
                          "' end, "
                          "case i % 2 when 0 then highlight_start else 2.0 end, "
                          "case i % 2 when 0 then highlight_end else 3.0 end, audio_volume "
                          "from story_highlight, n where order_num = 0;";
    QCOMPARE(Sql(Db(), rows + items +
                           "select count(*) from movie; select count(*) from "
                           "story_highlight;"),
             QString("%1\n%2").arg(KVideoCount).arg(KItemCount));
}

void TestStoryRevival::cleanupTestCase()
{
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone(VarneskTest::ScaledMs(20000));
    m_log.reset();
}

void TestStoryRevival::editsBetweenSlicesKeepEveryItem()
{
    // The model alone, before the window: restored without a library, every item is offline;
    // the videos' reads then come in all at once, as a disk coming back gives them.
    DbManager* db = nullptr;
    LocalLibrary* library = nullptr;
    QObject owner;
    QVERIFY(m_media.OpenLibrary(Settings()->AppDataPath(), &owner, db, library));
    StoryManager story(nullptr, db, nullptr);
    story.LoadSavedStoryContext();
    QCOMPARE(story.GetOfflineItemCount(), KItemCount);
    QStringList expected;
    for (int i = 0; i < KItemCount; ++i)
        expected << QDir(m_media.Folder()).filePath(VideoName(VideoOfItem(i)));
    QSignalSpy revived(&story, &StoryManager::OfflineItemsRevived);
    for (const QString& path : expected) {
        const LibraryHighlight::List* highlights = library->GetHighlightsForMovie(path);
        QVERIFY(highlights && highlights->size() == 2);
        story.OnHighlightsLoadedToLibrary(highlights->first().GetMediaFile(), *highlights);
    }
    // Nothing comes back within the reads: a slice of a few dozen at each turn of the loop.
    QCOMPARE(story.GetOfflineItemCount(), KItemCount);
    QVERIFY(revived.wait(ScaledMs(10000)));
    QCOMPARE(revived.size(), 1);
    const QVector<int> first = revived.at(0).at(0).value<QVector<int>>();
    QVERIFY2(!first.isEmpty() && first.size() <= 50, qPrintable(QString::number(first.size())));
    QCOMPARE(story.GetOfflineItemCount(), KItemCount - first.size());

    // The user deletes an item still offline and moves the last one to the front meanwhile.
    QVERIFY(story.GetHighlightAt(700).offline);
    story.DeleteItemsFromStory({700});
    expected.removeAt(700);
    story.MoveHighlights({KItemCount - 2}, 0);
    expected.prepend(expected.takeLast());
    QTRY_VERIFY_WITH_TIMEOUT(!story.IsRevivingOfflineItems(), ScaledMs(30000));
    QCOMPARE(story.GetOfflineItemCount(), 0);
    QCOMPARE(story.GetHighlightCount(), KItemCount - 1);
    int announced = 0;
    for (const QList<QVariant>& slice : revived)
        announced += slice.at(0).value<QVector<int>>().size();
    QCOMPARE(announced, KItemCount - 1);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(story.GetHighlightAt(i).highlight.GetFilepath(), expected.at(i));
}

void TestStoryRevival::largeLibraryComesBackWithoutHoldingTheWindow()
{
    // The program starts while the library's disk is not mounted: the videos'
    // folder is gone.
    const QString folder = m_media.Folder();
    const QString away = folder + ".away";
    QVERIFY(QDir().rename(folder, away));
    auto putBack = qScopeGuard([&] { QDir().rename(away, folder); });
    m_window = VarneskTest::MakeMainWindowOverFolderDisks();
    LocalLibrary* library = m_window->GetLocalLibrary();
    library->SetRetryInterval(100);
    QSignalSpy highlightsLoaded(library, &LocalLibrary::LibraryHighlightsInitialized);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(highlightsLoaded.count() > 0 || highlightsLoaded.wait(ScaledMs(60000)));
    QTest::mouseClick(m_window->findChild<QPushButton*>("buttonMyStory"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Story()->IsSavedStoryLoaded(), ScaledMs(30000));
    QCOMPARE(Story()->GetHighlightCount(), KItemCount);
    QCOMPARE(Story()->GetOfflineItemCount(), KItemCount);
    QVERIFY(library->GetLibraryMediaList().isEmpty());

    // The player engine's first start in this process (its workers and decoders), which any
    // first story shown pays, is not the revival's: it is made here, on a file of the test's
    // own.
    const QString warmUp = m_dir.filePath("warm-up.MP4");
    QVERIFY(QFile::copy(QDir(away).filePath(VideoName(1)), warmUp));
    delete StoryStreamer::LoadStory({new StoryHighlight(warmUp, 0.5, 1.5)}, QString(), QString());
    // So is the first picture the editor's video surface paints: its renderer's first frame
    // (a software renderer compiles its shaders then).
    auto* surface = m_window->GetStoryView()->GetMyMovieView()->findChild<VideoSurface*>("videoWidget");
    QVERIFY(surface);
    QVERIFY(surface->LoadStory({new StoryHighlight(warmUp, 0.5, 1.5)}, QString(), QString()));
    surface->SeekToPlayableItem(0);
    surface->show();
    QTRY_VERIFY_WITH_TIMEOUT(surface->IsFirstFrameRefreshed(), ScaledMs(30000));
    surface->UnloadMovie();
    surface->hide();
    QVERIFY(!Player());

    // The idle window's longest stall, for the report.
    VarneskTest::GuiStallProbe probe;
    probe.Start();
    // A span of rest, for the report only: nothing is awaited.
    QTest::qWait(VarneskTest::ScaledMs(300));
    probe.Stop();
    const qint64 idle = probe.LongestOwnGapMs();

    // Mounted again: the library's next look finds every video, and the story its
    // items.
    QElapsedTimer clock;
    clock.start();
    probe.Start();
    QVERIFY(QDir().rename(away, folder));
    putBack.dismiss();
    // The first slice back loads the player; the later ones join the same player.
    QPointer<StoryStreamer> firstPlayer;
    bool loaded = false;
    const bool back = QTest::qWaitFor(
        [&] {
            StoryStreamer* player = Player();
            if (!loaded && player) {
                firstPlayer = player;
                loaded = true;
            }
            return library->GetLibraryMediaList().size() == KVideoCount && Story()->GetOfflineItemCount() == 0 &&
                   player && player->GetPlayableItemsCount() >= KItemCount;
        },
        ScaledMs(180000));
    probe.Stop();
    qInfo().noquote() << QString("%1 videos and %2 story items back after %3 ms: longest stall "
                                 "of the window %4 ms "
                                 "(%5 ms with its waits for a processor; idle: %6 ms)")
                             .arg(library->GetLibraryMediaList().size())
                             .arg(KItemCount - Story()->GetOfflineItemCount())
                             .arg(clock.elapsed())
                             .arg(probe.LongestOwnGapMs())
                             .arg(probe.LongestGapMs())
                             .arg(idle);
    QVERIFY(back);

    // Every item, in its place, with its own highlight.
    QCOMPARE(Story()->GetHighlightCount(), KItemCount);
    for (int i = 0; i < KItemCount; ++i) {
        const StoryHighlightInfo& item = Story()->GetHighlightAt(i);
        QVERIFY2(!item.offline, qPrintable(QString::number(i)));
        QCOMPARE(item.highlight.GetFilepath(), QDir(folder).filePath(VideoName(VideoOfItem(i))));
        QCOMPARE(HighlightId(item.highlight), m_highlightIds[i % 2]);
    }
    // The player holds them all, in the story's order: the one the first slice loaded.
    QVERIFY(firstPlayer && firstPlayer == Player());
    for (int i = 0; i < KItemCount; ++i) {
        const StoryPlayableElem* element = Player()->GetPlayableItem(i);
        QVERIFY2(element && element->GetMoviePath() == QDir(folder).filePath(VideoName(VideoOfItem(i))),
                 qPrintable(QString::number(i)));
    }
    // The window's own work: the waits of a crowded machine for a processor are
    // left out.
    QVERIFY2(probe.LongestOwnGapMs() < ScaledMs(KStallBoundMs),
             qPrintable(QString("the window stalled for %1 ms").arg(probe.LongestOwnGapMs())));
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    VideoFilesManager::Instance();
    TestStoryRevival test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_storyrevival.moc"
