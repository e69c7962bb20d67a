// The saved story in the real program: kills at any moment of the start, a library disk that
// is not mounted, the requests to end the program that come as signals, and kills while the
// story is being edited.
#include "CameraMp4Fixture.h"
#include "DbManager.h"
#include "DesktopProgramCopy.h"
#include "HighlightTestMedia.h"
#include "StoryState.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "ThreadStacks.h"
#include "X11Windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>

#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Last: Xlib's macros would clash with the Qt headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using VarneskTest::CameraHighlight;
using VarneskTest::DesktopProgramCopy;
using VarneskTest::TestEnvironment;

namespace {

const quint32 KJan2024 = 3786912000u; // 2024-01-01T00:00:00Z in seconds since 1904

// Gives the program's window the keyboard focus and types Ctrl+Q through the X test
// extension, as a user would. The extension's library is opened at run time.
// Types a key (with Control when asked) through the X test extension. With `focusProgram`
// the program's main window is raised and given the focus first; otherwise the key goes to
// whatever has the focus (a question the program shows).
QString TypeKey(KeySym key, bool control, bool focusProgram)
{
    using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);
    void* library = dlopen("libXtst.so.6", RTLD_NOW);
    const auto fakeKey = library ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    if (!fakeKey)
        return "no X test extension library";
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return "no display";
    QString error;
    const Window window =
        focusProgram ? VarneskTest::FindShownWindow(display, DefaultRootWindow(display), "Morvel") : 0;
    if (focusProgram && !window) {
        error = "the program's window is not shown";
    } else {
        if (window) {
            XRaiseWindow(display, window);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
        }
        const unsigned int controlCode = control ? XKeysymToKeycode(display, XK_Control_L) : 0;
        const unsigned int code = XKeysymToKeycode(display, key);
        if (controlCode)
            fakeKey(display, controlCode, True, 300);
        fakeKey(display, code, True, 50);
        fakeKey(display, code, False, 50);
        if (controlCode)
            fakeKey(display, controlCode, False, 50);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return error;
}

} // namespace

class TestStoryProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedAtAnyMomentKeepsTheStory();
    void unmountedLibraryDiskKeepsTheStory();
    void quitSignalClosesLikeTheWindow_data();
    void quitSignalClosesLikeTheWindow();
    void quitKeyClosesTheWindow();
    void soundtrackOnAPipeIsDropped();
    void hugeStoryStartsBounded();
    void startRemovesWhatKilledRunsLeft();
    void libraryAwayAndBackKeepsEveryItem();
    // Last: it leaves another story saved.
    void killedWhileEditingKeepsEveryOlderChange();

private:
    QString DataFolder() const { return m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel"; }
    QString Db() const { return DataFolder() + "/KorvaneOstrelMorvel.db"; }
    QString LogText() const { return VarneskTest::ReadLogFolder(DataFolder() + "/Logs"); }
    QString Dump() const;
    QString IntegrityCheck() const { return VarneskTest::Sql(Db(), "pragma integrity_check"); }
    // The saved story as StoryState writes it; empty when there is none.
    QString SavedState() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DesktopProgramCopy> m_program;
    VarneskTest::HighlightTestMedia m_media;
    QString m_saved;
};

QString TestStoryProgram::Dump() const
{
    QByteArray output;
    if (VarneskTest::RunProcess("sqlite3", {Db(), ".dump story story_highlight story_highlight_overlay"}, &output)
        != 0)
        return "sqlite3 failed";
    return QString::fromUtf8(output);
}

QString TestStoryProgram::SavedState() const
{
    Varnesk::DbManager db(DataFolder(), nullptr);
    bool found = false;
    Varnesk::DbManager::StoryDbEntry story;
    if (!db.InitDBManager() || !db.GetLastStory(found, story))
        return "unreadable";
    return found ? VarneskTest::StoryState(story) : QString();
}

void TestStoryProgram::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->IsValid());
    // The temporary folders of the programs and helpers this test starts are its own.
    QVERIFY(QDir().mkpath(m_env->Root() + "/tmp"));
    qputenv("TMPDIR", QFile::encodeName(m_env->Root() + "/tmp"));
    m_program = std::make_unique<DesktopProgramCopy>(m_env->Root() + "/bin");
    QVERIFY(m_program->IsValid());

    // Two videos in the library and a saved story of three of their highlights.
    QVERIFY(m_media.SetFolder(m_env->Root() + "/videos"));
    const QList<CameraHighlight> first = {CameraHighlight::Make(0, 2, 1.0f, 3.0f), CameraHighlight::Make(1, 2, 4.0f, 6.0f)};
    const QList<CameraHighlight> second = {CameraHighlight::Make(0, 4, 2.0f, 5.0f)};
    m_media.Write("KV_0001.MP4", KJan2024, first);
    m_media.Write("KV_0002.MP4", KJan2024 + 600, second);
    QVERIFY(QDir().mkpath(DataFolder()));
    QVERIFY(m_media.AddToDatabase(DataFolder()));

    Varnesk::DbManager db(DataFolder(), nullptr);
    QVERIFY(db.InitDBManager());
    Varnesk::DbManager::StoryDbEntry story;
    story.id = QUuid::createUuid();
    story.storyName = "Saved before";
    story.isOutroOn = true;
    const QList<QPair<QString, CameraHighlight>> items = {
        {"KV_0002.MP4", second.at(0)}, {"KV_0001.MP4", first.at(0)}, {"KV_0001.MP4", first.at(1)}};
    for (int i = 0; i < items.size(); ++i) {
        Varnesk::DbManager::StoryHighlightDbEntry item =
            VarneskTest::SavedStoryItem(i, m_media.Path(items.at(i).first), items.at(i).second, i == 1 ? 0.0f : 1.0f);
        Varnesk::DbManager::StoryHighlightOverlayDbEntry overlay;
        overlay.id = QUuid::createUuid();
        overlay.storyHighlightId = item.id;
        overlay.overlayType = 7;
        overlay.overlayOrigin = 0;
        overlay.overlayData = "1;3";
        item.overlays << overlay;
        story.highlights << item;
    }
    QVERIFY(db.SaveStory(story));
    m_saved = Dump();
    QVERIFY(m_saved.contains("Saved before"));
    QCOMPARE(VarneskTest::Sql(Db(), "select count(*) from story_highlight"), QString("3"));
}

void TestStoryProgram::cleanupTestCase()
{
    m_program.reset();
    m_env.reset();
}

void TestStoryProgram::killedAtAnyMomentKeepsTheStory()
{
    // How long a start takes here, up to the restore.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(m_program->Program(), {"--self-test"});
    QVERIFY(process.waitForStarted(VarneskTest::ScaledMs(10000)));
    QTRY_VERIFY_WITH_TIMEOUT(LogText().contains("StoryManager::LoadSavedStoryContext: restored 3 of 3 items."),
                             VarneskTest::ScaledMs(60000));
    const qint64 restoreMs = clock.elapsed();
    QVERIFY(process.waitForFinished(VarneskTest::ScaledMs(30000)));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(Dump(), m_saved);

    // Kill moments from the start to a few seconds after the restore; fixed, so a failure
    // can be repeated.
    QRandomGenerator random(20261215);
    for (int run = 0; run < 20; ++run) {
        const int delay = int(random.bounded(int(restoreMs) + 3000));
        QProcess killed;
        killed.setProcessChannelMode(QProcess::ForwardedChannels);
        killed.start(m_program->Program(), QStringList());
        QVERIFY(killed.waitForStarted(VarneskTest::ScaledMs(10000)));
        QTest::qWait(delay);
        killed.kill();
        // A killed program ends once its write under way reaches the disk, which a disk busy
        // with other work takes its time for.
        QVERIFY(killed.waitForFinished(VarneskTest::ScaledMs(60000)));
        const QString context = QString("run %1, killed after %2 ms").arg(run).arg(delay);
        QVERIFY2(IntegrityCheck() == "ok", qPrintable(context));
        QVERIFY2(Dump() == m_saved, qPrintable(context));
    }

    // The story is still there for the next start.
    const int restoresBefore = LogText().count("restored 3 of 3 items.");
    QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 60000), 0);
    QCOMPARE(LogText().count("restored 3 of 3 items."), restoresBefore + 1);
    QCOMPARE(Dump(), m_saved);
}

void TestStoryProgram::unmountedLibraryDiskKeepsTheStory()
{
    // As a library disk that is not mounted: the rows stay, the files cannot be reached.
    const QString away = m_env->Root() + "/videos-away";
    QVERIFY(QDir().rename(m_media.Folder(), away));
    QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 60000), 0);
    QVERIFY(LogText().contains("StoryManager::LoadSavedStoryContext: restored 0 of 3 items."));
    QCOMPARE(IntegrityCheck(), QString("ok"));
    QCOMPARE(Dump(), m_saved);

    QVERIFY(QDir().rename(away, m_media.Folder()));
    const int restoresBefore = LogText().count("restored 3 of 3 items.");
    QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 60000), 0);
    QCOMPARE(LogText().count("restored 3 of 3 items."), restoresBefore + 1);
    QCOMPARE(Dump(), m_saved);
}

void TestStoryProgram::quitSignalClosesLikeTheWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestStoryProgram::quitSignalClosesLikeTheWindow()
{
    QFETCH(int, signalNumber);
    const int closesBefore = LogText().count("MainWindow::Close event.");
    const int restoresBefore = LogText().count("restored 3 of 3 items.");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_program->Program(), QStringList());
    QVERIFY(process.waitForStarted(VarneskTest::ScaledMs(10000)));
    QTRY_VERIFY_WITH_TIMEOUT(LogText().count("restored 3 of 3 items.") == restoresBefore + 1, VarneskTest::ScaledMs(60000));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    // The limit is for a program that does not end; how long a close takes is the machine's.
    if (!process.waitForFinished(VarneskTest::ScaledMs(60000))) {
        const QString stacks = VarneskTest::ThreadStacks(process.processId());
        process.kill();
        process.waitForFinished(VarneskTest::ScaledMs(10000));
        QFAIL(qPrintable(QString("the program did not end %1 ms after the signal; its log ends:\n%2\nits threads:\n%3")
                             .arg(clock.elapsed())
                             .arg(LogText().right(3000), stacks)));
    }
    qInfo().noquote() << QString("the program ended %1 ms after the signal").arg(clock.elapsed());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString log = LogText();
    QVERIFY2(log.contains(QString("Quit requested by signal %1.").arg(signalNumber)), qPrintable(log.right(3000)));
    QCOMPARE(log.count("MainWindow::Close event."), closesBefore + 1);
    // Nothing was changed during the run: the saved story stays as it was.
    QCOMPARE(IntegrityCheck(), QString("ok"));
    QCOMPARE(Dump(), m_saved);
}

void TestStoryProgram::quitKeyClosesTheWindow()
{
    const int closesBefore = LogText().count("MainWindow::Close event.");
    const int questionsBefore = LogText().count("Dialog title: 'KORVANE OSTREL MORVEL'");
    const int restoresBefore = LogText().count("restored 3 of 3 items.");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_program->Program(), QStringList());
    QVERIFY(process.waitForStarted(VarneskTest::ScaledMs(10000)));
    QTRY_VERIFY_WITH_TIMEOUT(LogText().count("restored 3 of 3 items.") == restoresBefore + 1, VarneskTest::ScaledMs(60000));

    const QString error = TypeKey(XK_q, true, true);
    if (!error.isEmpty()) {
        process.kill();
        process.waitForFinished(VarneskTest::ScaledMs(10000));
        QSKIP(qPrintable(error));
    }
    // Nothing runs: the story with items is saved by the close, which asks no question.
    QVERIFY(process.waitForFinished(VarneskTest::ScaledMs(20000)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(LogText().count("MainWindow::Close event."), closesBefore + 1);
    QCOMPARE(LogText().count("Dialog title: 'KORVANE OSTREL MORVEL'"), questionsBefore);
    QCOMPARE(IntegrityCheck(), QString("ok"));
    QCOMPARE(Dump(), m_saved);
}

void TestStoryProgram::soundtrackOnAPipeIsDropped()
{
    // Opening a pipe for reading waits for a writer: the saved soundtrack must not be opened.
    const QString pipe = m_env->Root() + "/soundtrack.mp3";
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    VarneskTest::Sql(Db(), QString("update story set soundtrack_path = '%1'").arg(pipe));
    const QString saved = Dump();
    auto restore = qScopeGuard([this, pipe] {
        VarneskTest::Sql(Db(), "update story set soundtrack_path = ''");
        QFile::remove(pipe);
    });
    // Not opened and not played: shown missing, and kept saved.
    const QString warning = "StoryManager: saved soundtrack missing, not a readable regular file: " + pipe;
    const int warningsBefore = LogText().count(warning);
    const int restoresBefore = LogText().count("restored 3 of 3 items.");

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_program->Program(), QStringList());
    QVERIFY(process.waitForStarted(VarneskTest::ScaledMs(10000)));
    QTRY_VERIFY_WITH_TIMEOUT(LogText().count("restored 3 of 3 items.") == restoresBefore + 1, VarneskTest::ScaledMs(60000));
    QElapsedTimer clock;
    clock.start();
    Display* display = XOpenDisplay(nullptr);
    QVERIFY(display);
    QTRY_VERIFY_WITH_TIMEOUT(VarneskTest::FindShownWindow(display, DefaultRootWindow(display), "Morvel") != 0, VarneskTest::ScaledMs(5000));
    XCloseDisplay(display);
    QTRY_VERIFY_WITH_TIMEOUT(LogText().count(warning) == warningsBefore + 1, VarneskTest::ScaledMs(5000));
    // The window answers: the quit signal, read by its event loop, ends the program.
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(VarneskTest::ScaledMs(10000)));
    qInfo().noquote() << QString("window and warning, then the end of the program: %1 ms after the restore")
                             .arg(clock.elapsed());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The story keeps its items and the saved soundtrack stays (a share may answer again).
    QCOMPARE(IntegrityCheck(), QString("ok"));
    QCOMPARE(Dump(), saved);
}

namespace {

// A self-test run of the program: when the restore line reached the log (ms since the start,
// -1 for never) and the processor time all its threads had used by then, when it ended and its
// peak resident size, read while it ran.
struct SelfTestRun
{
    qint64 restoredMs = -1;
    qint64 restoredProcessorMs = -1;
    qint64 endedMs = -1;
    qint64 peakKb = 0;
    int exitCode = -1;
};

} // namespace

static SelfTestRun RunSelfTest(const QString& program, const std::function<QString()>& logText, const QString& line)
{
    SelfTestRun run;
    const int before = logText().count(line);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {"--self-test"});
    if (!process.waitForStarted(VarneskTest::ScaledMs(10000)))
        return run;
    const QString statusPath = QString("/proc/%1/status").arg(process.processId());
    const QString statPath = QString("/proc/%1/stat").arg(process.processId());
    // User and system time of all the process's threads (fields 14 and 15 of its stat line,
    // counted after the parenthesised name, which may hold spaces).
    const auto processorMs = [&statPath]() -> qint64 {
        QFile stat(statPath);
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        const long ticks = sysconf(_SC_CLK_TCK);
        return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / (ticks > 0 ? ticks : 100);
    };
    while (!process.waitForFinished(VarneskTest::ScaledMs(50)) && clock.elapsed() < VarneskTest::ScaledMs(60000)) {
        QFile status(statusPath);
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& entry : status.readAll().split('\n')) {
                if (entry.startsWith("VmHWM:"))
                    run.peakKb = qMax(run.peakKb, entry.mid(6).trimmed().split(' ').first().toLongLong());
            }
        }
        if (run.restoredMs < 0 && logText().count(line) > before) {
            run.restoredMs = clock.elapsed();
            run.restoredProcessorMs = processorMs();
        }
    }
    run.endedMs = clock.elapsed();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(VarneskTest::ScaledMs(10000));
        return run;
    }
    run.exitCode = process.exitCode();
    return run;
}

void TestStoryProgram::hugeStoryStartsBounded()
{
    const auto logText = [this] { return LogText(); };
    // The same start over the three saved items, for comparison on this machine.
    const SelfTestRun small = RunSelfTest(m_program->Program(), logText, "restored 3 of 3 items.");
    QCOMPARE(small.exitCode, 0);

    // 100,000 more items, all naming the first saved item's highlight, each with an overlay.
    const int added = 100000;
    QCOMPARE(VarneskTest::Sql(Db(), QString("with recursive n(i) as (select 1 union all select i + 1 from n where i "
                                            "< %1) insert into story_highlight select 'huge' || i, story_id, 2 + i, "
                                            "movie_path, highlight_id, highlight_start, highlight_end, audio_volume "
                                            "from story_highlight, n where order_num = 0;"
                                            "insert into story_highlight_overlay select 'huge-o' || id, id, 1, 0, '' "
                                            "from story_highlight where id like 'huge%';"
                                            "select count(*) from story_highlight;")
                                        .arg(added)),
             QString::number(added + 3));
    auto restore = qScopeGuard([this] {
        VarneskTest::Sql(Db(), "delete from story_highlight_overlay where id like 'huge%';"
                               "delete from story_highlight where id like 'huge%';");
    });

    const SelfTestRun huge = RunSelfTest(m_program->Program(), logText, "restored 1000 of 1000 items.");
    qInfo().noquote() << QString("3 saved items: restored after %1 ms (%2 ms of processor time), run ended after "
                                 "%3 ms, peak %4 MB")
                             .arg(small.restoredMs).arg(small.restoredProcessorMs).arg(small.endedMs)
                             .arg(small.peakKb / 1024);
    qInfo().noquote() << QString("%1 saved items: restored after %2 ms (%3 ms of processor time), run ended after "
                                 "%4 ms, peak %5 MB")
                             .arg(added + 3).arg(huge.restoredMs).arg(huge.restoredProcessorMs).arg(huge.endedMs)
                             .arg(huge.peakKb / 1024);
    QCOMPARE(huge.exitCode, 0);
    QCOMPARE(LogText().count(
                 QString("the saved story holds %1 items; only the first 1000 are restored.").arg(added + 3)),
             1);
    // What the saved rows add to the start stays within 5 s of processor time and 64 MB (the
    // program itself, with its web engine and libraries, takes most of 300 MB over a story of
    // three items here). Processor time, not the clock: other work on the same processors
    // stretches the clock, not the work the start does.
    QVERIFY(huge.restoredProcessorMs > 0 && small.restoredProcessorMs > 0);
    QVERIFY2(huge.restoredProcessorMs - small.restoredProcessorMs < 5000,
             qPrintable(QString("restored after %1 ms of processor time, %2 ms with 3 items")
                            .arg(huge.restoredProcessorMs)
                            .arg(small.restoredProcessorMs)));
    QVERIFY2(huge.peakKb > 0 && huge.peakKb - small.peakKb < 64 * 1024,
             qPrintable(QString("peak %1 kB, %2 kB with 3 items").arg(huge.peakKb).arg(small.peakKb)));
    QCOMPARE(IntegrityCheck(), QString("ok"));
}

namespace {

// Starts the helper that holds what running exports leave and gives those paths.
QStringList StartTraces(QProcess& helper, const QString& folder)
{
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationDirPath() + "/story-edit-helper", {"traces", folder});
    QElapsedTimer clock;
    clock.start();
    while (!helper.canReadLine() && clock.elapsed() < VarneskTest::ScaledMs(30000) && helper.state() != QProcess::NotRunning)
        helper.waitForReadyRead(VarneskTest::ScaledMs(100));
    const QStringList fields = QString::fromUtf8(helper.readLine()).trimmed().split('\t');
    return fields.value(0) == "TRACES" ? fields.mid(1) : QStringList();
}

} // namespace

void TestStoryProgram::startRemovesWhatKilledRunsLeft()
{
    const QString exports = m_env->Root() + "/exports";
    QVERIFY(QDir().mkpath(exports));
    // A run killed during a story export and a highlight export.
    QProcess killed;
    const QStringList left = StartTraces(killed, exports);
    QCOMPARE(left.size(), 4);
    QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
    QVERIFY(killed.waitForFinished(VarneskTest::ScaledMs(60000)));
    // A run still at its exports.
    QProcess running;
    const QStringList kept = StartTraces(running, exports);
    QCOMPARE(kept.size(), 4);
    for (const QString& path : left + kept)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    // A killed update install: its staging folder beside an installation of the program.
    const QString parent = m_env->Root() + "/opt";
    DesktopProgramCopy installed(parent + "/Korvane Ostrel Morvel/bin");
    QVERIFY(installed.IsValid());
    const QString staging = parent + "/.Korvane Ostrel Morvel-update-Xy12Zw";
    QVERIFY(QDir().mkpath(staging + "/Korvane Ostrel Morvel/bin"));
    QVERIFY(QFile::copy(installed.Program(), staging + "/Korvane Ostrel Morvel/bin/korvane-ostrel-morvel"));

    // What is not left over: the destination, a hidden file of another name, a folder of
    // another prefix, and (as root) folders of the same patterns that belong to another user.
    QStringList others = {exports + "/My story.MP4", exports + "/.Other-Ab12Cd.mp4"};
    for (const QString& path : others) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    others << parent + "/.Korvane Ostrel Morvel-settings" << parent + "/Korvane Ostrel Morvel";
    QVERIFY(QDir().mkpath(others.at(2)));
    if (::geteuid() == 0) {
        const QStringList foreign = {m_env->Root() + "/tmp/story-export-Fo12Rn",
                                     parent + "/.Korvane Ostrel Morvel-update-Fo12Rn"};
        for (const QString& folder : foreign) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(VarneskTest::RunProcess("touch", {"-d", "2020-01-01", folder}), 0);
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        others << foreign;
    }

    QCOMPARE(VarneskTest::RunProcess(installed.Program(), {"--self-test"}, nullptr, 60000), 0);
    for (const QString& path : left + QStringList{staging})
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString& path : kept + others)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(LogText().contains("Removed what an earlier run left: " + staging));

    // Once that run has ended too, the next start removes its files.
    running.kill();
    QVERIFY(running.waitForFinished(VarneskTest::ScaledMs(10000)));
    QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 60000), 0);
    for (const QString& path : kept)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString& path : others)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
}

void TestStoryProgram::libraryAwayAndBackKeepsEveryItem()
{
    // The saved items as video and highlight id, in story order.
    const auto items = [this] {
        return VarneskTest::Sql(Db(), "select movie_path || '|' || highlight_id from story_highlight order by order_num")
            .split('\n', Qt::SkipEmptyParts);
    };
    const auto groupOverlays = [this] {
        return VarneskTest::Sql(Db(), "select count(*) from story_highlight_overlay where overlay_data = '1;3'");
    };
    QStringList expected = items();
    QCOMPARE(expected.size(), 3);
    QCOMPARE(groupOverlays(), QString("3"));
    const QString away = m_env->Root() + "/videos-away";
    auto putBack = qScopeGuard([&] {
        if (QFileInfo::exists(away))
            QDir().rename(away, m_media.Folder());
    });

    const QString helper = QCoreApplication::applicationDirPath() + "/story-edit-helper";
    QElapsedTimer runClock;
    runClock.start();
    for (int run = 0; run < 10; ++run) {
        // Even runs: the library's disk is not mounted (its folder is gone); odd runs: it is back.
        const bool reachable = run % 2 == 1;
        if (reachable)
            QVERIFY(QDir().rename(away, m_media.Folder()));
        else
            QVERIFY(QDir().rename(m_media.Folder(), away));
        // An edit in the stand-in of the program's story page: a new name, in some runs the
        // last item removed (an offline one in run 8), and, with the videos there, an item added.
        const QString name = QString("Away and back %1").arg(run);
        const bool remove = run == 5 || run == 8;
        QProcess editor;
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(helper, {"once", name, reachable ? m_media.Path("KV_0002.MP4") : QString("-"), remove ? "1" : "0"});
        QVERIFY(editor.waitForStarted(VarneskTest::ScaledMs(10000)));
        QElapsedTimer clock;
        clock.start();
        while (!editor.canReadLine() && clock.elapsed() < VarneskTest::ScaledMs(60000) && editor.state() == QProcess::Running)
            editor.waitForReadyRead(VarneskTest::ScaledMs(100));
        const QString edited = QString::fromUtf8(editor.readLine()).trimmed();
        QVERIFY2(edited.startsWith("EDITED "), qPrintable(edited));
        if (remove)
            expected.removeLast();
        if (edited != "EDITED -")
            expected << edited.mid(int(strlen("EDITED ")));
        // Killed once the edit is saved.
        QTRY_COMPARE_WITH_TIMEOUT(VarneskTest::Sql(Db(), "select name from story"), name, VarneskTest::ScaledMs(10000));
        QCOMPARE(::kill(pid_t(editor.processId()), SIGKILL), 0);
        QVERIFY(editor.waitForFinished(VarneskTest::ScaledMs(10000)));
        const QString context = QString("run %1 (%2)").arg(run).arg(reachable ? "reachable" : "unreachable");
        QVERIFY2(items() == expected, qPrintable(context + ": " + items().join(", ")));

        // The program starts over it and ends: every item is still saved, the first three
        // with their overlays.
        const int restored = reachable ? expected.size() : 0;
        const QString restoredText = QString("restored %1 of %2 items.").arg(restored).arg(expected.size());
        const int restoresBefore = LogText().count(restoredText);
        QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 60000), 0);
        QVERIFY2(LogText().count(restoredText) == restoresBefore + 1, qPrintable(context + ": " + restoredText));
        QVERIFY2(items() == expected, qPrintable(context + ": " + items().join(", ")));
        QCOMPARE(groupOverlays(), QString("3"));
        QCOMPARE(IntegrityCheck(), QString("ok"));
        qInfo().noquote() << QString("%1: %2 items saved, %3 ms so far").arg(context).arg(expected.size()).arg(runClock.elapsed());
    }
    putBack.dismiss();
    QCOMPARE(VarneskTest::Sql(Db(), "select name from story"), QString("Away and back 9"));
}

void TestStoryProgram::killedWhileEditingKeepsEveryOlderChange()
{
    // A story of five items to start from.
    {
        Varnesk::DbManager db(DataFolder(), nullptr);
        QVERIFY(db.InitDBManager());
        bool found = false;
        Varnesk::DbManager::StoryDbEntry story;
        QVERIFY(db.GetLastStory(found, story) && found);
        story.id = QUuid::createUuid();
        story.storyName = "Five items";
        for (int i = 0; story.highlights.size() < 5; ++i) {
            Varnesk::DbManager::StoryHighlightDbEntry item = story.highlights.at(i);
            item.id = QUuid::createUuid();
            item.overlays.clear();
            story.highlights << item;
        }
        for (int i = 0; i < story.highlights.size(); ++i) {
            story.highlights[i].storyId = story.id;
            story.highlights[i].order = i;
        }
        QVERIFY(db.SaveStory(story));
    }
    QVERIFY(SavedState().contains("'Five items'"));

    const QString helper = QCoreApplication::applicationDirPath() + "/story-edit-helper";
    const int kills = qEnvironmentVariableIsSet("VARNESK_STORY_KILLS") ? qEnvironmentVariableIntValue("VARNESK_STORY_KILLS")
                                                                      : 5;
    QRandomGenerator random(20261217);
    int changesSeen = 0;
    for (int run = 0; run < kills; ++run) {
        const QString before = SavedState();
        const quint32 seed = random.generate();
        QProcess editor;
        editor.setProcessChannelMode(QProcess::SeparateChannels);
        editor.setReadChannel(QProcess::StandardOutput);
        editor.start(helper, {QString::number(seed), m_media.Path("KV_0001.MP4"), m_media.Path("KV_0002.MP4")});
        QVERIFY(editor.waitForStarted(VarneskTest::ScaledMs(10000)));
        QElapsedTimer clock;
        clock.start();
        // Each state the editor reported, with the moment this test had read it.
        QStringList states;
        QList<qint64> seenAt;
        bool ready = false;
        qint64 killAt = -1;
        const auto readLines = [&]() {
            while (editor.canReadLine()) {
                const QString line = QString::fromUtf8(editor.readLine()).trimmed();
                if (line.startsWith("READY ")) {
                    ready = true;
                    killAt = clock.elapsed() + int(random.bounded(300, 3500));
                } else if (line.startsWith("CHANGE ")) {
                    states << line.section(' ', 2);
                    seenAt << clock.elapsed();
                }
            }
        };
        while (!ready && clock.elapsed() < VarneskTest::ScaledMs(60000) && editor.state() == QProcess::Running) {
            editor.waitForReadyRead(VarneskTest::ScaledMs(100));
            readLines();
        }
        QVERIFY2(ready, editor.readAllStandardError().constData());
        while (clock.elapsed() < killAt) {
            editor.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(50, killAt - clock.elapsed()))));
            readLines();
        }
        const qint64 killedAt = clock.elapsed();
        QCOMPARE(::kill(pid_t(editor.processId()), SIGKILL), 0);
        QVERIFY(editor.waitForFinished(VarneskTest::ScaledMs(10000)));
        // What it printed before the kill and this test had not read yet: changes younger
        // than any read one, which the database may or may not hold.
        readLines();
        changesSeen += states.size();

        // Every change read at least a second before the kill is saved: the database holds
        // the last of them or a later state.
        int required = -1;
        for (int i = 0; i < states.size(); ++i) {
            if (seenAt.at(i) <= killedAt - 1000)
                required = i;
        }
        QStringList allowed = states.mid(qMax(0, required));
        if (required < 0)
            allowed.prepend(before);
        const QString saved = SavedState();
        const QString context = QString("run %1 (seed %2): killed at %3 ms, %4 changes, the last one older than a "
                                        "second is %5 (read at %6 ms); saved: %7")
                                    .arg(run)
                                    .arg(seed)
                                    .arg(killedAt)
                                    .arg(states.size())
                                    .arg(required + 1)
                                    .arg(required >= 0 ? seenAt.at(required) : -1)
                                    .arg(saved);
        QVERIFY2(IntegrityCheck() == "ok", qPrintable(context));
        QVERIFY2(allowed.contains(saved), qPrintable(context + "\nbefore: " + before + "\nreported:\n" + states.join("\n")));
    }
    QVERIFY(changesSeen > 0);

    // The real program restores what the last kill left, and a run without changes writes
    // nothing.
    const QString dump = Dump();
    const int items = VarneskTest::Sql(Db(), "select count(*) from story_highlight").toInt();
    const QString restored = QString("restored %1 of %1 items.").arg(items);
    const int restoresBefore = LogText().count(restored);
    QCOMPARE(VarneskTest::RunProcess(m_program->Program(), {"--self-test"}, nullptr, 60000), 0);
    QCOMPARE(LogText().count(restored), restoresBefore + 1);
    QCOMPARE(Dump(), dump);
}

QTEST_GUILESS_MAIN(TestStoryProgram)
#include "tst_storyprogram.moc"
