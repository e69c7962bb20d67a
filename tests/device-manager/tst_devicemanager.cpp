/*
 * Tests DeviceManager against a FolderDiskService, whose volumes are plain folders below m_root
 * and which appear, change, vanish or fail when a test says so. Harness joins one service to one
 * manager and records the signals as text, so a test can compare the whole sequence and notice a
 * signal too many. While monitoring runs, changes made through the service are reported before the
 * call returns; the first scan, naming, ejecting and formatting finish later and need WaitFor() or
 * QTRY checks. The log is shared by the tests, emptied before each one, and used to check the
 * reason behind a result.
 */
#include "DeviceManager.h"
#include "DeviceTestSupport.h"
#include "FolderDiskService.h"
#include "Logger.h"
#include "TestTime.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using Varnesk::Camera;
using Varnesk::DeviceManager;
using Varnesk::DiskDescription;
using Varnesk::FolderDiskService;
using Varnesk::Logger;

namespace {

const QByteArray KGoodInfo = R"({"CameraSerialNumber": "KV0001234", "ApplicationVersion": "2.10.300"})";

// The default name "KV_CAM" matters: an unnamed card would make the manager ask for a name and add
// a "renamed" event that most tests do not expect.
DiskDescription Disk(const QString& device, const QString& wholeDisk, const QString& path,
                     const QString& name = "KV_CAM", const QString& fileSystem = "ExFAT")
{
    DiskDescription disk;
    disk.volumeDevice = device;
    disk.wholeDisk = wholeDisk;
    disk.volumePath = path;
    disk.volumeName = name;
    disk.vendor = "Generic";
    disk.fileSystem = fileSystem;
    return disk;
}

// One device manager on a folder disk service, with every signal recorded in order as
// "<signal> <volume device>[ <ok>]".
struct Harness : DeviceTest::CameraEventRecorder
{
    // The members are built before this body runs, so the recorder listens before the manager can
    // report anything.
    Harness() { Listen(manager); }

    // Must stay declared before the manager, whose initialiser uses it.
    FolderDiskService* service = new FolderDiskService;
    // Created without monitoring, so a test can attach volumes or set failures before it calls
    // StartMonitoring().
    DeviceManager manager{service, false};
};

} // namespace

class TestDeviceManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cardAttachedBeforeMonitoringConnectsAfterStart();
    void readsInformationFile_data();
    void readsInformationFile();
    void volumeWithoutInformationFileIsIgnored();
    void mountPathArrivingLaterConnectsOnce();
    void secondReportChangesNothing();
    void removalDisconnects_data();
    void removalDisconnects();
    void unnamedCardIsNamed_data();
    void unnamedCardIsNamed();
    void failedNamingKeepsCameraConnected();
    void nameChangeUpdatesEveryCopy();
    void twoCards();
    void ejectUnmountsThenEjects();
    void ejectFailure_data();
    void ejectFailure();
    void ejectOfUnknownCameraGivesNoSignal();
    void stopMonitoringEmptiesTableSilently();
    void formatKeepsInformationFile_data();
    void formatKeepsInformationFile();
    void formatFailure_data();
    void formatFailure();
    void systemDiskIsNeverFormatted();
    void onlyTheConnectedCameraIsFormatted_data();
    void onlyTheConnectedCameraIsFormatted();
    void diskSpace();

private:
    QString MakeVolume(const QString& folder, const QByteArray& info, bool withInfo = true);
    bool LogHas(const QString& fragment) const;

    // One directory serves the whole run, so tests and data rows use folder names of their own; a
    // file left by an earlier test could otherwise turn a folder into a camera.
    QTemporaryDir m_root;
    QSharedPointer<QBuffer> m_logBuffer;
    std::unique_ptr<Logger> m_logger;
};

void TestDeviceManager::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_logBuffer.reset(new QBuffer);
    m_logger.reset(new Logger(m_logBuffer, nullptr));
    Logger::_global = m_logger.get();
}

void TestDeviceManager::cleanupTestCase()
{
    m_logger.reset();
}

void TestDeviceManager::init()
{
    // Pending lines are flushed into the buffer before it is emptied, or they would turn up in the
    // next test's log. The seek makes new lines start at the beginning again.
    m_logger->Flush();
    m_logBuffer->buffer().clear();
    m_logBuffer->seek(0);
}

// The DCIM folder is made in both cases, so a volume made without the information file differs
// from a card in that one file only. Returns the folder's path, which serves as the mount path.
QString TestDeviceManager::MakeVolume(const QString& folder, const QByteArray& info, bool withInfo)
{
    const QString path = m_root.filePath(folder);
    QDir().mkpath(path + "/DCIM/100KVCAM");
    if (withInfo) {
        QDir().mkpath(path + "/MISC");
        QFile file(path + "/MISC/caminfo.conf");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(info);
    }
    return path;
}

bool TestDeviceManager::LogHas(const QString& fragment) const
{
    // The log may still hold lines back, so they are written out before the search.
    m_logger->Flush();
    return QString::fromUtf8(m_logBuffer->data()).contains(fragment);
}

void TestDeviceManager::cardAttachedBeforeMonitoringConnectsAfterStart()
{
    const QString path = MakeVolume("before", KGoodInfo);
    Harness h;
    h.service->AddVolume(Disk("sdb1", "sdb", path, "KV_CAM", "ExFAT"));
    QVERIFY(!h.manager.IsMonitoring());
    // A volume attached before the start is not looked at until monitoring begins.
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 0);

    h.manager.StartMonitoring();
    QVERIFY(h.manager.IsMonitoring());
    // Cards found by the first scan are reported after StartMonitoring() has returned, unlike
    // those that arrive later.
    QVERIFY(h.WaitFor(1));
    QCOMPARE(h.events, QStringList{"connected sdb1"});
    const Camera camera = h.cameras.first();
    QCOMPARE(camera.getVolumePath(), path);
    QCOMPARE(camera.getVolumeName(), QString("KV_CAM"));
    QCOMPARE(camera.getWholeDiskBSDName(), QString("sdb"));
    QCOMPARE(camera.getVendor(), QString("Generic"));
    QCOMPARE(camera.getDiskFileSystemFormat(), Camera::FileSystemExFat);
    QCOMPARE(camera.GetSerialNumber(), QString("KV0001234"));
    QCOMPARE(camera.getFirmwareVersion().ToString(), QString("2.10.300"));
    QCOMPARE(h.manager.ConnectedCameras(), QList<Camera>{camera});
    QVERIFY(LogHas("Camera attached: Korvane camera - firmware version 2.10.300"));
}

void TestDeviceManager::readsInformationFile_data()
{
    // An empty serial number and version "0.0.0" are what a camera shows when the value could not
    // be read. An empty last column means that the log is not checked.
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("logged");

    const QString parseError = "File MISC/caminfo.conf cannot be parsed!";
    QTest::newRow("both keys") << KGoodInfo << "KV0001234" << "2.10.300" << "";
    QTest::newRow("comments allowed")
        << QByteArray("// written by the camera\n{\"CameraSerialNumber\": \"S1\" /* serial */}") << "S1" << "0.0.0" << "";
    QTest::newRow("no serial number") << QByteArray(R"({"ApplicationVersion": "1.0.7"})") << "" << "1.0.7" << "";
    // Numbers are not turned into text: 1234 gives no serial number, and 5 gives no version.
    QTest::newRow("serial number not a string")
        << QByteArray(R"({"CameraSerialNumber": 1234, "ApplicationVersion": 5})") << "" << "0.0.0" << "";
    // A version needs three parts. The serial number in the same file is still used, so one bad
    // field does not spoil the other.
    QTest::newRow("version of two parts")
        << QByteArray(R"({"CameraSerialNumber": "S2", "ApplicationVersion": "1.2"})") << "S2" << "0.0.0"
        << "Firmware version can not be parsed from MISC/caminfo.conf file! Firmware version field is '1.2' ";
    // The first part may not be as large as 256, and the whole version is then dropped, not cut
    // down to something that fits.
    QTest::newRow("major out of range") << QByteArray(R"({"ApplicationVersion": "256.1.1"})") << "" << "0.0.0"
                                        << "Firmware version field is '256.1.1'";
    QTest::newRow("not JSON") << QByteArray("serial=KV1\nversion=1.2.3\n") << "" << "0.0.0" << parseError;
    QTest::newRow("empty file") << QByteArray() << "" << "0.0.0" << parseError;
    // This row and the two after it hold valid JSON whose root is no object; they must give empty
    // values.
    QTest::newRow("array root") << QByteArray(R"(["CameraSerialNumber", "S3"])") << "" << "0.0.0" << "";
    QTest::newRow("string root") << QByteArray(R"("CameraSerialNumber")") << "" << "0.0.0" << "";
    QTest::newRow("number root") << QByteArray("42") << "" << "0.0.0" << "";
    // 30000 open brackets would need as many levels of nesting; the reader must answer with an
    // error and not run out of stack.
    QTest::newRow("deep nesting") << QByteArray(30000, '[') << "" << "0.0.0" << parseError;
    QTest::newRow("nested object is not the root")
        << QByteArray(R"({"info": {"CameraSerialNumber": "S4"}})") << "" << "0.0.0" << "";
    // The content is well formed and has a serial number, so its empty result shows that the size
    // alone rules the file out.
    QTest::newRow("huge file")
        << QByteArray(R"({"CameraSerialNumber": "S5", "pad": ")") + QByteArray(100000, 'x') + QByteArray("\"}")
        << "" << "0.0.0" << "File MISC/caminfo.conf is too large!";
}

void TestDeviceManager::readsInformationFile()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, serial);
    QFETCH(QString, version);
    QFETCH(QString, logged);

    const QString path = MakeVolume(QString("info-%1").arg(QTest::currentDataTag()), info);
    Harness h;
    h.manager.StartMonitoring();
    // The volume arrives while monitoring runs, so the event can be compared at once without a
    // wait.
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    // A damaged information file still gives a connected camera.
    QCOMPARE(h.events, QStringList{"connected sdb1"});
    QCOMPARE(h.cameras.first().GetSerialNumber(), serial);
    QCOMPARE(h.cameras.first().getFirmwareVersion().ToString(), version);
    if (!logged.isEmpty())
        QVERIFY2(LogHas(logged), qPrintable(logged));
}

void TestDeviceManager::volumeWithoutInformationFileIsIgnored()
{
    const QString plain = MakeVolume("plain", QByteArray(), false);
    const QString wrongName = MakeVolume("wrong-name", QByteArray());
    // The content stays in the right folder but under another name, so this volume tests that the
    // file name has to match.
    QFile::rename(wrongName + "/MISC/caminfo.conf", wrongName + "/MISC/caminfo.json");
    const QString card = MakeVolume("card", KGoodInfo);

    Harness h;
    h.service->AddVolume(Disk("sdb1", "sdb", plain, "KV_CAM"));
    // It has no name, so it would be given one if it were taken for a camera; the check of the
    // rename requests at the end relies on this.
    h.service->AddVolume(Disk("sdc1", "sdc", wrongName, ""));
    h.service->AddVolume(Disk("sdd1", "sdd", card));
    h.manager.StartMonitoring();
    QVERIFY(h.WaitFor(1));
    QCOMPARE(h.events, QStringList{"connected sdd1"});
    // Only cameras are renamed.
    QVERIFY(h.service->GetRenameRequests().isEmpty());
}

void TestDeviceManager::mountPathArrivingLaterConnectsOnce()
{
    const QString path = MakeVolume("later", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    // An empty path stands for a disk that is known but not yet mounted, so there is no
    // information file to look for and nothing is reported.
    h.service->AddVolume(Disk("sdb1", "sdb", QString()));
    QVERIFY(h.events.isEmpty());
    h.service->ChangeVolumePath("sdb1", path);
    QCOMPARE(h.events, QStringList{"connected sdb1"});
    QCOMPARE(h.cameras.first().getVolumePath(), path);
}

void TestDeviceManager::secondReportChangesNothing()
{
    const QString path = MakeVolume("twice", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    // The same device is reported again under another name. The first record wins: no signal is
    // given and "OTHER" is not taken over.
    h.service->AddVolume(Disk("sdb1", "sdb", path, "OTHER"));
    QCOMPARE(h.events, QStringList{"connected sdb1"});
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 1);
    QCOMPARE(h.manager.ConnectedCameras().first().getVolumeName(), QString("KV_CAM"));
    QVERIFY(LogHas("Camera disk already detected"));
}

void TestDeviceManager::removalDisconnects_data()
{
    QTest::addColumn<bool>("byUnmount");
    QTest::newRow("disk gone") << false;
    QTest::newRow("volume path gone") << true;
}

void TestDeviceManager::removalDisconnects()
{
    QFETCH(bool, byUnmount);
    const QString path = MakeVolume("removed", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    const Camera connected = h.cameras.first();

    // A disk that never was a camera goes without a signal.
    h.service->AddVolume(Disk("sdc1", "sdc", m_root.path()));
    // The folder given for this disk is the test root itself, which has no information file, so
    // the disk was never in the manager's table.
    h.service->RemoveVolume("sdc1");
    QCOMPARE(h.events, QStringList{"connected sdb1"});

    // A volume that loses its path counts as gone, even though its disk is still attached.
    if (byUnmount)
        h.service->ChangeVolumePath("sdb1", QString());
    else
        h.service->RemoveVolume("sdb1");
    QCOMPARE(h.events, (QStringList{"connected sdb1", "disconnected sdb1"}));
    // The signal still carries the camera that was connected, so a receiver can match it with the
    // one it knows.
    QCOMPARE(h.cameras.last(), connected);
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 0);
}

void TestDeviceManager::unnamedCardIsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("renamed");
    // Only an empty name and exactly "NO NAME" count as unnamed; the comparison respects case, so
    // "no name" is kept as a name somebody chose.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("NO NAME") << "NO NAME" << true;
    QTest::newRow("no name in lower case") << "no name" << false;
    QTest::newRow("named") << "HOLIDAY" << false;
}

void TestDeviceManager::unnamedCardIsNamed()
{
    QFETCH(QString, name);
    QFETCH(bool, renamed);
    const QString path = MakeVolume("unnamed", KGoodInfo);
    const QString other = MakeVolume("unnamed-other", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path, name));
    // First reported with the name it has.
    QCOMPARE(h.events, QStringList{"connected sdb1"});
    const Camera camera = h.cameras.first();
    QCOMPARE(camera.getVolumeName(), name);

    // A second card that needs no name marks the end of the first one's requests.
    h.service->AddVolume(Disk("sdc1", "sdc", other, "MARK"));
    // Naming is a request answered later, so "renamed sdb1" comes after the second card's
    // connection although the first card arrived earlier.
    if (renamed) {
        QVERIFY(h.WaitFor(3));
        QCOMPARE(h.events, (QStringList{"connected sdb1", "connected sdc1", "renamed sdb1"}));
        // The service records a request as the device, '=' and the new name.
        QCOMPARE(h.service->GetRenameRequests(), QStringList{"sdb1=KV_CAM"});
        QCOMPARE(h.cameras.last().getVolumeName(), QString("KV_CAM"));
        // The camera handed out at connection is the same record.
        QCOMPARE(camera.getVolumeName(), QString("KV_CAM"));
        QVERIFY(LogHas("Disk volume name succesfully changed."));
    } else {
        QVERIFY(h.service->GetRenameRequests().isEmpty());
        QCOMPARE(h.events, (QStringList{"connected sdb1", "connected sdc1"}));
    }
}

void TestDeviceManager::failedNamingKeepsCameraConnected()
{
    const QString path = MakeVolume("rename-fails", KGoodInfo);
    Harness h;
    h.service->SetRenameFails(true);
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path, ""));
    // The failed request is answered later, so the log has to be polled before the events are
    // compared.
    QTRY_VERIFY(LogHas("Failed to set disk volume name."));
    QCOMPARE(h.events, QStringList{"connected sdb1"});
    // The display name reads "KV_CAM" even though the card could not be given that name.
    QCOMPARE(h.manager.ConnectedCameras().first().getDisplayName(), QString("KV_CAM"));
}

void TestDeviceManager::nameChangeUpdatesEveryCopy()
{
    const QString path = MakeVolume("named", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path, "HOLIDAY"));
    const Camera camera = h.cameras.first();

    // Reporting the name the card already has must not produce a signal.
    h.service->ChangeVolumeName("sdb1", "HOLIDAY");
    QCOMPARE(h.events, QStringList{"connected sdb1"});

    const QString newPath = MakeVolume("renamed", KGoodInfo);
    // A new path for a connected camera only updates its record. It is neither a disconnect nor a
    // second connection, as the event list below shows.
    h.service->ChangeVolumePath("sdb1", newPath);
    h.service->ChangeVolumeName("sdb1", "TRIP");
    QCOMPARE(h.events, (QStringList{"connected sdb1", "renamed sdb1"}));
    // The copy was taken before both changes and sees them, because copies of a camera refer to
    // one record.
    QCOMPARE(camera.getVolumeName(), QString("TRIP"));
    QCOMPARE(camera.getVolumePath(), newPath);
    QVERIFY(LogHas("Camera renamed from: HOLIDAY to: TRIP"));
}

void TestDeviceManager::twoCards()
{
    const QString first = MakeVolume("card-one", KGoodInfo);
    const QString second = MakeVolume("card-two", R"({"CameraSerialNumber": "KV2"})");
    Harness h;
    h.manager.StartMonitoring();
    // Attached in reverse order of their device names on purpose: signals come in order of
    // arrival, while ConnectedCameras() lists sdb1 first.
    h.service->AddVolume(Disk("sdc1", "sdc", second));
    h.service->AddVolume(Disk("sdb1", "sdb", first));
    QCOMPARE(h.events, (QStringList{"connected sdc1", "connected sdb1"}));

    const QList<Camera> cameras = h.manager.ConnectedCameras();
    QCOMPARE(cameras.size(), 2);
    QCOMPARE(cameras.at(0).getVolumeDiskBSDName(), QString("sdb1"));
    QCOMPARE(cameras.at(1).GetSerialNumber(), QString("KV2"));

    h.service->RemoveVolume("sdc1");
    QCOMPARE(h.events.last(), QString("disconnected sdc1"));
    // Removing one card must leave the other in the table.
    QCOMPARE(h.manager.ConnectedCameras(), QList<Camera>{cameras.at(0)});
}

void TestDeviceManager::ejectUnmountsThenEjects()
{
    const QString path = MakeVolume("eject", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    const Camera camera = h.cameras.first();

    h.manager.Eject(camera);
    QVERIFY(h.WaitFor(3));
    // The order is part of the contract: the unmount makes the camera disappear first, and only
    // then is the eject reported, with 1 for success.
    QCOMPARE(h.events, (QStringList{"connected sdb1", "disconnected sdb1", "ejected-1 sdb1"}));
    QCOMPARE(h.cameras.last(), camera);
    // The camera carried by the last signal is already out of the table when the eject is
    // reported.
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 0);
    QVERIFY(LogHas("Ejecting disk: sdb1, volume: " + path));
    QVERIFY(LogHas("Disk ejected properly"));
}

void TestDeviceManager::ejectFailure_data()
{
    QTest::addColumn<bool>("unmountFails");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("stillConnected");
    // If the unmount is refused, the card was never away: there is no disconnect and it stays in
    // the table.
    QTest::newRow("unmount refused") << true << QStringList{"connected sdb1", "ejected-0 sdb1"}
                                     << "Error unmounting failed. Reason ID fffffffff8da000c" << 1;
    // Here the unmount worked, so the camera is gone and stays gone although the eject itself
    // failed.
    QTest::newRow("eject refused") << false
                                   << QStringList{"connected sdb1", "disconnected sdb1", "ejected-0 sdb1"}
                                   << "Error ejecting failed. Reason ID fffffffff8da000c" << 0;
}

void TestDeviceManager::ejectFailure()
{
    QFETCH(bool, unmountFails);
    QFETCH(QStringList, events);
    QFETCH(QString, logged);
    QFETCH(int, stillConnected);
    const QString path = MakeVolume("eject-fails", KGoodInfo);
    Harness h;
    h.service->SetUnmountFails(unmountFails);
    // Set for both rows. In the first one the unmount fails earlier, so the logged error must be
    // the one from unmounting.
    h.service->SetEjectFails(true);
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));

    h.manager.Eject(h.cameras.first());
    QVERIFY(h.WaitFor(events.size()));
    QCOMPARE(h.events, events);
    QCOMPARE(h.manager.NumberOfConnectedCameras(), stillConnected);
    QVERIFY2(LogHas(logged), qPrintable(logged));
}

void TestDeviceManager::ejectOfUnknownCameraGivesNoSignal()
{
    const QString path = MakeVolume("eject-known", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));

    Camera stranger;
    // No volume with this device was ever reported, so the manager cannot find the camera and logs
    // that instead of giving a failed eject signal.
    stranger.setVolumeDiskBSDName("sdz1");
    h.manager.Eject(stranger);
    QVERIFY(LogHas("Failed to find camera: "));

    // Once the known card's eject has completed, the stranger's would have too.
    h.manager.Eject(h.cameras.first());
    QVERIFY(h.WaitFor(3));
    QCOMPARE(h.events, (QStringList{"connected sdb1", "disconnected sdb1", "ejected-1 sdb1"}));
}

void TestDeviceManager::stopMonitoringEmptiesTableSilently()
{
    const QString path = MakeVolume("stop", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 1);

    // Stopping empties the table without a "disconnected" signal; code that keeps its own list of
    // cameras must not wait for one.
    h.manager.StopMonitoring();
    QVERIFY(!h.manager.IsMonitoring());
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 0);
    // A removal while monitoring is off goes unnoticed.
    h.service->RemoveVolume("sdb1");
    QCOMPARE(h.events, QStringList{"connected sdb1"});

    // Monitoring again reports what is attached then.
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    h.manager.StartMonitoring();
    QVERIFY(h.WaitFor(2));
    // Two connections follow each other with no disconnect between them, because the stop was
    // silent.
    QCOMPARE(h.events, (QStringList{"connected sdb1", "connected sdb1"}));
}

void TestDeviceManager::formatKeepsInformationFile_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QString>("made");
    QTest::newRow("FAT32 stays FAT32") << "FAT32" << "vfat";
    QTest::newRow("exFAT") << "ExFAT" << "exfat";
    // Only FAT32 is kept; a card with any other file system, such as NTFS here, comes back as
    // exFAT.
    QTest::newRow("other becomes exFAT") << "NTFS" << "exfat";
}

void TestDeviceManager::formatKeepsInformationFile()
{
    QFETCH(QString, fileSystem);
    QFETCH(QString, made);
    // Both values go into the folder name, since two of the rows make "exfat" and would share a
    // folder otherwise.
    const QString path = MakeVolume("format-" + made + fileSystem, KGoodInfo);
    const QString newPath = m_root.filePath("formatted-" + made + fileSystem);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path, "OLD", fileSystem));
    // Describes what the service presents once the format is done: the same device at a new path.
    // The manager has to follow the card there and not write to the old folder.
    h.service->SetFormattedVolume(Disk("sdb1", "sdb", newPath));
    const Camera camera = h.cameras.first();

    h.manager.FormatCameraDrive(camera);
    // FormatCameraDrive() returns while the work is still going on, and the camera is marked from
    // the start. The second call therefore hits a running format and may only leave a log line.
    QVERIFY(h.manager.IsCameraFormatting(camera));
    h.manager.FormatCameraDrive(camera);
    QVERIFY(LogHas("Camera is allerady formating: " + path));
    QVERIFY(h.WaitFor(2));
    QCOMPARE(h.events, (QStringList{"connected sdb1", "formatted-1 sdb1"}));
    // One unmount and one format, in this order, although the format was asked for twice. The
    // format request names the path from before the format.
    QCOMPARE(h.service->GetDiskRequests(),
             (QStringList{"unmount-disk sdb", QString("format sdb %1 KV_CAM %2").arg(made, path)}));

    // The same camera, now at its new place, with its information file back.
    QVERIFY(!h.manager.IsCameraFormatting(camera));
    QCOMPARE(h.manager.ConnectedCameras(), QList<Camera>{camera});
    QCOMPARE(camera.getVolumePath(), newPath);
    QCOMPARE(camera.GetSerialNumber(), QString("KV0001234"));
    QFile restored(newPath + "/MISC/caminfo.conf");
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QCOMPARE(restored.readAll(), KGoodInfo);
    // The old folder no longer has the file, so the one at the new path was written from a backup.
    QVERIFY(!QFile::exists(path + "/MISC/caminfo.conf"));
    // The formatter has finished, and once the disk service has answered every request
    // nothing is left that could report.
    QTRY_VERIFY(!h.service->HasPendingRequests());
    // Still two events after the service has gone quiet: the format gave neither a disconnect nor
    // a second connection.
    QCOMPARE(h.events.size(), 2);
}

void TestDeviceManager::formatFailure_data()
{
    QTest::addColumn<QString>("failure");
    // "%1" stands for the volume's path, which is not known until the test has made the folder. An
    // empty list means that the card was refused before anything was asked of the disk.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("cardKeepsFile");
    QTest::addColumn<bool>("backupKept");
    QTest::addColumn<QStringList>("events");
    // The card stays connected: the failed format is the last event and no disconnect follows.
    const QStringList stays{"connected sdb1", "formatted-0 sdb1"};
    QTest::newRow("no information file") << "no-info" << QStringList() << false << false << stays;
    // Bigger than any information file: never read whole into memory, nothing is formatted.
    QTest::newRow("information file too large") << "too-large" << QStringList() << true << false << stays;
    // A link to a file outside the card: that file must never be copied onto the card.
    QTest::newRow("information file outside the card") << "outside" << QStringList() << true << false << stays;
    // The format stops before the card is changed, so the card still has its file and no backup
    // needs to stay.
    QTest::newRow("unmount refused") << "unmount" << QStringList{"unmount-disk sdb"} << true << false << stays;
    // Unmounted, and no volume came back: the card is gone.
    QTest::newRow("format refused")
        << "format" << QStringList{"unmount-disk sdb", "format sdb exfat KV_CAM %1"} << true << true
        << QStringList{"connected sdb1", "formatted-0 sdb1", "disconnected sdb1"};
    // The camera has no device names, so the recorded event ends right after the space.
    QTest::newRow("no whole disk") << "no-disk" << QStringList() << true << false
                                   << QStringList{"connected sdb1", "formatted-0 "};
}

void TestDeviceManager::formatFailure()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, requests);
    QFETCH(bool, cardKeepsFile);
    QFETCH(bool, backupKept);
    QFETCH(QStringList, events);
    const QString path = MakeVolume("format-failure-" + failure, KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    // A volume is ready to come back in every row, so its absence can only be the result of the
    // failure under test.
    h.service->SetFormattedVolume(Disk("sdb1", "sdb", m_root.filePath("never-" + failure)));
    h.service->SetUnmountDiskFails(failure == "unmount");
    h.service->SetFormatFails(failure == "format");
    Camera camera = h.cameras.first();
    // The card is damaged only after it has connected, because without its file it would not have
    // become a camera.
    if (failure == "no-info")
        QVERIFY(QFile::remove(path + "/MISC/caminfo.conf"));
    if (failure == "outside") {
        const QString secret = m_root.filePath("secret-" + failure);
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The link leads to perfectly valid content, so only its place outside the card can be the
        // reason for the refusal.
        file.write(KGoodInfo);
        file.close();
        QVERIFY(QFile::remove(path + "/MISC/caminfo.conf"));
        QVERIFY(QFile::link(secret, path + "/MISC/caminfo.conf"));
    }
    if (failure == "too-large") {
        QFile info(path + "/MISC/caminfo.conf");
        QVERIFY(info.open(QIODevice::Append));
        // Spaces after the object leave the JSON valid, so the 64 KiB added here are refused for
        // their size and not for their content.
        QVERIFY(info.write(QByteArray(64 * 1024, ' ')) == 64 * 1024);
    }
    // A camera that has a path but no device names; there is no disk that could be formatted.
    if (failure == "no-disk") {
        camera = Camera();
        camera.setVolumePath(path);
    }

    h.manager.FormatCameraDrive(camera);
    QVERIFY(h.WaitFor(events.size()));
    // Waits until no answer is outstanding, so that a late signal would already be in the list
    // compared next.
    QTRY_VERIFY(!h.service->HasPendingRequests());
    QCOMPARE(h.events, events);
    for (QString& request : requests)
        request.replace("%1", path);
    QCOMPARE(h.service->GetDiskRequests(), requests);
    QVERIFY(!h.manager.IsCameraFormatting(camera));
    QCOMPARE(QFile::exists(path + "/MISC/caminfo.conf"), cardKeepsFile);
    if (failure == "too-large")
        QVERIFY(LogHas("Camera settings file is too large: " + path + "/MISC/caminfo.conf"));
    if (failure == "outside")
        QVERIFY(LogHas("Camera settings file is not inside the card: " + path + "/MISC/caminfo.conf"));

    // A backup that could not be written back stays, and the log says where.
    const QRegularExpression kept("kept at (\\S+)");
    m_logger->Flush();
    const QRegularExpressionMatch match = kept.match(QString::fromUtf8(m_logBuffer->data()));
    // A backup is mentioned in the log only where the card was unmounted and the file could not be
    // put back; in the other rows no such line may appear.
    QCOMPARE(match.hasMatch(), backupKept);
    if (backupKept) {
        QFile backup(match.captured(1));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), KGoodInfo);
        // Nothing else deletes a kept backup, so the test does it.
        backup.remove();
    }
}

void TestDeviceManager::systemDiskIsNeverFormatted()
{
    // The disk that holds "/" on this machine, named as a card would name it.
    struct stat status;
    QVERIFY(stat("/", &status) == 0);
    // The device number is written as sysfs names it, for example "8:2". /sys/dev/block/8:2 is a
    // link to the device's directory, whose last part is the kernel's name, such as "sda2".
    const QString number = QString("%1:%2").arg(major(status.st_dev)).arg(minor(status.st_dev));
    QString device = QFileInfo(QFileInfo("/sys/dev/block/" + number).canonicalFilePath()).fileName();
    // Empty when "/" has no block device behind it, as with an overlay or tmpfs, so there is no
    // disk to name.
    if (device.isEmpty())
        QSKIP("\"/\" is not on a block device here.");
    const QString sysPath = QFileInfo("/sys/class/block/" + device).canonicalFilePath();
    // A partition's directory holds a file called "partition" and lies inside that of its disk:
    // .../sda/sda2 gives "sda". Without that file the device is itself the whole disk.
    const QString wholeDisk =
        QFileInfo::exists(sysPath + "/partition") ? QFileInfo(QFileInfo(sysPath).path()).fileName() : device;

    const QString path = MakeVolume("system", KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    // Only the names are those of the real disk. The volume is a test folder and the service works
    // on folders, so the machine's disk is not touched.
    h.service->AddVolume(Disk(device, wholeDisk, path));
    const Camera camera = h.cameras.first();
    h.manager.FormatCameraDrive(camera);
    QVERIFY(h.WaitFor(2));
    QCOMPARE(h.events, (QStringList{"connected " + device, "formatted-0 " + device}));
    // The refusal comes before the first request, so not even an unmount is tried.
    QVERIFY(h.service->GetDiskRequests().isEmpty());
    QVERIFY(LogHas("Disk " + wholeDisk + " holds /. Can't proceed with format."));
    QVERIFY(QFile::exists(path + "/MISC/caminfo.conf"));
}

void TestDeviceManager::onlyTheConnectedCameraIsFormatted_data()
{
    QTest::addColumn<bool>("cardSwapped");
    // The first card is pulled and another one takes its device names and its mount path.
    QTest::newRow("card that has gone") << true;
    // Equal by its device names, but not the camera the manager reported.
    QTest::newRow("camera made elsewhere") << false;
}

void TestDeviceManager::onlyTheConnectedCameraIsFormatted()
{
    QFETCH(bool, cardSwapped);
    const QByteArray otherInfo = R"({"CameraSerialNumber": "KV0009999", "ApplicationVersion": "1.0.0"})";
    const QString path = MakeVolume("swapped-" + QString::number(cardSwapped), KGoodInfo);
    Harness h;
    h.manager.StartMonitoring();
    h.service->AddVolume(Disk("sdb1", "sdb", path));
    // This copy outlives the removal below and then refers to a card that is no longer there.
    Camera request = h.cameras.first();
    if (cardSwapped) {
        h.service->RemoveVolume("sdb1");
        QFile info(path + "/MISC/caminfo.conf");
        QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate) && info.write(otherInfo) == otherInfo.size());
        info.close();
        // The second card has the same device names and path as the first; only its serial number
        // differs.
        h.service->AddVolume(Disk("sdb1", "sdb", path));
    } else {
        request = Camera();
        request.setVolumeDiskBSDName("sdb1");
        request.setWholeDiskBSDName("sdb");
        request.setVolumePath(path);
    }
    // The two compare equal, so comparing cameras is not enough for the manager to decide which
    // card may be formatted.
    QCOMPARE(request, h.manager.ConnectedCameras().value(0));
    // Three events if the card was swapped (connected, disconnected, connected), one otherwise.
    // Only what follows them belongs to the format.
    const int before = h.events.size();

    h.manager.FormatCameraDrive(request);
    QVERIFY(h.WaitFor(before + 1));
    QCOMPARE(h.events.mid(before), QStringList{"formatted-0 sdb1"});
    QVERIFY(!h.manager.IsCameraFormatting(request));
    QVERIFY(h.service->GetDiskRequests().isEmpty());
    QVERIFY(LogHas("Camera is not connected: "));
    QFile info(path + "/MISC/caminfo.conf");
    QVERIFY(info.open(QIODevice::ReadOnly));
    // In the swapped case this is the second card's file, which a format meant for the first one
    // must not touch.
    QCOMPARE(info.readAll(), cardSwapped ? otherInfo : KGoodInfo);
    QCOMPARE(h.manager.NumberOfConnectedCameras(), 1);
}

void TestDeviceManager::diskSpace()
{
    Harness h;
    // The camera is never attached and monitoring is not started: the disk space is found from the
    // volume path alone.
    Camera camera;
    camera.setVolumeDiskBSDName("sdb1");
    camera.setVolumePath(MakeVolume("space", KGoodInfo));
    qint64 freeBytes = -1;
    qint64 totalBytes = -1;
    QVERIFY(h.manager.GetDiskSpaceInfo(camera, freeBytes, totalBytes));
    QVERIFY(totalBytes > 0 && freeBytes >= 0 && freeBytes <= totalBytes);

    camera.setVolumePath(m_root.filePath("gone"));
    // Both values start at 7 so that the checks below can tell whether a failed query leaves the
    // caller's variables as they were.
    freeBytes = totalBytes = 7;
    QVERIFY(!h.manager.GetDiskSpaceInfo(camera, freeBytes, totalBytes));
    QCOMPARE(freeBytes, qint64(7));
    QCOMPARE(totalBytes, qint64(7));
    // Error number 2 is ENOENT, as the folder "gone" was never made. The device name in the
    // message comes from the camera.
    QVERIFY(LogHas("Error getting disk (sdb1) statistics. Error number: 2"));
}

// Gives the tests a QCoreApplication without a GUI, whose event loop the waits need.
QTEST_GUILESS_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
