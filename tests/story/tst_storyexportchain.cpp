// The story export's job chain without a window, over a real library of generated camera
// videos: what it reports and in which order, a source that is gone, a source on a slow
// card read beside the event loop, a card that stops answering, the soundtrack and outro as
// they were at the start, and the movie flushed before it takes its name.
#include "CommitEvents.h"
#include "ExportControl.h"
#include "FileCommit.h"
#include "GuiStallProbe.h"
#include "HighlightTestMedia.h"
#include "LocalLibrary.h"
#include "LogCapture.h"
#include "MovieFixture.h"
#include "MovieInfo.h"
#include "OstrelMorvelSettings.h"
#include "SlowFolder.h"
#include "StoryManager.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"
#include "VideoFilesManager.h"
#include "private/StoryExportChain.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Varnesk;
using VarneskTest::CameraHighlight;

namespace {

const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904
const char KRideVideo[] = "KV_0001.MP4"; // 10 s: a highlight from 1 s to 4 s
const char KGoneVideo[] = "KV_0002.MP4"; // removed by the case that needs a source gone
const QByteArray KMadeBefore("the movie made before");

OstrelMorvelSettings* Settings()
{
    return OstrelMorvelSettings::Current();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Writes down what a chain reports, in order: "began:<maximum>", "item:<source>",
// "finished:<path>", "failed"; the progress steps are summed apart.
class ChainLog : public QObject
{
public:
    explicit ChainLog(StoryExportChain* chain)
    {
        connect(chain, &StoryExportChain::Began, this, [this](int maximum, const HlTranscodeAnalysisData&) {
            events << QString("began:%1").arg(maximum);
        });
        connect(chain, &StoryExportChain::Progressed, this, [this](int steps) {
            progress += steps;
            progressBeforeBegan = progressBeforeBegan || events.isEmpty();
        });
        connect(chain, &StoryExportChain::ItemStarted, this, [this](const HlTranscodeAnalysisData& item) {
            events << "item:" + QFileInfo(item.sourcePath).fileName();
        });
        connect(chain, &StoryExportChain::Finished, this,
                [this](const QString& path) { events << "finished:" + path; });
        connect(chain, &StoryExportChain::Failed, this, [this]() { events << "failed"; });
    }

    QStringList events;
    qint64 progress = 0;
    bool progressBeforeBegan = false;
};

} // namespace

class TestStoryExportChain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportReportsInOrder();
    void outroNotYetReadIsReadWithTheSources();
    void unreadableOutroIsLeftOutAndSaid();
    void goneSourceFailsBeforeTheWorkBegins();
    void slowSourceIsReadBesideTheLoop();
    void cardThatStopsAnsweringHoldsNeitherCancelNorClose();
    void soundtrackIsTakenAtTheStart_data();
    void soundtrackIsTakenAtTheStart();

private:
    LibraryHighlight H(const QString& name) const { return m_media.Highlights(m_library, name).value(0); }
    QStringList ExportTemporaries() const
    {
        return Entries(m_tmp).filter(QRegularExpression("^story-export|^trhl"));
    }
    // A folder of its own holding `name` with KMadeBefore.
    QString MadeBefore(const QString& folder, const QString& name) const;

    std::unique_ptr<LogCapture> m_log;
    VarneskTest::HighlightTestMedia m_media;
    DbManager* m_db = nullptr;
    LocalLibrary* m_library = nullptr;
    QTemporaryDir m_dir;
    QString m_tmp;
    QString m_music;
};

QString TestStoryExportChain::MadeBefore(const QString& folder, const QString& name) const
{
    const QString path = QDir(m_dir.filePath(folder)).filePath(name);
    QFile file(path);
    if (!QDir().mkpath(m_dir.filePath(folder)) || !file.open(QIODevice::WriteOnly) || file.write(KMadeBefore) <= 0)
        return {};
    return path;
}

void TestStoryExportChain::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A temporary folder of this test only, so that what an export leaves there can be seen.
    m_tmp = m_dir.filePath("tmp");
    QVERIFY(QDir().mkpath(m_tmp));
    qputenv("TMPDIR", QFile::encodeName(m_tmp));
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_media.SetFolder(QDir(Settings()->OriginalsPath()).filePath("2024-01-01 10-00-00")));
    m_media.Write(KRideVideo, KJan2024, {CameraHighlight::Make(0, 2, 1.0f, 4.0f)}, 10);
    m_media.Write(KGoneVideo, KJan2024 + 600, {CameraHighlight::Make(0, 2, 2.0f, 4.0f)}, 10);
    QVERIFY(m_media.AddToDatabase(Settings()->AppDataPath()));
    QVERIFY(m_media.OpenLibrary(Settings()->AppDataPath(), this, m_db, m_library));
    for (const char* name : {KRideVideo, KGoneVideo})
        QVERIFY2(H(name).GetTag().end > 0, name);
    m_music = m_dir.filePath("tone.mp3");
    QVERIFY(VarneskTest::MakeMovie(m_music, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=6",
                                             "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"}));
}

void TestStoryExportChain::cleanupTestCase()
{
    delete m_library;
    m_library = nullptr;
    m_log.reset();
}

void TestStoryExportChain::exportReportsInOrder()
{
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H(KRideVideo)});
    story.SetOutroOn(false);
    const QString destination = MadeBefore("whole", "Ride.MP4");
    QVERIFY(!destination.isEmpty());
    StoryExportChain chain(&story);
    ChainLog log(&chain);
    QStringList commits;
    std::mutex commitsMutex;
    FileCommit::SetObserver([&](const QString& event) {
        std::lock_guard<std::mutex> lock(commitsMutex);
        commits << event;
    });
    auto observed = qScopeGuard([] { FileCommit::SetObserver(nullptr); });

    QVERIFY(chain.Start(destination));
    QVERIFY(chain.IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!chain.IsRunning(), VarneskTest::ScaledMs(60000));
    FileCommit::SetObserver(nullptr);
    // The movie's data was on the disk before it took the destination's name.
    QCOMPARE(VarneskTest::CommitFault(commits, destination), QString());
    // 100 per second of the 3 s item, 5 % on top; the progress never passes it.
    QCOMPARE(log.events, (QStringList{"began:315", "finished:" + destination}));
    QVERIFY(!log.progressBeforeBegan);
    QVERIFY2(log.progress > 0 && log.progress <= 315, qPrintable(QString::number(log.progress)));
    QVERIFY(!chain.IsRunning());
    const double length =
        VarneskTest::ProbeMovie(destination).value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - 3.0) <= 0.15, qPrintable(QString::number(length)));
    QCOMPARE(Entries(QFileInfo(destination).absolutePath()), QStringList{"Ride.MP4"});
    QTRY_COMPARE(ExportTemporaries(), QStringList());
    // Nothing is exported from an empty story.
    story.StartOver();
    QVERIFY(!chain.Start(destination));
    QVERIFY(!chain.IsRunning());
}

void TestStoryExportChain::outroNotYetReadIsReadWithTheSources()
{
    // A new model reads the outro on a worker: an export started before that read has landed
    // reads the outro's length itself, and the movie still ends with the outro.
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H(KRideVideo)});
    QVERIFY(story.IsOutroOn());
    QString outroPath;
    QVERIFY(StoryManager::GetOutroFilePath(outroPath));
    MovieInfo outroInfo;
    QVERIFY(outroInfo.Load(outroPath, false));
    const double outro = outroInfo.DurationSeconds();
    QVERIFY(outro > 2.0);
    const QString destination = MadeBefore("outro", "Ride.MP4");
    QVERIFY(!destination.isEmpty());
    StoryExportChain chain(&story);
    ChainLog log(&chain);

    QVERIFY(!story.GetOutroMovieInfo().IsValid());
    QVERIFY(chain.Start(destination));
    QTRY_VERIFY_WITH_TIMEOUT(!chain.IsRunning(), VarneskTest::ScaledMs(60000));
    // The 3 s item and the outro, 100 per second, 5 % on top.
    const int maximum = int((300 + 100 * outro) * 1.05);
    QVERIFY2(log.events.size() == 2 && log.events.last() == "finished:" + destination, qPrintable(log.events.join(' ')));
    const int began = log.events.first().mid(int(strlen("began:"))).toInt();
    QVERIFY2(std::abs(began - maximum) <= 1, qPrintable(log.events.first()));
    const double length =
        VarneskTest::ProbeMovie(destination).value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - (3.0 + outro)) <= 0.15, qPrintable(QString::number(length)));
    QTRY_COMPARE(ExportTemporaries(), QStringList());
}

void TestStoryExportChain::unreadableOutroIsLeftOutAndSaid()
{
    // The outro's copy keeps its size but holds no movie: the story is made without it, and
    // the chain names the outro it left out.
    QString outroPath;
    QVERIFY(StoryManager::GetOutroFilePath(outroPath));
    const qint64 size = QFileInfo(outroPath).size();
    auto restore = qScopeGuard([outroPath]() { QFile::remove(outroPath); });
    {
        QFile outro(outroPath);
        QVERIFY(outro.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(outro.write(QByteArray(int(size), '\0')), size);
    }
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H(KRideVideo)});
    QVERIFY(story.IsOutroOn());
    const QString destination = MadeBefore("no-outro", "Ride.MP4");
    QVERIFY(!destination.isEmpty());
    StoryExportChain chain(&story);
    ChainLog log(&chain);
    QVERIFY(chain.Start(destination));
    QTRY_VERIFY_WITH_TIMEOUT(!chain.IsRunning(), VarneskTest::ScaledMs(60000));
    QVERIFY2(log.events.size() == 2 && log.events.last() == "finished:" + destination, qPrintable(log.events.join(' ')));
    QCOMPARE(chain.OutroLeftOut(), outroPath);
    const double length =
        VarneskTest::ProbeMovie(destination).value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - 3.0) <= 0.15, qPrintable(QString::number(length)));
}

void TestStoryExportChain::goneSourceFailsBeforeTheWorkBegins()
{
    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H(KRideVideo), H(KGoneVideo)});
    story.SetOutroOn(false);
    VideoFilesManager::Instance()->ReleaseMovieFile(m_media.Path(KGoneVideo));
    QVERIFY(QFile::remove(m_media.Path(KGoneVideo)));
    const QString destination = MadeBefore("gone", "Gone.MP4");
    QVERIFY(!destination.isEmpty());
    StoryExportChain chain(&story);
    ChainLog log(&chain);
    QSignalSpy failed(&chain, &StoryExportChain::Failed);

    QVERIFY(chain.Start(destination));
    QVERIFY(failed.wait(VarneskTest::ScaledMs(30000)));
    // Reported alone: no work began, no progress.
    QCOMPARE(log.events, QStringList{"failed"});
    QCOMPARE(log.progress, 0);
    QVERIFY(!chain.IsRunning());
    QCOMPARE(Contents(destination), KMadeBefore);
    QCOMPARE(Entries(QFileInfo(destination).absolutePath()), QStringList{"Gone.MP4"});
    QCOMPARE(ExportTemporaries(), QStringList());
}

void TestStoryExportChain::slowSourceIsReadBesideTheLoop()
{
    if (::geteuid() != 0)
        QSKIP("needs a FUSE folder of its own, which only the superuser mounts here");
    const QString path = m_media.Path(KRideVideo);
    VideoFilesManager::Instance()->ReleaseMovieFile(path);
    QTemporaryDir aside;
    // Every answer of the card comes half a second late.
    auto slow = std::make_unique<VarneskTest::SlowFolder>(m_media.Folder(), aside.filePath("card"), 500);
    if (!slow->IsMounted())
        QSKIP(qPrintable(slow->Error()));
    auto release = qScopeGuard([&] {
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        slow.reset();
    });

    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H(KRideVideo)});
    story.SetOutroOn(false);
    const QString destination = MadeBefore("slow", "Slow.MP4");
    QVERIFY(!destination.isEmpty());
    StoryExportChain chain(&story);
    ChainLog log(&chain);

    // Reading the source's type takes many of the card's answers (seconds); meanwhile the loop
    // turns. The reference: the idle loop's longest stall, measured on the same thread in this
    // run; both are the thread's own time (without its waits for a processor of a busy machine).
    VarneskTest::GuiStallProbe probe;
    probe.Start();
    QTest::qWait(1500);
    probe.Stop();
    const qint64 idle = probe.LongestOwnGapMs();
    QElapsedTimer clock;
    clock.start();
    probe.Start();
    QVERIFY(chain.Start(destination));
    const qint64 startMs = clock.elapsed();
    QTest::qWait(1500);
    probe.Stop();
    const qint64 stall = probe.LongestOwnGapMs();
    QVERIFY(chain.IsRunning());
    QVERIFY(log.events.isEmpty());
    // A cancel while the type is read: nothing more is reported, nothing is left.
    chain.Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!chain.IsRunning(), VarneskTest::ScaledMs(60000));
    qInfo().noquote() << QString("export of a source on a card answering after 500 ms: Start took %1 ms, the loop's "
                                 "longest stall %2 ms in the read's first 1.5 s (idle: %3 ms), ended after the "
                                 "cancel at %4 ms")
                             .arg(startMs).arg(stall).arg(idle).arg(clock.elapsed());
    QCOMPARE(log.events, QStringList());
    QCOMPARE(Contents(destination), KMadeBefore);
    // A step still waiting for the card's answers was left to end on its own: the temporary
    // folder goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(ExportTemporaries(), QStringList(), VarneskTest::ScaledMs(60000));
    QVERIFY2(stall < 250 + 3 * idle, qPrintable(QString("a stall of %1 ms (idle: %2 ms)").arg(stall).arg(idle)));
}

void TestStoryExportChain::cardThatStopsAnsweringHoldsNeitherCancelNorClose()
{
    if (::geteuid() != 0)
        QSKIP("needs a FUSE folder of its own, which only the superuser mounts here");
    const QString path = m_media.Path(KRideVideo);
    // The card stops answering in the highlight's middle (1 s to 4 s).
    VarneskTest::FuseFolder::Options options;
    options.blockingFile = KRideVideo;
    options.blockingRanges << VarneskTest::PacketBytes(path, 2.0, 3.0);
    QVERIFY(options.blockingRanges.first().second > options.blockingRanges.first().first);

    for (const QString& how : {QString("cancel"), QString("close"), QString("end")}) {
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        QTemporaryDir aside;
        auto card = std::make_unique<VarneskTest::SlowFolder>(m_media.Folder(), aside.filePath("card"), options);
        if (!card->IsMounted())
            QSKIP(qPrintable(card->Error()));
        // A chain that waits for the card for good fails here instead of hanging.
        card->Fuse()->UnmountAfter(15000);
        auto release = qScopeGuard([&] {
            VideoFilesManager::Instance()->ReleaseMovieFile(path);
            card.reset();
        });
        StoryManager story(m_library, m_db, nullptr);
        story.AddHighlightsToStory({H(KRideVideo)});
        story.SetOutroOn(false);
        const QString destination = MadeBefore("dead-card-" + how, "Dead.MP4");
        QVERIFY(!destination.isEmpty());
        auto chain = std::make_unique<StoryExportChain>(&story);
        ChainLog log(chain.get());
        QVERIFY(chain->Start(destination));
        QTRY_VERIFY_WITH_TIMEOUT(card->Fuse()->ReadIsBlocked(), VarneskTest::ScaledMs(60000));

        // Cancel, or the window's close (its cancel and the editor's end), or the editor's end
        // alone (an export nobody cancelled: the end stops it all the same).
        QElapsedTimer clock;
        clock.start();
        if (how != "end")
            chain->Cancel();
        if (how == "cancel")
            QVERIFY(QTest::qWaitFor([&chain]() { return !chain->IsRunning(); }, 20000));
        else
            chain.reset();
        const qint64 endedMs = clock.elapsed();
        qInfo().noquote()
            << QString("%1 while a read of the card does not come back: done after %2 ms").arg(how).arg(endedMs);
        QVERIFY2(endedMs < VarneskTest::ScaledMs(2000), qPrintable(QString::number(endedMs)));
        QCOMPARE(ExportControl::ExportsLeftBehind(), 1);
        QVERIFY(!log.events.contains("failed") && !log.events.contains("finished:" + destination));

        // The card goes: the step left behind ends and its temporary files go with it.
        release.dismiss();
        VideoFilesManager::Instance()->ReleaseMovieFile(path);
        card.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ExportControl::ExportsLeftBehind(), 0, VarneskTest::ScaledMs(60000));
        QTRY_COMPARE(ExportTemporaries(), QStringList());
        QCOMPARE(Contents(destination), KMadeBefore);
        QCOMPARE(Entries(QFileInfo(destination).absolutePath()), QStringList{"Dead.MP4"});
    }
}

void TestStoryExportChain::soundtrackIsTakenAtTheStart_data()
{
    QTest::addColumn<QString>("soundtrack");
    QTest::addColumn<bool>("made");
    // The story's soundtrack changes and its file goes once the export has begun: the export
    // mixes what the story had when it started.
    QTest::newRow("changed and removed after the start") << "removed" << true;
    // A pipe is refused at once instead of waiting for a writer that never comes.
    QTest::newRow("a pipe") << "pipe" << false;
}

void TestStoryExportChain::soundtrackIsTakenAtTheStart()
{
    QFETCH(QString, soundtrack);
    QFETCH(bool, made);
    QTemporaryDir folder;
    QString music = folder.filePath("music.mp3");
    if (soundtrack == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(music).constData(), 0600), 0);
    else
        QVERIFY(QFile::copy(m_music, music));

    StoryManager story(m_library, m_db, nullptr);
    story.AddHighlightsToStory({H(KRideVideo)});
    story.SetOutroOn(true);
    story.SetMusicFilePath(music);
    QString outroPath;
    QVERIFY(StoryManager::GetOutroFilePath(outroPath));
    MovieInfo outroInfo;
    QVERIFY(outroInfo.Load(outroPath, false));
    const QString destination = MadeBefore("soundtrack-" + soundtrack, "Music.MP4");
    QVERIFY(!destination.isEmpty());
    StoryExportChain chain(&story);
    ChainLog log(&chain);
    connect(&chain, &StoryExportChain::Began, this, [&]() {
        story.SetMusicFilePath(folder.filePath("another.mp3"));
        story.SetOutroOn(false);
        QFile::remove(music);
    });
    const int mixes = m_log->Text().count("AddMusicToVideo succeeded");
    // Before the chain goes: whatever still waits on the pipe gets its end (a program that
    // opens it for good would hold the chain's end).
    auto unblock = qScopeGuard([&music, &soundtrack] {
        if (soundtrack != "pipe")
            return;
        const int fd = ::open(QFile::encodeName(music).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    QVERIFY(chain.Start(destination));
    QTRY_VERIFY_WITH_TIMEOUT(!chain.IsRunning(), VarneskTest::ScaledMs(60000));
    if (!made) {
        QCOMPARE(log.events, QStringList{"failed"});
        QVERIFY(m_log->Contains(music + " is not a regular file"));
        QCOMPARE(Contents(destination), KMadeBefore);
        QCOMPARE(ExportTemporaries(), QStringList());
        return;
    }
    QCOMPARE(log.events.last(), "finished:" + destination);
    QCOMPARE(m_log->Text().count("AddMusicToVideo succeeded"), mixes + 1);
    // The 3 s item and the outro, the outro after the mixed part.
    const double length =
        VarneskTest::ProbeMovie(destination).value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(std::abs(length - (3.0 + outroInfo.DurationSeconds())) <= 0.15, qPrintable(QString::number(length)));
    QTRY_COMPARE(ExportTemporaries(), QStringList());
}

int main(int argc, char* argv[])
{
    VarneskTest::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    VarneskTest::TestServices services("korvane.example");
    VideoFilesManager::Instance();
    TestStoryExportChain test;
    const int result = QTest::qExec(&test, argc, argv);
    VideoFilesManager::Release();
    return result;
}

#include "tst_storyexportchain.moc"
