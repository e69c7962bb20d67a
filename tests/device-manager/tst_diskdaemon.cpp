/*
 * Runs a real DeviceManager with its UDisks2 backend against a scripted Python daemon on a private
 * message bus, and checks the events reported and the daemon calls made. One bus serves the whole
 * run, while the daemon is started and stopped around each test. A test describes a card through
 * Control, builds the manager on a second connection, waits on an event recorder, then compares
 * the events with the list from Calls. Log output goes to a memory buffer, which the failed-format
 * cases read to find the backup file.
 */
#include "DeviceManager.h"
#include "DeviceTestSupport.h"
#include "Logger.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "UDisks2DiskService.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Varnesk::Camera;
using Varnesk::DeviceManager;
using Varnesk::Logger;
using Varnesk::UDisks2DiskService;

namespace {

// Written to each card by AddCard and later compared byte for byte, both on the reformatted card
// and in a kept backup. The serial number in it is the one volumesAreFollowed expects from the
// camera.
const QByteArray KInfo = R"({"CameraSerialNumber": "KV0004321", "ApplicationVersion": "1.4.20"})";
// Interface for the test's own steering calls. It is addressed at the same service name and root
// path as the disk service, so one daemon process answers both.
const char* const KControl = "net.varnesk.test.FakeDisks";
const char* const KRoot = "/org/freedesktop/UDisks2";
const QString KBlocks = "/org/freedesktop/UDisks2/block_devices/";
const QString KDrives = "/org/freedesktop/UDisks2/drives/";
const char* const KPython = "/usr/bin/python3";

// A bus of our own: any client may own any name and talk to anyone.
const char* const KBusConfig =
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Every signal of a device manager, in order, as "<signal> <volume device>[ <ok>]".
} // namespace

// The disk-daemon backend against a fake daemon of our own on a private bus.
class TestDiskDaemon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void volumesAreFollowed();
    void eject_data();
    void eject();
    void format_data();
    void format();
    void refusedFormatSteps_data();
    void refusedFormatSteps();

private:
    QVariantList Control(const QString& method, const QVariantList& arguments = {});
    QStringList Calls();
    // A card reader "card" with the disk "sdb" and the volume "sdb1", mounted at a new
    // folder that holds the information file.
    QString AddCard(const QString& label, const QString& type, const QString& version, bool ejectable = true,
                    bool canPowerOff = false);
    bool LogHas(const QString& fragment) const;

    // Holds the bus configuration, the bus socket, the card folders and the mount root, so all of
    // them go away with this object.
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    // Raised by init, which Qt Test runs once per data row, so each row gets its own folder:
    // "card1", then "card2" and so on.
    int m_run = 0;
    QSharedPointer<QBuffer> m_logBuffer;
    std::unique_ptr<Logger> m_logger;
};

void TestDiskDaemon::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        QSKIP("Needs dbus-daemon (package dbus).");
    // Importing the modules is the whole check: python exits with a non-zero code if one is
    // absent, and the skip then applies to all tests of the class.
    if (VarneskTest::RunProcess(KPython, {"-c", "import dbus, dbus.mainloop.glib, gi"}) != 0)
        QSKIP("Needs python3 with the dbus and gi modules (packages python3-dbus, python3-gi).");

    const QString config = m_dir.filePath("bus.conf");
    QDir().mkpath(m_dir.filePath("bus"));
    {
        // The inner scope closes the file, which flushes it to disk before dbus-daemon reads it.
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString(KBusConfig).arg(m_dir.filePath("bus")).toUtf8());
    }
    // With --nofork the bus stays our direct child, so m_bus can terminate it later. The
    // configuration names only a socket directory, so the full address is known only from the line
    // that --print-address writes.
    m_bus.start("dbus-daemon", {"--config-file=" + config, "--print-address", "--nofork"});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), VarneskTest::ScaledMs(5000));
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());

    m_logBuffer.reset(new QBuffer);
    m_logger.reset(new Logger(m_logBuffer, nullptr));
    Logger::_global = m_logger.get();
}

void TestDiskDaemon::cleanupTestCase()
{
    // The global pointer is cleared before the logger is destroyed, so it never points at a
    // deleted object.
    Logger::_global = nullptr;
    m_logger.reset();
    // Qt Test also gets here when initTestCase skipped early, in which case the bus was never
    // started.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(VarneskTest::ScaledMs(5000));
    }
}

void TestDiskDaemon::init()
{
    // Flushing first pushes out lines still held from the previous test, so they are cleared here
    // and not found by this test. The seek is needed because clearing the bytes leaves the
    // buffer's write position where it was.
    m_logger->Flush();
    m_logBuffer->buffer().clear();
    m_logBuffer->seek(0);
    // A fresh daemon for every test.
    const QString script = VarneskTest::TestEnvironment::SourceDir() + "/tests/device-manager/fake_disk_daemon.py";
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(KPython, {script, m_address});
    QVERIFY(m_daemon.waitForStarted());
    // Qt hands back the existing connection when the name is already in use, so Control and
    // cleanup share this one.
    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, "control");
    QVERIFY(bus.isConnected());
    // A started process may not have claimed its bus name yet, and the Control call below needs
    // the name to be there.
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(UDisks2DiskService::KServiceName), VarneskTest::ScaledMs(5000));
    // A successful format mounts at media/KV_CAM, so the folder is emptied to keep one row's files
    // from satisfying the next row's checks.
    QDir(m_dir.filePath("media")).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.filePath("media")));
    Control("SetMountRoot", {m_dir.filePath("media")});
    ++m_run;
}

void TestDiskDaemon::cleanup()
{
    m_daemon.terminate();
    QVERIFY(m_daemon.waitForFinished(VarneskTest::ScaledMs(5000)));
    const QDBusConnection bus = QDBusConnection::connectToBus(m_address, "control");
    // Waits until the name is free. Otherwise the next init could see the old registration and
    // take it for its new daemon.
    QTRY_VERIFY_WITH_TIMEOUT(!bus.interface()->isServiceRegistered(UDisks2DiskService::KServiceName), VarneskTest::ScaledMs(5000));
}

// Sends one blocking call to the fake daemon. An error reply is only printed as a warning, so it
// does not stop the test at this point.
QVariantList TestDiskDaemon::Control(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(UDisks2DiskService::KServiceName, KRoot, KControl, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::connectToBus(m_address, "control").call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << method << reply.errorMessage();
    return reply.arguments();
}

// The daemon's record of disk service calls, one string each, such as "Unmount <path> {}". Refused
// calls are in it too, but the steering calls made through Control are not.
QStringList TestDiskDaemon::Calls()
{
    const QVariantList reply = Control("Calls");
    return reply.isEmpty() ? QStringList() : reply.first().toStringList();
}

// The information file is written before the volume is announced, so it is there whenever the
// manager looks. Drive, disk and volume are added in that order because each one names the one
// before it.
QString TestDiskDaemon::AddCard(const QString& label, const QString& type, const QString& version, bool ejectable,
                                bool canPowerOff)
{
    const QString folder = m_dir.filePath(QString("card%1").arg(m_run));
    QDir().mkpath(folder + "/MISC");
    QFile info(folder + "/MISC/caminfo.conf");
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate))
        info.write(KInfo);
    Control("AddDrive", {"card", ejectable, canPowerOff});
    Control("AddDisk", {"sdb", "card"});
    Control("AddVolume", {"sdb1", "sdb", folder, label, type, version});
    return folder;
}

bool TestDiskDaemon::LogHas(const QString& fragment) const
{
    m_logger->Flush();
    return QString::fromUtf8(m_logBuffer->data()).contains(fragment);
}

void TestDiskDaemon::volumesAreFollowed()
{
    // Attached before the manager starts: reported once it does.
    const QString folder = AddCard("", "exfat", "1.0");
    // The manager gets its own connection, "backend", and so is a different bus client from the
    // test. The recorder is attached only after construction, so the first report has to arrive
    // later, through the event loop.
    DeviceManager manager(new UDisks2DiskService(QDBusConnection::connectToBus(m_address, "backend")), true);
    DeviceTest::CameraEventRecorder recorder(manager);
    QVERIFY(recorder.WaitFor(1));
    const Camera camera = recorder.cameras.first();
    QCOMPARE(recorder.events.first(), QString("connected sdb1"));
    QCOMPARE(camera.getVolumePath(), folder);
    QCOMPARE(camera.getWholeDiskBSDName(), QString("sdb"));
    QCOMPARE(camera.getVendor(), QString("KVTEST"));
    QCOMPARE(camera.getDiskFileSystemFormat(), Camera::FileSystemExFat);
    QCOMPARE(camera.GetSerialNumber(), QString("KV0004321"));

    // It had no name: the daemon is asked to name it, and the new name is reported.
    QVERIFY(recorder.WaitFor(2));
    QCOMPARE(recorder.events.at(1), QString("renamed sdb1"));
    // This copy was taken before the rename, so the check also requires a copied Camera to follow
    // changes made by the manager.
    QCOMPARE(camera.getVolumeName(), QString("KV_CAM"));
    // Only the empty label causes this call. The other tests pass a label to AddCard, which keeps
    // SetLabel out of their expected calls.
    QCOMPARE(Calls(), QStringList{"SetLabel " + KBlocks + "sdb1 KV_CAM {}"});

    // Unmounted, mounted again elsewhere, then gone.
    Control("SetMountPoint", {"sdb1", ""});
    QVERIFY(recorder.WaitFor(3));
    Control("SetMountPoint", {"sdb1", folder});
    QVERIFY(recorder.WaitFor(4));
    Control("RemoveObject", {"sdb1"});
    QVERIFY(recorder.WaitFor(5));
    QCOMPARE(recorder.events,
             (QStringList{"connected sdb1", "renamed sdb1", "disconnected sdb1", "connected sdb1", "disconnected sdb1"}));
    QCOMPARE(manager.NumberOfConnectedCameras(), 0);
}

// Each row gives the drive's abilities, one method to refuse, and the exact calls and events
// expected. The digit in "ejected-1" is the success flag.
void TestDiskDaemon::eject_data()
{
    QTest::addColumn<bool>("ejectable");
    QTest::addColumn<bool>("canPowerOff");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("events");
    const QString unmount = "Unmount " + KBlocks + "sdb1 {}";
    const QString eject = "Eject " + KDrives + "card {}";
    const QString powerOff = "PowerOff " + KDrives + "card {}";
    const QStringList gone{"connected sdb1", "disconnected sdb1", "ejected-1 sdb1"};
    QTest::newRow("ejectable") << true << false << "" << QStringList{unmount, eject} << gone;
    QTest::newRow("powered off") << false << true << "" << QStringList{unmount, powerOff} << gone;
    // Power off serves as the fallback: the refused Eject is still recorded, PowerOff follows it,
    // and the result counts as a success.
    QTest::newRow("eject refused, powered off")
        << true << true << "Eject" << QStringList{unmount, eject, powerOff} << gone;
    // The unmount had already worked, so the volume is reported as disconnected even though the
    // eject as a whole fails.
    QTest::newRow("eject refused")
        << true << false << "Eject" << QStringList{unmount, eject}
        << QStringList{"connected sdb1", "disconnected sdb1", "ejected-0 sdb1"};
    // A refused unmount ends the sequence: no Eject is sent and the volume stays connected.
    QTest::newRow("unmount refused") << true << false << "Unmount" << QStringList{unmount}
                                     << QStringList{"connected sdb1", "ejected-0 sdb1"};
}

void TestDiskDaemon::eject()
{
    QFETCH(bool, ejectable);
    QFETCH(bool, canPowerOff);
    QFETCH(QString, refused);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, events);
    AddCard("KV_CAM", "exfat", "1.0", ejectable, canPowerOff);
    if (!refused.isEmpty())
        Control("Refuse", {refused});
    DeviceManager manager(new UDisks2DiskService(QDBusConnection::connectToBus(m_address, "backend")), true);
    DeviceTest::CameraEventRecorder recorder(manager);
    QVERIFY(recorder.WaitFor(1));
    manager.Eject(recorder.cameras.first());
    // The number awaited comes from the row: three events in most rows, two when the unmount is
    // refused.
    QVERIFY(recorder.WaitFor(events.size()));
    QCOMPARE(recorder.events, events);
    QCOMPARE(Calls(), calls);
}

// The text in "made" is pasted into the expected CreatePartitionAndFormat call. Two rows share the
// type "vfat", so the version has to decide: "FAT32" stays vfat, while "FAT16" turns into exfat.
void TestDiskDaemon::format_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("made");
    QTest::newRow("FAT32") << "vfat" << "FAT32" << "0x0c \"\" {} vfat";
    QTest::newRow("exFAT") << "exfat" << "1.0" << "0x07 \"\" {} exfat";
    QTest::newRow("FAT16 becomes exFAT") << "vfat" << "FAT16" << "0x07 \"\" {} exfat";
}

void TestDiskDaemon::format()
{
    QFETCH(QString, type);
    QFETCH(QString, version);
    QFETCH(QString, made);
    const QString folder = AddCard("OLD", type, version);
    DeviceManager manager(new UDisks2DiskService(QDBusConnection::connectToBus(m_address, "backend")), true);
    DeviceTest::CameraEventRecorder recorder(manager);
    QVERIFY(recorder.WaitFor(1));
    const Camera camera = recorder.cameras.first();

    manager.FormatCameraDrive(camera);
    QVERIFY(recorder.WaitFor(2));
    // The unmount within a successful format is not reported as a disconnect, so there are exactly
    // two events.
    QCOMPARE(recorder.events, (QStringList{"connected sdb1", "formatted-1 sdb1"}));
    // Format and partitioning address the whole disk sdb, while unmount and mount address the
    // volume sdb1. The old label "OLD" gives way to KV_CAM.
    QCOMPARE(Calls(), (QStringList{"Unmount " + KBlocks + "sdb1 {}", "Format " + KBlocks + "sdb dos {}",
                                   "CreatePartitionAndFormat " + KBlocks + "sdb 0 0 " + made + " {label=KV_CAM}",
                                   "Mount " + KBlocks + "sdb1 {}"}));

    // The same camera at the daemon's new mount point, with its information file back.
    const QString mounted = m_dir.filePath("media/KV_CAM");
    QCOMPARE(camera.getVolumePath(), mounted);
    QCOMPARE(manager.ConnectedCameras(), QList<Camera>{camera});
    QFile info(mounted + "/MISC/caminfo.conf");
    QVERIFY(info.open(QIODevice::ReadOnly));
    QCOMPARE(info.readAll(), KInfo);
    QVERIFY(!QFileInfo::exists(folder));
}

// The steps run as Unmount, Format, CreatePartitionAndFormat, Mount, and callCount is the position
// of the refused one, since nothing may follow it. From the Format row on, "wiped" is true and a
// kept backup is expected.
void TestDiskDaemon::refusedFormatSteps_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("callCount");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("wiped");
    QTest::newRow("unmount") << "Unmount" << 1 << true << false;
    QTest::newRow("format") << "Format" << 2 << false << true;
    QTest::newRow("partition") << "CreatePartitionAndFormat" << 3 << false << true;
    // The new volume is there, though not mounted: still the connected card.
    QTest::newRow("mount") << "Mount" << 4 << true << true;
}

void TestDiskDaemon::refusedFormatSteps()
{
    QFETCH(QString, refused);
    QFETCH(int, callCount);
    QFETCH(bool, connected);
    QFETCH(bool, wiped);
    const QString folder = AddCard("KV_CAM", "exfat", "1.0");
    Control("Refuse", {refused});
    DeviceManager manager(new UDisks2DiskService(QDBusConnection::connectToBus(m_address, "backend")), true);
    DeviceTest::CameraEventRecorder recorder(manager);
    QVERIFY(recorder.WaitFor(1));
    const Camera camera = recorder.cameras.first();

    manager.FormatCameraDrive(camera);
    // A card that is lost adds a third event, the disconnect, after the failed format.
    QVERIFY(recorder.WaitFor(connected ? 2 : 3));
    QCOMPARE(recorder.events.mid(0, 2), (QStringList{"connected sdb1", "formatted-0 sdb1"}));
    // A card that did not come back is gone for the program too.
    QCOMPARE(recorder.events.mid(2), connected ? QStringList() : QStringList{"disconnected sdb1"});
    QCOMPARE(Calls().size(), callCount);
    QVERIFY(Calls().last().startsWith(refused + " "));
    // The formatting mark must be cleared after a failure as well, not just after a success.
    QVERIFY(!manager.IsCameraFormatting(camera));
    QCOMPARE(manager.NumberOfConnectedCameras(), connected ? 1 : 0);
    if (!wiped) {
        // Refused before anything changed: the card keeps its file, no backup is left.
        QVERIFY(QFile::exists(folder + "/MISC/caminfo.conf"));
        QVERIFY(!LogHas("kept at"));
        return;
    }
    // The card is wiped and the file could not go back: the backup stays where the log says.
    const QRegularExpressionMatch match =
        QRegularExpression("kept at (\\S+)").match(QString::fromUtf8((m_logger->Flush(), m_logBuffer->data())));
    // The comma expression above flushes the logger before the buffer is read. The captured path
    // runs up to the first whitespace after "kept at".
    QVERIFY(match.hasMatch());
    QFile backup(match.captured(1));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), KInfo);
    // The program leaves this backup in place on purpose, so the test deletes it itself.
    backup.remove();
}

// The environment is built before the application object and, being declared first, is also
// destroyed after it. The application object supplies the event loop that the D-Bus signals and
// the timed waits depend on.
int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication application(argc, argv);
    TestDiskDaemon test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskdaemon.moc"
