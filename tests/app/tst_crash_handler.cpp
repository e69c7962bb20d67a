// The crash handler in a probe process: each crash writes a private dump and starts the probe
// again with the dump's path, and the crashed process still ends by its signal.
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QtTest>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test runs a separate probe program through RunProbe in a home folder of its own, then
// judges it from outside: by its wait status, by the files in the crash-dumps folder and by the
// record file a restarted probe leaves. A data function pairs each way of crashing with the signal
// that must end the probe. Two further tests cover a dump without a crash and a crash with the
// handler not in place; both expect no record file. The probe's path comes from
// VARNESK_CRASH_PROBE.
extern char** environ;

namespace {

// How long a crashing probe may take to write its dump, start its restart and end.
const int kProbeDeadlineMs = 5000;

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so a dump or record of one row cannot satisfy
    // the next.
    void init();
    void cleanup();
    void crashRestartsWithDump_data();
    void crashRestartsWithDump();
    void dumpOnRequestStartsNothing();
    void uninstalledHandlerStartsNothing();

private:
    // Runs the probe with a fresh HOME and an empty TMPDIR; returns the wait status.
    int RunProbe(const QByteArray& how);
    // Must agree with the XDG_DATA_HOME that RunProbe sets, home plus "/data".
    QString DumpFolder() const { return m_home->path() + "/data/Korvane/Korvane Ostrel Morvel/crash-dumps"; }
    QString RecordPath() const { return m_home->path() + "/record.txt"; }

    QScopedPointer<QTemporaryDir> m_home;
};

void TestCrashHandler::init()
{
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(m_home->path() + "/tmp"));
}

void TestCrashHandler::cleanup()
{
    m_home.reset();
}

// Returns -1 when the probe cannot be spawned or does not end in time. As a wait status, -1
// satisfies neither WIFEXITED nor WIFSIGNALED, so the callers' first check fails.
int TestCrashHandler::RunProbe(const QByteArray& how)
{
    const QByteArray program = qgetenv("VARNESK_CRASH_PROBE");
    const QByteArray home = QFile::encodeName(m_home->path());
    // This is the probe's whole environment: nothing else is inherited from the test.
    QList<QByteArray> variables = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                   "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
                                   "TMPDIR=" + home + "/tmp", "CRASH_PROBE_RECORD=" + QFile::encodeName(RecordPath()),
                                   "PATH=" + qgetenv("PATH")};
    QVector<char*> environment;
    // The pointers lead into the byte arrays of the list, which must stay alive and unchanged
    // until the spawn.
    for (QByteArray& variable : variables)
        environment << variable.data();
    environment << nullptr;
    QByteArray argument = how;
    char* arguments[] = {const_cast<char*>(program.constData()), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, arguments, environment.data()) != 0)
        return -1;
    // A handler that hangs (a deadlock in the crashed process) fails the row instead of the run.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // A pidfd becomes readable when its process ends, so poll gives 1 then and 0 once the deadline
    // passes.
    pollfd ended = {process, POLLIN, 0};
    const bool inTime = process >= 0 && poll(&ended, 1, kProbeDeadlineMs) == 1;
    if (process >= 0)
        close(process);
    // Without the kill, the waitpid below would block for as long as the probe hangs.
    if (!inTime)
        kill(pid, SIGKILL);
    int status = 0;
    // Reaps the probe in either case; a late one yields -1, not the SIGKILL status.
    if (waitpid(pid, &status, 0) != pid || !inTime)
        return -1;
    return status;
}

void TestCrashHandler::crashRestartsWithDump_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("null write") << QByteArray("null-write") << SIGSEGV;
    QTest::newRow("abort") << QByteArray("abort") << SIGABRT;
    QTest::newRow("division by zero") << QByteArray("divide") << SIGFPE;
    QTest::newRow("SIGBUS") << QByteArray("sigbus") << SIGBUS;
    QTest::newRow("logger's lock held") << QByteArray("logger-locked") << SIGSEGV;
    QTest::newRow("allocator's lock held") << QByteArray("allocator-locked") << SIGABRT;
    QTest::newRow("installed twice") << QByteArray("installed-twice") << SIGSEGV;
}

void TestCrashHandler::crashRestartsWithDump()
{
    QFETCH(QByteArray, how);
    QFETCH(int, signalNumber);
    const int status = RunProbe(how);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    QCOMPARE(WTERMSIG(status), signalNumber);

    // The restarted probe records its arguments.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(RecordPath()), VarneskTest::ScaledMs(5000));
    // One argument and its newline split into two parts, the second empty; a second argument would
    // make three.
    const QList<QByteArray> arguments = VarneskTest::ReadFileBytes(RecordPath()).split('\n');
    QCOMPARE(arguments.size(), 2);
    QVERIFY(arguments.last().isEmpty());
    const QRegularExpression pattern("^--crash-report=" + QRegularExpression::escape(DumpFolder()) +
                                     "/([0-9a-f]{32})\\.dmp;$");
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(arguments.first()));
    QVERIFY2(match.hasMatch(), arguments.first().constData());

    const QString dump = DumpFolder() + "/" + match.captured(1) + ".dmp";
    // The captured name must be the only file there, so one crash leaves exactly one dump.
    QCOMPARE(QDir(DumpFolder()).entryList(QDir::Files), QStringList{match.captured(1) + ".dmp"});
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(DumpFolder()).constData(), &info), 0);
    // The mask drops the file type bits: a folder's 040700 becomes 0700.
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(stat(QFile::encodeName(dump).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    const QByteArray text = VarneskTest::ReadFileBytes(dump);
    QVERIFY(text.startsWith("Signal: " + QByteArray::number(signalNumber) + "\n"));
    const int frames = text.indexOf("Frames:\n");
    const int maps = text.indexOf("Maps:\n");
    // A missing heading gives -1 and fails. "Frames:\n" takes 8 characters, so at least 3 more
    // must stand before the maps.
    QVERIFY(frames > 0 && maps > frames + 10);
    QVERIFY(text.mid(maps).contains("crash-probe"));
    QVERIFY(QDir(m_home->path() + "/tmp").isEmpty());
}

void TestCrashHandler::dumpOnRequestStartsNothing()
{
    const int status = RunProbe("write-dump");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QStringList dumps = QDir(DumpFolder()).entryList({"*.dmp"}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    // Signal 0 marks a dump written without a crash.
    QVERIFY(VarneskTest::ReadFileBytes(DumpFolder() + "/" + dumps.first()).startsWith("Signal: 0\n"));
    QVERIFY(!QFile::exists(RecordPath()));
}

void TestCrashHandler::uninstalledHandlerStartsNothing()
{
    const int status = RunProbe("uninstalled");
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGSEGV);
    // The handler never ran: no dump, so nothing was started after one either.
    QVERIFY(QDir(DumpFolder()).entryList(QDir::Files).isEmpty());
    QVERIFY(!QFile::exists(RecordPath()));
}

// Makes a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCrashHandler)

#include "tst_crash_handler.moc"
