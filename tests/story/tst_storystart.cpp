// The real program started over a saved story of 100 items cut from 100 camera files: its GUI
// thread opens none of the story's files (they open off it, whatever the story's size), its
// window answers a window manager's pings from the moment it shows through the restore of the
// story and the opening of its files, and the story's first element is loaded. Which files the
// GUI thread opens comes from a library preloaded into the program (OpenWatch.c); the window is
// watched from outside; the moments come from the program's log and its open files. The start's
// figures are printed.
//
// The program under test is the one in VARNESK_TEST_BIN_DIR, so that another build of it can
// be measured by the same means.
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "DesktopProgramCopy.h"
#include "HighlightTestMedia.h"
#include "StoryState.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "WindowPingProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTime>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/types.h>

using VarneskTest::CameraHighlight;
using VarneskTest::DesktopProgramCopy;
using VarneskTest::TestEnvironment;
using VarneskTest::WindowPingProbe;

namespace {

const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904
const int KItems = 100;
// How long the probe goes on after everything was there: what follows the last file's opening
// on the GUI thread (the strip's layout, the first pictures) is watched too.
const int KAfterMs = 1000;
const char KFirstElementLine[] = "StoryStreamer::LoadPlayableItem: creating private streamer";

// How many of the files in the folder the process holds open.
int OpenFilesBelow(qint64 pid, const QString& folder)
{
    const QString prefix = folder + '/';
    QSet<QString> files;
    const QFileInfoList entries =
        QDir(QString("/proc/%1/fd").arg(pid)).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString target = entry.symLinkTarget();
        if (target.startsWith(prefix))
            files.insert(target);
    }
    return files.size();
}

// The time of day of the first log line holding the text, searched from `from` on; null when
// there is none.
QTime LineTime(const QString& log, const QString& text, int from = 0)
{
    const int at = log.indexOf(text, from);
    if (at < 0)
        return QTime();
    const int start = log.lastIndexOf('\n', at) + 1;
    return QTime::fromString(log.mid(start, 12), "hh:mm:ss.zzz");
}

// Milliseconds from one time of day to a later one, across midnight too.
qint64 Between(const QTime& from, const QTime& to)
{
    qint64 ms = from.msecsTo(to);
    if (ms < -12 * 3600 * 1000)
        ms += 24 * 3600 * 1000;
    return ms;
}

// What one start showed; times in milliseconds, after the window showed unless told.
struct StartFigures
{
    qint64 shownMs = -1; // after the start
    qint64 firstAnswerMs = -1;
    qint64 restoredMs = -1;
    qint64 firstElementMs = -1;
    qint64 allOpenMs = -1;
    qint64 longestMs = -1;
    qint64 longestEndMs = -1;
    qint64 longestFromRestoreMs = -1; // of the gaps that ended after the restore's log line
    int answered = 0;
    int sent = 0;
    int windows = 0;
    // What the GUI thread itself opened below the watched folders.
    QStringList guiThreadOpens;

    QString Text(int items) const
    {
        return QString("%1 items: window shown %2 ms after the start, first answered %3 ms later; after it showed, "
                       "the story restored at %4 ms, its first element loaded at %5 ms, all its files open at %6 "
                       "ms; longest stall %7 ms, ended at %8 ms; from the restore on %9 ms (%10 of %11 pings answered, %12 "
                       "windows)")
            .arg(items)
            .arg(shownMs)
            .arg(firstAnswerMs)
            .arg(restoredMs)
            .arg(firstElementMs)
            .arg(allOpenMs)
            .arg(longestMs)
            .arg(longestEndMs)
            .arg(longestFromRestoreMs)
            .arg(answered)
            .arg(sent)
            .arg(windows);
    }
};

} // namespace

class TestStoryStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedStoryStartsWithoutStall();

private:
    QString DataFolder() const { return m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel"; }
    QString LogText() const { return VarneskTest::ReadLogFolder(DataFolder() + "/Logs"); }
    QString Db() const { return DataFolder() + "/KorvaneOstrelMorvel.db"; }
    // Saves the story of the first `count` items.
    bool SaveStory(int count);
    // Starts the program, watches it until its story of `items` items is restored, its first
    // element loaded and every file of it open (and KAfterMs more), then ends it with the quit
    // signal.
    void Start(int items, StartFigures& figures);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DesktopProgramCopy> m_program;
    VarneskTest::HighlightTestMedia m_media;
    QList<QPair<QString, CameraHighlight>> m_items;
};

void TestStoryStart::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->IsValid());
    QVERIFY(QDir().mkpath(m_env->Root() + "/tmp"));
    qputenv("TMPDIR", QFile::encodeName(m_env->Root() + "/tmp"));
    m_program = std::make_unique<DesktopProgramCopy>(m_env->Root() + "/bin");
    QVERIFY(m_program->IsValid());

    // 100 camera videos of a second each (160x90), one highlight in each, all in the library.
    QVERIFY(m_media.SetFolder(m_env->Root() + "/videos"));
    for (int i = 0; i < KItems; ++i) {
        const QString name = QString("KV_%1.MP4").arg(i + 1, 4, 10, QChar('0'));
        const CameraHighlight highlight = CameraHighlight::Make(0, 2, 0.2f, 0.9f);
        m_media.Write(name, KJan2024 + quint32(i) * 600, {highlight}, 1, 2);
        QVERIFY2(QFileInfo(m_media.Path(name)).size() > 0, qPrintable(name));
        m_items.append({name, highlight});
    }
    QVERIFY(QDir().mkpath(DataFolder()));
    QVERIFY(m_media.AddToDatabase(DataFolder()));
}

void TestStoryStart::cleanupTestCase()
{
    m_program.reset();
    m_env.reset();
}

bool TestStoryStart::SaveStory(int count)
{
    // One item per video, with the outro, as a user leaves it.
    Varnesk::DbManager db(DataFolder(), nullptr);
    if (!db.InitDBManager())
        return false;
    Varnesk::DbManager::StoryDbEntry story;
    story.id = QUuid::createUuid();
    story.storyName = "Rides";
    story.isOutroOn = true;
    for (int i = 0; i < count; ++i)
        story.highlights << VarneskTest::SavedStoryItem(i, m_media.Path(m_items.at(i).first), m_items.at(i).second);
    return db.SaveStory(story)
        && VarneskTest::Sql(Db(), "select count(*) from story_highlight") == QString::number(count);
}

void TestStoryStart::Start(int items, StartFigures& figures)
{
    const QString videos = QFileInfo(m_media.Folder()).canonicalFilePath();
    const QString restoredLine = QString("restored %1 of %1 items.").arg(items);
    const int restoresBefore = LogText().count(restoredLine);
    // The lines of this run follow those of the earlier runs.
    const int logStart = LogText().size();

    // What the GUI thread opens below the videos' folder and the program's data folder.
    const QString opensLog = m_env->Root() + QString("/gui-thread-opens-%1.txt").arg(items);
    QFile::remove(opensLog);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", VARNESK_OPEN_WATCH_LIBRARY);
    environment.insert("VARNESK_OPEN_WATCH_BELOW",
                       QStringList({m_media.Folder(), videos, DataFolder(), QFileInfo(DataFolder()).canonicalFilePath()})
                           .join(':'));
    environment.insert("VARNESK_OPEN_WATCH_LOG", opensLog);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(m_program->Program(), QStringList());
    QVERIFY(process.waitForStarted(VarneskTest::ScaledMs(10000)));
    auto end = qScopeGuard([&process] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(VarneskTest::ScaledMs(10000));
        }
    });

    // From the moment the window shows.
    while (!WindowPingProbe::FindShownWindow("Morvel") && clock.elapsed() < VarneskTest::ScaledMs(60000)
           && process.state() == QProcess::Running)
        QTest::qWait(10);
    WindowPingProbe probe;
    QVERIFY2(probe.Start("Morvel"), "the program's window is not shown");
    figures.shownMs = clock.elapsed();
    const QTime shownAt = QTime::currentTime();

    // Until the story is restored, its first element loaded and every file of it open.
    const auto ready = [&]() {
        if (figures.allOpenMs < 0 && OpenFilesBelow(process.processId(), videos) >= items)
            figures.allOpenMs = clock.elapsed() - figures.shownMs;
        const QString log = LogText();
        const int restored = log.indexOf(restoredLine, logStart);
        return figures.allOpenMs >= 0 && restored >= 0 && log.indexOf(KFirstElementLine, restored) >= 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ready() || process.state() != QProcess::Running, VarneskTest::ScaledMs(60000));
    QVERIFY2(process.state() == QProcess::Running, "the program ended during its start");
    QTest::qWait(KAfterMs);
    figures.longestMs = probe.Stop();
    figures.longestEndMs = probe.LongestEndMs();
    figures.firstAnswerMs = probe.FirstAnswerMs();
    figures.answered = probe.Answered();
    figures.sent = probe.Sent();
    figures.windows = probe.Windows();

    const QString log = LogText();
    const QTime restoredAt = LineTime(log, restoredLine, logStart);
    const QTime firstElementAt = LineTime(log, KFirstElementLine, log.indexOf(restoredLine, logStart));
    QVERIFY(restoredAt.isValid() && firstElementAt.isValid());
    figures.restoredMs = Between(shownAt, restoredAt);
    figures.firstElementMs = Between(shownAt, firstElementAt);
    figures.longestFromRestoreMs = probe.LongestEndingFrom(figures.restoredMs);
    qInfo().noquote() << figures.Text(items);
    // The window answered the probe all along.
    QVERIFY2(figures.answered > figures.sent / 2, qPrintable(figures.Text(items)));

    // The quit signal ends the run as the window's close does, the story kept.
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(VarneskTest::ScaledMs(20000)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(LogText().count(restoredLine), restoresBefore + 1);
    QCOMPARE(VarneskTest::Sql(Db(), "select count(*) from story_highlight"), QString::number(items));
    QFile opens(opensLog);
    if (opens.open(QIODevice::ReadOnly))
        figures.guiThreadOpens = QString::fromLocal8Bit(opens.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestStoryStart::savedStoryStartsWithoutStall()
{
    // A user with a saved story has started the program before: the first start in a new home
    // fills what later starts find ready (the sound framework's plugin registry, the GL shader
    // cache, the outro's copy).
    QVERIFY(SaveStory(KItems));
    QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 120000), 0);

    StartFigures figures;
    Start(KItems, figures);
    if (QTest::currentTestFailed())
        return;
    const QString videos = QFileInfo(m_media.Folder()).canonicalFilePath();
    QStringList storyFiles;
    for (const QString& path : figures.guiThreadOpens) {
        if (path.startsWith(m_media.Folder() + '/') || path.startsWith(videos + '/'))
            storyFiles << path;
    }
    // The watch itself works: the GUI thread opens the library's database.
    QVERIFY2(figures.guiThreadOpens.filter("KorvaneOstrelMorvel.db").size() > 0,
             qPrintable(figures.guiThreadOpens.join('\n')));
    // The story's files are opened off the GUI thread, all hundred of them.
    QVERIFY2(storyFiles.isEmpty(), qPrintable(QString("the GUI thread opened %1 of the story's files: %2")
                                                  .arg(storyFiles.size())
                                                  .arg(storyFiles.mid(0, 5).join(", "))));
}

QTEST_GUILESS_MAIN(TestStoryStart)
#include "tst_storystart.moc"
