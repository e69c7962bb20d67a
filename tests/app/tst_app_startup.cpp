// Runs the desktop program as a separate process in a private home folder.
#include "DesktopProgramCopy.h"
#include "OrganisationIdentity.h"
#include "SharedSettings.h"
#include "SingleInstanceGuard.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "X11Windows.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/types.h>

// Last: Xlib's macros would clash with the Qt headers.
#include <X11/Xlib.h>

using VarneskTest::DesktopProgramCopy;
using VarneskTest::ScaledMs;
using VarneskTest::TestEnvironment;

class TestAppStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selfTestStartsAndShutsDownCleanly();
    void selfTestPassesThroughTheMainWindow_data();
    void selfTestPassesThroughTheMainWindow();
    void windowPlacementIsKept_data();
    void windowPlacementIsKept();
    void secondInstanceActivatesTheFirstAndExits();
    void crashReportModeSkipsInstanceTestAndMainWindow();
    void startWhileACrashReportIsShownOpensTheProgram();
    void lockOfAReusedProcessIdDoesNotStopTheStart();
    void copyThatDoesNotComeToTheFrontIsNamed();

private:
    QString Program() const { return m_program->Program(); }
    QString LogText() const;
    // Starts the program and waits for its window's late initialisation; how long that took, in
    // milliseconds, goes to *startMs when given.
    void StartFirstInstance(QProcess& process);
    // A shown window of the display whose name holds the text; 0 when there is none.
    static unsigned long ShownWindow(const QString& text);
    // Waits for such a window until the deadline of wall time (a display that stopped
    // answering makes every look slow: QTRY's count of tries would then wait far longer).
    static unsigned long WaitForShownWindow(const QString& text, int timeoutMs);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<DesktopProgramCopy> m_program;
};

void TestAppStartup::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->IsValid());
    // The program starts the helper beside it: a stand-in there, never the real one.
    m_program = std::make_unique<DesktopProgramCopy>(m_env->Root() + "/bin");
    QVERIFY(m_program->IsValid());
}

void TestAppStartup::cleanup()
{
    m_program.reset();
    m_env.reset();
}

QString TestAppStartup::LogText() const
{
    return VarneskTest::ReadLogFolder(m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel/Logs");
}

void TestAppStartup::StartFirstInstance(QProcess& process)
{
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(Program(), QStringList());
    QVERIFY(process.waitForStarted(ScaledMs(10000)));
    QTRY_VERIFY_WITH_TIMEOUT(LogText().contains("MainWindow::LateInitialize"), ScaledMs(45000));
}

unsigned long TestAppStartup::ShownWindow(const QString& text)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const unsigned long window = VarneskTest::FindShownWindow(display, DefaultRootWindow(display), text);
    XCloseDisplay(display);
    return window;
}

unsigned long TestAppStartup::WaitForShownWindow(const QString& text, int timeoutMs)
{
    unsigned long window = 0;
    QTest::qWaitFor([&window, &text] { return (window = ShownWindow(text)) != 0; }, timeoutMs);
    return window;
}

void TestAppStartup::selfTestStartsAndShutsDownCleanly()
{
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, ScaledMs(60000)), 0);

    // One file for the day, lines "hh:mm:ss.zzz LEVEL thread file:line - text".
    const QString day = QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    QVERIFY(QFile::exists(m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel/Logs/" + day));
    const QString log = LogText();
    const QString prefix = "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ";
    const QStringList expectedLines = {
        prefix + "  MSG   0x[0-9a-f]+  OstrelMorvelApp\\.cpp:\\d+ - $",
        "^\\*{68}$",
        "^\\*{24} KORVANE OSTREL MORVEL \\*{22}$",
        "^OS version: Linux \\d+\\.\\d+\\.\\d+",
        "^Morvel Version: 1\\.5\\.62\\.59$",
        "^Start time: ",
        "^Build job: ",
        prefix + " TRACE  0x[0-9a-f]+  OstrelMorvelApp\\.cpp:\\d+ - Selected locale is en_GB no need to load translator. $",
        prefix + "  MSG   0x[0-9a-f]+  MorvelStartup\\.cpp:\\d+ - Starting Korvane Ostrel Tandrel\\.\\.\\. $",
        prefix + "  MSG   0x[0-9a-f]+  MorvelStartup\\.cpp:\\d+ - Starting Korvane Ostrel Tandrel status: succeeded$",
        prefix + " TRACE  0x[0-9a-f]+  main\\.cpp:\\d+ - Tandrel watcher finished\\.$",
        "Destroyed\\.$",
    };
    for (const QString& pattern : expectedLines) {
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        QVERIFY2(expression.match(log).hasMatch(), qPrintable(pattern + "\n---\n" + log));
    }
    QVERIFY(log.indexOf("Starting Korvane Ostrel Tandrel status") < log.indexOf("Tandrel watcher finished."));
    QVERIFY(log.trimmed().endsWith("Destroyed."));
    // Started with no arguments.
    QTRY_COMPARE(m_program->HelperStarts(), QStringList{QString()});

    // Defaults written on first start.
    QSettings settings(m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf", QSettings::IniFormat);
    QCOMPARE(settings.value("app-data-path").toString(), m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel");
    QCOMPARE(settings.value("app-logs-path").toString(),
             m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel/Logs");
    QVERIFY(!settings.value("library-dir").toString().isEmpty());
    QVERIFY(!settings.value("app-guid").toString().isEmpty());

    // The helper is registered to start at log-in, once per location.
    const QString entryPath = m_env->ConfigHome() + "/autostart/korvane-ostrel-tandrel.desktop";
    QFile entry(entryPath);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entry.readAll());
    QVERIFY(entryText.contains("Name=Korvane Ostrel Tandrel\n"));
    QVERIFY2(entryText.contains("Exec=\"" + m_program->HelperPath() + "\"\n"),
             qPrintable(entryText));

    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, ScaledMs(60000)), 0);
    QCOMPARE(QDir(m_env->ConfigHome() + "/autostart").entryList(QDir::Files).size(), 1);
    QVERIFY(LogText().contains("Found in login items already"));
}

void TestAppStartup::selfTestPassesThroughTheMainWindow_data()
{
    QTest::addColumn<bool>("termsAccepted");
    QTest::newRow("fresh home") << false;
    QTest::newRow("terms accepted") << true;
}

void TestAppStartup::selfTestPassesThroughTheMainWindow()
{
    QFETCH(bool, termsAccepted);
    if (termsAccepted) {
        QSettings settings(m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf", QSettings::IniFormat);
        settings.setValue("registration/terms_and_condition_accepted", true);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, ScaledMs(60000)), 0);

    const QString log = LogText();
    QStringList expected = {"Library initialized.", "MainWindow::Close event."};
    if (termsAccepted) {
        // The VIDEOS page, the library, the close.
        expected.prepend("OnShowingContentView : Videos view");
    } else {
        // A fresh home: the account pages stay up until the close; the VIDEOS page never shows.
        QVERIFY2(!log.contains("Registration process complete"), qPrintable(log));
        QVERIFY2(!log.contains("OnShowingContentView : Videos view"), qPrintable(log));
    }
    for (const QString& text : expected)
        QVERIFY2(log.contains(text), qPrintable(text + "\n---\n" + log));
    if (termsAccepted)
        QVERIFY(log.indexOf("OnShowingContentView : Videos view") < log.indexOf("MainWindow::Close event."));
    // Offline, the GPS-fix data download started once the library is loaded fails; the fresh
    // home has neither a music nor a desktop folder, so the story editor's soundtrack browser
    // finds no folder to list. Those Error lines are expected, no other.
    QStringList errors;
    for (const QString& line : log.split('\n'))
        if (line.contains("[ERROR]") && !line.contains("Error processing download request: ")
            && !line.contains("Current directory does not exist."))
            errors << line;
    QVERIFY2(errors.isEmpty(), qPrintable(log));
}

void TestAppStartup::windowPlacementIsKept_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRect>("kept"); // what the close saves again; an empty rectangle: see below
    QTest::newRow("size and place") << QRect(60, 70, 1100, 700) << false << QRect(60, 70, 1100, 700);
    QTest::newRow("maximised") << QRect(80, 90, 1000, 640) << true << QRect(80, 90, 1000, 640);
    // On a screen no longer there: the size stays, the window comes onto the screen present.
    QTest::newRow("off the screens") << QRect(5000, 4000, 1100, 700) << false << QRect();
}

void TestAppStartup::windowPlacementIsKept()
{
    QFETCH(QRect, saved);
    QFETCH(bool, maximized);
    QFETCH(QRect, kept);
    const QString conf = m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf";
    {
        QSettings settings(conf, QSettings::IniFormat);
        settings.setValue("registration/terms_and_condition_accepted", true);
        settings.sync();
    }
    // The first start opens at the form's size, and its close writes where the window was.
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, ScaledMs(60000)), 0);
    {
        QSettings settings(conf, QSettings::IniFormat);
        QCOMPARE(settings.value("window/geometry").toRect().size(), QSize(1068, 651));
        QCOMPARE(settings.value("window/maximized").toBool(), false);
        settings.setValue("window/geometry", saved);
        settings.setValue("window/maximized", maximized);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--self-test"}, nullptr, ScaledMs(60000)), 0);

    // The close wrote back where the window was: where the start had put it.
    QSettings settings(conf, QSettings::IniFormat);
    const QRect closed = settings.value("window/geometry").toRect();
    QCOMPARE(settings.value("window/maximized").toBool(), maximized);
    if (kept.isValid()) {
        QCOMPARE(closed, kept);
    } else {
        // The test's X server has one screen of 1920 x 1080.
        QCOMPARE(closed.size(), saved.size());
        QVERIFY2(QRect(0, 0, 1920, 1080).contains(closed), qPrintable(QString("%1,%2").arg(closed.x()).arg(closed.y())));
    }
}

void TestAppStartup::secondInstanceActivatesTheFirstAndExits()
{
    QProcess first;
    StartFirstInstance(first);

    // The second start only passes the message on and ends.
    QCOMPARE(VarneskTest::RunProcess(Program(), QStringList(), nullptr, ScaledMs(30000)), 0);
    QTRY_VERIFY(LogText().contains("Message from another instance: Show running application."));
    // The second process initialised nothing: one start banner only.
    QCOMPARE(LogText().count("KORVANE OSTREL MORVEL"), 1);

    first.terminate();
    QVERIFY(first.waitForFinished(ScaledMs(10000)));
}

void TestAppStartup::crashReportModeSkipsInstanceTestAndMainWindow()
{
    // Alone, with a dump the crash handler wrote: the dialog shows until the self-test closes
    // it, no log is written in this mode, and the dump is removed.
    const QString folder = m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel/crash-dumps";
    QVERIFY(QDir().mkpath(folder));
    const QString ownDump = folder + "/0123abcd.dmp";
    QFile ownFile(ownDump);
    QVERIFY(ownFile.open(QIODevice::WriteOnly));
    ownFile.write("Signal: 11\n");
    ownFile.close();
    QCOMPARE(VarneskTest::RunProcess(Program(), {"--crash-report=;" + ownDump + ";" + ownDump + ";", "--self-test"},
                                     nullptr, ScaledMs(60000)),
             0);
    QVERIFY(LogText().isEmpty());
    QVERIFY(!QFile::exists(ownDump));

    // A dump outside that folder is left where it is.
    const QString dump = m_env->Root() + "/1234.dmp";
    QFile foreign(dump);
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("not ours\n");
    foreign.close();
    QCOMPARE(
        VarneskTest::RunProcess(Program(), {"--crash-report=" + dump + ";", "--self-test"}, nullptr, ScaledMs(60000)), 0);
    QVERIFY(QFile::exists(dump));
    QVERIFY(LogText().isEmpty());

    // While another instance runs: no message is sent to it.
    QProcess first;
    StartFirstInstance(first);
    QCOMPARE(
        VarneskTest::RunProcess(Program(), {"--crash-report=" + dump + ";", "--self-test"}, nullptr, ScaledMs(60000)), 0);
    QCOMPARE(VarneskTest::RunProcess(Program(), QStringList(), nullptr, ScaledMs(10000)), 0);
    QTRY_VERIFY(LogText().contains("Message from another instance"));
    QCOMPARE(LogText().count("Message from another instance"), 1);
    QCOMPARE(LogText().count("KORVANE OSTREL MORVEL"), 1);

    first.terminate();
    QVERIFY(first.waitForFinished(ScaledMs(10000)));
}

void TestAppStartup::startWhileACrashReportIsShownOpensTheProgram()
{
    // A crashed run's report, its dialog up in a process of its own until the user answers.
    const QString folder = m_env->DataHome() + "/Korvane/Korvane Ostrel Morvel/crash-dumps";
    QVERIFY(QDir().mkpath(folder));
    const QString dump = folder + "/0123abcd.dmp";
    QFile file(dump);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Signal: 11\n");
    file.close();
    QProcess report;
    report.setProcessChannelMode(QProcess::ForwardedChannels);
    report.start(Program(), {"--crash-report=" + dump + ";"});
    QVERIFY(report.waitForStarted(ScaledMs(10000)));
    const auto endReport = qScopeGuard([&report] {
        report.kill();
        report.waitForFinished(ScaledMs(10000));
    });
    QVERIFY(WaitForShownWindow("Submit Crash Report", ScaledMs(30000)) != 0);

    // The report is not the program: a start meanwhile opens the program's window.
    QProcess program;
    StartFirstInstance(program);
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(report.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(ScaledMs(10000)));
}

void TestAppStartup::lockOfAReusedProcessIdDoesNotStopTheStart()
{
    // A live process of the program's name that is not the program: it holds the process id
    // that a crashed run's lock still names (ids are reused after a restart).
    const QString other = m_env->Root() + "/other/korvane-ostrel-morvel";
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    QVERIFY(QFile::copy("/bin/sleep", other));
    QProcess stranger;
    stranger.start(other, {"600"});
    QVERIFY(stranger.waitForStarted(ScaledMs(10000)));
    const auto endStranger = qScopeGuard([&stranger] {
        stranger.kill();
        stranger.waitForFinished(ScaledMs(10000));
    });
    using Varnesk::SingleInstanceGuard;
    const QString identity = QString("%1 %2 %3").arg(Varnesk::KOrganisationDomain, Varnesk::KOrganisationName,
                                                     Varnesk::KMorvelApplicationName);
    const QString socketPath = SingleInstanceGuard::SocketPath(identity);
    {
        QFile lock(socketPath.left(socketPath.size() - int(strlen(".socket"))) + ".lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(stranger.processId()) + "\nkorvane-ostrel-morvel\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
        QFile socket(socketPath);
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }

    // Nothing answers on the lock's socket: the lock is stale and the program starts.
    QProcess program;
    StartFirstInstance(program);
    qint64 holder = 0;
    QString name;
    QVERIFY(SingleInstanceGuard(identity, SingleInstanceGuard::Claiming::Later).LockHolder(&holder, &name));
    QCOMPARE(holder, program.processId());
    QCOMPARE(name, QString("korvane-ostrel-morvel"));
    // It is the running copy from now on: the next start brings it to the front.
    QCOMPARE(VarneskTest::RunProcess(Program(), QStringList(), nullptr, ScaledMs(30000)), 0);
    QTRY_VERIFY(LogText().contains("Message from another instance: Show running application."));
    program.terminate();
    QVERIFY(program.waitForFinished(ScaledMs(10000)));
}

void TestAppStartup::copyThatDoesNotComeToTheFrontIsNamed()
{
    QProcess first;
    StartFirstInstance(first);
    // Stopped, the running copy keeps its lock and its socket takes connections, but it
    // answers nothing: it cannot be brought to the front.
    const qint64 pid = first.processId();
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    const auto resume = qScopeGuard([&first, pid] {
        ::kill(pid_t(pid), SIGCONT);
        first.terminate();
        first.waitForFinished(ScaledMs(10000));
    });

    // The next start says so in a box of its own rather than end without a word. A self-test
    // run closes the box by itself; it needs no display.
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(Program(), {"--self-test"});
    QVERIFY(second.waitForStarted(ScaledMs(10000)));
    QVERIFY(second.waitForFinished(ScaledMs(60000)));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    // The box named the copy that runs, and was shown until it was closed; that copy goes on.
    QVERIFY2(LogText().contains(QString("Another copy runs (process %1, korvane-ostrel-morvel) and did not come to "
                                        "the front; this start ends.")
                                    .arg(pid)),
             qPrintable(LogText()));
    QVERIFY(LogText().contains("Dialog title: 'OSTREL MORVEL IS ALREADY RUNNING', response: rejected"));
    QCOMPARE(first.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
