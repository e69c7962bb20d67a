// Platform helpers: text formats, version check, autostart entries, file-manager reveal,
// start-up paths.
#include "CommitEvents.h"
#include "FileCommit.h"
#include "Logger.h"
#include "MorvelStartup.h"
#include "MorvelUtils.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QProcess>
#include <QtTest>


using namespace Varnesk;

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> calls;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        calls << uris;
    }
};

class TestPlatformUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void formatsDuration_data();
    void formatsDuration();
    void appendsCount();
    void reportsSslErrors();
    void checksOSVersion_data();
    void checksOSVersion();
    void quotesDesktopEntryExec_data();
    void quotesDesktopEntryExec();
    void addsAutostartEntryOncePerLocation();
    void revealsFilesThroughFileManager();
    void findsHelperAndPluginsFolder();

private:
    QString LogText() const { return QString::fromUtf8(m_logBuffer->data()); }

    VarneskTest::TestEnvironment m_env;
    QProcess m_bus;
    FakeFileManager m_fileManager;
    QSharedPointer<QBuffer> m_logBuffer;
    Logger* m_logger = nullptr;
};

void TestPlatformUtils::initTestCase()
{
    QVERIFY(m_env.IsValid());
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted(VarneskTest::ScaledMs(5000)));
    QTRY_VERIFY(m_bus.canReadLine() || m_bus.waitForReadyRead(VarneskTest::ScaledMs(100)));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
    QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &m_fileManager, QDBusConnection::ExportAllSlots));
}

void TestPlatformUtils::cleanupTestCase()
{
    delete m_logger;
    m_bus.kill();
    m_bus.waitForFinished(VarneskTest::ScaledMs(5000));
}

void TestPlatformUtils::init()
{
    delete m_logger;
    m_logBuffer.reset(new QBuffer);
    m_logger = new Logger(m_logBuffer, nullptr);
    Logger::_global = m_logger;
}

void TestPlatformUtils::formatsDuration_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");
    QTest::newRow("0") << quint64(0) << "0" << "sec";
    QTest::newRow("59") << quint64(59) << "59" << "sec";
    QTest::newRow("60") << quint64(60) << "1:00" << "min";
    QTest::newRow("3599") << quint64(3599) << "59:59" << "min";
    QTest::newRow("3600") << quint64(3600) << "1:00" << "hr";
    QTest::newRow("3661") << quint64(3661) << "1:01" << "hr";
    QTest::newRow("5400 drops seconds") << quint64(5459) << "1:30" << "hr";
    QTest::newRow("100 hours") << quint64(360000) << "100:00" << "hr";
}

void TestPlatformUtils::formatsDuration()
{
    QFETCH(quint64, seconds);
    QString value, unit;
    MorvelUtils::FormatDurationTime(seconds, value, unit);
    QTEST(value, "value");
    QTEST(unit, "unit");
}

void TestPlatformUtils::appendsCount()
{
    QCOMPARE(MorvelUtils::AppendCount("Delete", 0), QString("Delete"));
    QCOMPARE(MorvelUtils::AppendCount("Delete", 1), QString("Delete"));
    QCOMPARE(MorvelUtils::AppendCount("Delete", 2), QString("Delete (2)"));
}

void TestPlatformUtils::reportsSslErrors()
{
    QCOMPARE(MorvelUtils::GetSslErrorReport({}), QString("SSL errors"));
    const QSslError expired(QSslError::CertificateExpired);
    const QSslError untrusted(QSslError::CertificateUntrusted);
    QCOMPARE(MorvelUtils::GetSslErrorReport({expired, untrusted}),
             QString("SSL errors %1:%2 %3:%4")
                 .arg(int(QSslError::CertificateExpired))
                 .arg(expired.errorString())
                 .arg(int(QSslError::CertificateUntrusted))
                 .arg(untrusted.errorString()));
}

void TestPlatformUtils::checksOSVersion_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<uint>("number");
    QTest::addColumn<bool>("supported");
    QTest::newRow("debian kernel") << "6.1.0-18-amd64" << uint(0x06010000) << true;
    QTest::newRow("two numbers") << "5.15" << uint(0x050F0000) << true;
    QTest::newRow("minimum") << "3.10.0" << uint(0x030A0000) << true;
    QTest::newRow("below minimum") << "3.9.255" << uint(0x030900FF) << false;
    QTest::newRow("old") << "2.6.32-754.el6" << uint(0x02060020) << false;
    QTest::newRow("unreadable") << "unknown" << uint(0) << false;
}

void TestPlatformUtils::checksOSVersion()
{
    QFETCH(QString, release);
    const OSVersion version = MorvelUtils::ParseOSVersion(release);
    QTEST(uint(version.Number()), "number");
    QTEST(MorvelUtils::IsSupportedOSVersion(version), "supported");
    // This machine passes the check.
    QVERIFY(MorvelUtils::IsSupportedOSVersion(MorvelUtils::GetOSVersion()));
    QVERIFY(MorvelUtils::GetUserFrendlyOSVersion().startsWith("Linux "));
}

void TestPlatformUtils::quotesDesktopEntryExec_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/bin/helper" << "\"/opt/bin/helper\"";
    QTest::newRow("blank") << "/opt/my bin/helper" << "\"/opt/my bin/helper\"";
    QTest::newRow("quote") << "/opt/a\"b/helper" << "\"/opt/a\\\\\"b/helper\"";
    QTest::newRow("dollar and backtick") << "/opt/$x`y`/h" << "\"/opt/\\\\$x\\\\`y\\\\`/h\"";
    QTest::newRow("backslash") << "/opt/a\\b/h" << "\"/opt/a\\\\\\\\b/h\"";
    QTest::newRow("percent") << "/opt/100%/h" << "\"/opt/100%%/h\"";
    QTest::newRow("line break") << "/opt/a\nb/h" << "\"/opt/a\\nb/h\"";
}

void TestPlatformUtils::quotesDesktopEntryExec()
{
    QFETCH(QString, path);
    QTEST(MorvelUtils::DesktopEntryExecValue(path), "exec");
}

void TestPlatformUtils::addsAutostartEntryOncePerLocation()
{
    const QDir autostart(m_env.ConfigHome() + "/autostart");
    QVERIFY(!autostart.exists());
    const QString first = "/opt/one/korvane-ostrel-tandrel";
    // The entry reaches the disk whole under its name, in a folder that is there after a power
    // cut too: the folder made for it is flushed into its parent before the entry goes in.
    VarneskTest::CommitEventLog commits;
    MorvelUtils::InstallRunOnLoginHook("Korvane Ostrel Tandrel", first);
    commits.Stop();
    const QStringList events = commits.Events();
    const QString firstEntry = autostart.absoluteFilePath("korvane-ostrel-tandrel.desktop");
    QCOMPARE(VarneskTest::CommitFault(events, firstEntry), QString());
    QVERIFY2(events.indexOf("flush-folder " + QFileInfo(m_env.ConfigHome()).absoluteFilePath()) == 0,
             qPrintable(events.join(" | ")));
    QCOMPARE(autostart.entryList(QDir::Files | QDir::Hidden), QStringList{"korvane-ostrel-tandrel.desktop"});
    QVERIFY(!LogText().contains("Found in login items already"));

    MorvelUtils::InstallRunOnLoginHook("Korvane Ostrel Tandrel", first);
    QVERIFY(LogText().contains("Found in login items already"));
    QCOMPARE(autostart.entryList(QDir::Files).size(), 1);

    // A moved program adds its new location; the old entry stays.
    const QString moved = "/opt/two words/korvane-ostrel-tandrel";
    MorvelUtils::InstallRunOnLoginHook("Korvane Ostrel Tandrel", moved);
    QCOMPARE(autostart.entryList(QDir::Files),
             (QStringList{"korvane-ostrel-tandrel-2.desktop", "korvane-ostrel-tandrel.desktop"}));
    QFile entry(autostart.filePath("korvane-ostrel-tandrel-2.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("Type=Application\n"));
    QVERIFY(text.contains("Name=Korvane Ostrel Tandrel\n"));
    QVERIFY(text.contains("Exec=\"/opt/two words/korvane-ostrel-tandrel\"\n"));

    MorvelUtils::InstallRunOnLoginHook("Korvane Ostrel Tandrel", "relative/helper");
    QCOMPARE(autostart.entryList(QDir::Files).size(), 2);
}

void TestPlatformUtils::revealsFilesThroughFileManager()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("a b#1.mp4"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString base = QUrl::fromLocalFile(folder.path()).toString(QUrl::FullyEncoded);

    m_fileManager.calls.clear();
    MorvelUtils::ShowFilesInGraphicalShell(file.fileName());
    QCOMPARE(m_fileManager.calls, QList<QStringList>{{base + "/a%20b%231.mp4"}});

    m_fileManager.calls.clear();
    MorvelUtils::ShowFilesInGraphicalShell(folder.path(), {"a b#1.mp4", "x\"y.jpg"});
    QCOMPARE(m_fileManager.calls, (QList<QStringList>{{base + "/a%20b%231.mp4", base + "/x%22y.jpg"}}));

    // A folder path that is a file does nothing.
    m_fileManager.calls.clear();
    MorvelUtils::ShowFilesInGraphicalShell(file.fileName(), {"a b#1.mp4"});
    QVERIFY(m_fileManager.calls.isEmpty());
}

void TestPlatformUtils::findsHelperAndPluginsFolder()
{
    QCOMPARE(MorvelHelperPath("/opt/korvane/bin/korvane-ostrel-morvel"),
             QString("/opt/korvane/bin/korvane-ostrel-tandrel"));

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("bin"));
    QCOMPARE(PluginsFolder(root.filePath("bin")), QString());
    QVERIFY(QDir(root.path()).mkpath("plugins"));
    QCOMPARE(PluginsFolder(root.filePath("bin")), QDir(root.filePath("plugins")).absolutePath());
}

QTEST_MAIN(TestPlatformUtils)
#include "tst_platform_utils.moc"
