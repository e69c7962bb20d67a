// The helper's application object and camera monitor, with cards announced by a folder
// disk service and a stand-in desktop program that records its starts.
#include "CameraMonitor.h"
#include "FolderDiskService.h"
#include "Logger.h"
#include "MorvelTandrelApplication.h"
#include "OrganisationIdentity.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <algorithm>

using Varnesk::CameraMonitor;
using Varnesk::DiskDescription;
using Varnesk::FolderDiskService;
using Varnesk::Logger;
using Varnesk::MorvelTandrelApplication;

namespace {

// Searched for in the log character by character. If the monitor's wording changes, the count
// stays where it was and the disabled rows of autoStartSetting fail.
const char kSkipped[] = "Morvel auto start skipped (according to configuration).";
// The stand-in desktop program writes this variable's value followed by its arguments, one
// line per start.
const char kStartTagVariable[] = "VARNESK_TEST_START_TAG";

// The whole content of a store file, not only the key. The tests compare the file with it byte for
// byte, so a rewrite in another layout fails them too.
QByteArray AutoStartStore(bool enabled)
{
    return QByteArray("[autostart]\nis_morvel_auto_start_enabled=") + (enabled ? "true" : "false") + "\n";
}

} // namespace

class TestCameraMonitor : public QObject
{
    Q_OBJECT
public:
    // Both pointers are borrowed: main keeps the objects on its stack for longer than this one.
    TestCameraMonitor(VarneskTest::TestEnvironment* env, MorvelTandrelApplication* app)
        : m_env(env), m_app(app)
    {
    }

private slots:
    void initTestCase();
    void init();

    void applicationIdentityLogAndStore();
    void autoStartSetting_data();
    void autoStartSetting();
    void everyConnectionStartsTheProgram_data();
    void everyConnectionStartsTheProgram();
    void failedStartIsLogged();

private:
    QString StorePath() const { return m_env->ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf"; }
    QString ProgramFolder() const { return m_env->Root() + "/programs"; }
    void WriteStore(const QByteArray& text);
    QByteArray ReadStore() const;
    QString LogText() const;
    QStringList Starts() const;
    QString MakeCard(const QString& name);
    // Announces a card; a start it causes records the tag.
    void Attach(FolderDiskService* service, const QString& device, const QString& tag);

    VarneskTest::TestEnvironment* m_env;
    MorvelTandrelApplication* m_app;
};

// Runs once, before the first init(). LogText() goes through the global logger, so it works only
// after the Initialize call here.
void TestCameraMonitor::initTestCase()
{
    QVERIFY(m_env->IsValid());
    QVERIFY(!Logger::_global);
    m_app->Initialize();
    QVERIFY(Logger::_global);

    QVERIFY(QDir().mkpath(ProgramFolder()));
    QFile program(QDir(ProgramFolder()).filePath(CameraMonitor::KDesktopProgramExecutable));
    QVERIFY(program.open(QIODevice::WriteOnly));
    // The tag and the arguments are written with nothing between them, so a test that compares
    // tags also proves that no arguments came: tag "one" with argument "-x" would be recorded as
    // "one-x". Appending keeps the lines of earlier starts.
    program.write(QByteArray("#!/bin/sh\necho \"$") + kStartTagVariable + "$*\" >> \"$(dirname \"$0\")/starts\"\n");
    // Closed before any start: the script must be completely on disk, and Linux refuses to execute
    // a file that is still open for writing.
    program.close();
    QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestCameraMonitor::init()
{
    QFile::remove(StorePath());
    QFile::remove(ProgramFolder() + "/starts");
}

void TestCameraMonitor::WriteStore(const QByteArray& text)
{
    // Written behind the helper's back, as the desktop program's process would.
    QDir().mkpath(QFileInfo(StorePath()).absolutePath());
    QFile file(StorePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A missing store reads as a null array, which compares equal to an empty one. Callers that must
// tell the two apart check that the file exists.
QByteArray TestCameraMonitor::ReadStore() const
{
    QFile file(StorePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Flushes first, so that lines the logger still holds are in the folder when it is read.
QString TestCameraMonitor::LogText() const
{
    Logger::_global->Flush();
    return VarneskTest::ReadLogFolder(m_env->DataHome() + "/Korvane/Korvane Ostrel Tandrel");
}

// Sorted, because the starts are separate processes that may record in any order. Expected lists
// must therefore be alphabetical, not chronological. With no record yet the list is empty.
QStringList TestCameraMonitor::Starts() const
{
    QFile file(ProgramFolder() + "/starts");
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList starts = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    std::sort(starts.begin(), starts.end());
    return starts;
}

QString TestCameraMonitor::MakeCard(const QString& name)
{
    const QString path = m_env->Root() + "/cards/" + name;
    QDir().mkpath(path + "/DCIM/100KVCAM");
    QDir().mkpath(path + "/MISC");
    QFile info(path + "/MISC/caminfo.conf");
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate))
        info.write(R"({"CameraSerialNumber": "KV0001234", "ApplicationVersion": "2.10.300"})");
    return path;
}

void TestCameraMonitor::Attach(FolderDiskService* service, const QString& device, const QString& tag)
{
    // Set before the card is announced: a started process takes its copy of the environment at
    // that moment, so a later change would leave it with the previous card's tag.
    qputenv(kStartTagVariable, tag.toUtf8());
    DiskDescription disk;
    disk.volumeDevice = device;
    // Takes a three-letter disk name with a partition number behind it: "sdb1" gives "sdb".
    disk.wholeDisk = device.left(3);
    disk.volumePath = MakeCard(device);
    disk.volumeName = "KV_CAM";
    disk.vendor = "Generic";
    disk.fileSystem = "ExFAT";
    service->AddVolume(disk);
}

void TestCameraMonitor::applicationIdentityLogAndStore()
{
    QCOMPARE(m_app->Identity(), QString("korvane.example Korvane Korvane Ostrel Tandrel"));
    QCOMPARE(QCoreApplication::organizationDomain(), QString(Varnesk::KOrganisationDomain));
    QCOMPARE(QCoreApplication::organizationName(), QString("Korvane"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Korvane Ostrel Tandrel"));
    QVERIFY(!m_app->IsRunning());

    // The desktop program's store, not one of the helper's own.
    QVERIFY(m_app->GetSettings());
    QCOMPARE(m_app->GetSettings()->fileName(), StorePath());
    QCOMPARE(m_app->GetSettings()->format(), QSettings::NativeFormat);

    // The banner opens the day's file in the helper's own data folder.
    const QString day = QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    QVERIFY(QFile::exists(m_env->DataHome() + "/Korvane/Korvane Ostrel Tandrel/" + day));
    const QStringList lines = LogText().split('\n');
    // Guards the indexed reads below, which would otherwise run past the end of a short log.
    QVERIFY2(lines.size() >= 5, qPrintable(lines.join('\n')));
    // The first line ends right after " - " because the banner's text starts with a line break,
    // which puts the asterisks on lines of their own.
    const QRegularExpression bannerStart("^\\S+ +TRACE +\\S+ +MorvelTandrelApplication\\.cpp:\\d+ - $");
    QVERIFY2(bannerStart.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QString(68, '*'));
    // 20 asterisks, 24 characters of name with its two blanks, and 24 asterisks make the 68 of the
    // lines around it.
    QCOMPARE(lines.at(2), QString(20, '*') + " KORVANE OSTREL TANDREL " + QString(24, '*'));
    QCOMPARE(lines.at(2).size(), 68);
    QCOMPARE(lines.at(3), QString(68, '*'));
}

void TestCameraMonitor::autoStartSetting_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<bool>("starts");

    // A null array stands for no file at all; the test writes a store only for the other rows.
    QTest::newRow("no settings store") << QByteArray() << true;
    QTest::newRow("key absent") << QByteArray("[registration]\nterms_and_condition_accepted=true\n") << true;
    QTest::newRow("enabled") << AutoStartStore(true) << true;
    QTest::newRow("disabled") << AutoStartStore(false) << false;
}

void TestCameraMonitor::autoStartSetting()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, starts);

    if (!store.isNull())
        WriteStore(store);
    auto* service = new FolderDiskService;
    CameraMonitor monitor(m_app, service, ProgramFolder());
    monitor.Start();
    // Taken after Start(), so only skips caused by the cards below are counted.
    const int skippedBefore = LogText().count(kSkipped);

    Attach(service, "sdb1", "first");
    QCOMPARE(LogText().count(kSkipped), skippedBefore + (starts ? 0 : 1));
    // Only read: the store is neither made nor changed.
    QCOMPARE(QFile::exists(StorePath()), !store.isNull());
    QCOMPARE(ReadStore(), store);

    // The desktop program turns the setting round: the next card follows it.
    WriteStore(AutoStartStore(!starts));
    Attach(service, "sdc1", "second");
    // One more in every row: exactly one of the first two cards meets a disabled setting. In the
    // "disabled" row that is the first card, in the others the second.
    QCOMPARE(LogText().count(kSkipped), skippedBefore + 1);

    // A last card that starts it: by then every earlier start has been recorded too.
    WriteStore(AutoStartStore(true));
    Attach(service, "sdd1", "last");
    // Each start is a process of its own: they finish in any order, so wait for all of them
    // (a late one would otherwise land in the next row's record).
    QTRY_COMPARE(Starts(), starts ? (QStringList{"first", "last"}) : (QStringList{"last", "second"}));
    QCOMPARE(ReadStore(), AutoStartStore(true));
}

void TestCameraMonitor::everyConnectionStartsTheProgram_data()
{
    QTest::addColumn<bool>("sameCard");
    QTest::newRow("two cameras one after the other") << false;
    QTest::newRow("the same card again") << true;
}

void TestCameraMonitor::everyConnectionStartsTheProgram()
{
    QFETCH(bool, sameCard);

    auto* service = new FolderDiskService;
    CameraMonitor monitor(m_app, service, ProgramFolder());
    monitor.Start();
    Attach(service, "sdb1", "one");
    // Waiting here shows that the first connection started the program by itself, before the
    // second is announced.
    QTRY_COMPARE(Starts(), QStringList{"one"});
    if (sameCard) {
        // The volume has to go before the same device can count as a new connection.
        service->RemoveVolume("sdb1");
        Attach(service, "sdb1", "two");
    } else {
        Attach(service, "sdc1", "two");
    }
    // No arguments either time.
    QTRY_COMPARE(Starts(), (QStringList{"one", "two"}));
}

void TestCameraMonitor::failedStartIsLogged()
{
    // The folder exists but holds no program, so the start fails for want of the file alone.
    const QString emptyFolder = m_env->Root() + "/no-program";
    QVERIFY(QDir().mkpath(emptyFolder));
    auto* service = new FolderDiskService;
    CameraMonitor monitor(m_app, service, emptyFolder);
    monitor.Start();
    Attach(service, "sdb1", "none");
    const QString expected = "Failed to start Korvane Ostrel Morvel: " + emptyFolder + "/korvane-ostrel-morvel";
    QVERIFY2(LogText().contains(expected), qPrintable(LogText()));
    QVERIFY(!CameraMonitor::StartDesktopProgram(emptyFolder));
    QVERIFY(CameraMonitor::StartDesktopProgram(ProgramFolder()));
    QTRY_COMPARE(Starts(), QStringList{"none"});
}

// Written out instead of using QTEST_MAIN because the test object needs both the environment and
// the application. They are destroyed in reverse order, so the folders outlast the application
// that uses them.
int main(int argc, char** argv)
{
    // Before the application object: its logger, store and instance lock live in here.
    VarneskTest::TestEnvironment env;
    MorvelTandrelApplication app(argc, argv, Varnesk::KOrganisationDomain, "Korvane", "Korvane Ostrel Tandrel");
    TestCameraMonitor test(&env, &app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cameramonitor.moc"
