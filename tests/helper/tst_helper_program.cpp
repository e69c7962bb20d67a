// Runs the helper program itself, in a private home folder.
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

using VarneskTest::TestEnvironment;

class TestHelperProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void argumentsAreOnlyLogged();
    void secondInstanceEndsAtOnceWithoutAWord();

private:
    QString Program() const { return TestEnvironment::BinPath("korvane-ostrel-tandrel"); }
    QString LogText() const;
    void StartFirstInstance(const QStringList& arguments);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QProcess> m_first;
};

void TestHelperProgram::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->IsValid());
    // A card that happens to be mounted on this machine must not start the desktop program.
    QVERIFY(QDir().mkpath(m_env->ConfigHome() + "/Korvane"));
    QFile store(m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf");
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write("[autostart]\nis_morvel_auto_start_enabled=false\n");
}

void TestHelperProgram::cleanup()
{
    if (m_first) {
        // The helper has no quit path of its own: the system ends it.
        m_first->terminate();
        QVERIFY(m_first->waitForFinished(VarneskTest::ScaledMs(10000)));
        m_first.reset();
    }
    m_env.reset();
}

QString TestHelperProgram::LogText() const
{
    return VarneskTest::ReadLogFolder(m_env->DataHome() + "/Korvane/Korvane Ostrel Tandrel");
}

void TestHelperProgram::StartFirstInstance(const QStringList& arguments)
{
    m_first = std::make_unique<QProcess>();
    m_first->setProcessChannelMode(QProcess::ForwardedChannels);
    m_first->start(Program(), arguments);
    QVERIFY(m_first->waitForStarted(VarneskTest::ScaledMs(10000)));
    // The command line is traced right after the banner.
    const QString commandLine = (QStringList{Program()} + arguments).join(' ');
    QTRY_VERIFY_WITH_TIMEOUT(LogText().contains(" - " + commandLine + "\n"), VarneskTest::ScaledMs(10000));
}

void TestHelperProgram::argumentsAreOnlyLogged()
{
    // Options of the desktop program mean nothing here: the helper keeps watching.
    const QStringList arguments = {"--self-test", "--crash-report=/tmp/1.dmp;", "two words"};
    StartFirstInstance(arguments);
    QVERIFY(LogText().contains("KORVANE OSTREL TANDREL"));

    // Still running once a second copy has come and gone.
    QCOMPARE(VarneskTest::RunProcess(Program(), QStringList(), nullptr, 10000), 0);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void TestHelperProgram::secondInstanceEndsAtOnceWithoutAWord()
{
    StartFirstInstance(QStringList());

    QProcess second;
    QElapsedTimer timer;
    timer.start();
    second.start(Program(), {"--second"});
    QVERIFY(second.waitForFinished(VarneskTest::ScaledMs(10000)));
    QVERIFY2(timer.elapsed() < VarneskTest::ScaledMs(5000), qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());

    // Nothing logged by the second copy, and nothing sent to the first.
    const QString log = LogText();
    QCOMPARE(log.count("KORVANE OSTREL TANDREL"), 1);
    QVERIFY(!log.contains("--second"));
    QCOMPARE(m_first->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestHelperProgram)
#include "tst_helper_program.moc"
