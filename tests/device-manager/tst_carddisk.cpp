/*
 * Takes one unlabelled card image through a whole life under a running DeviceManager: mounted,
 * named, unmounted, mounted again and ejected. The card is laid out and unmounted before the
 * manager exists, so its arrival is a mount that happens while the manager watches. Signal spies
 * collect what the manager reports, Find() narrows them to the loop device under test, and
 * IsMounted(), BackingFile(), blkid and exfatlabel check the system's own view. The steps build on
 * one another, since the spies keep counting from the start.
 */
#include "BlockDevice.h"
#include "DeviceManager.h"
#include "DeviceTestSupport.h"
#include "Logger.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using Varnesk::Camera;
using Varnesk::DeviceManager;
using Varnesk::Logger;
using DeviceTest::Tool;
using VarneskTest::RunProcess;

namespace {

const QByteArray KInfo = R"({"CameraSerialNumber": "KV7654321", "ApplicationVersion": "3.4.56"})";
const qint64 KImageBytes = 16 * 1024 * 1024;

// The spaces around the path make it match a whole field of the table, so "/tmp/x/card" is not
// found in a line for "/tmp/x/card2". A table that cannot be opened counts as not mounted.
bool IsMounted(const QString& mountPoint)
{
    QFile table("/proc/self/mountinfo");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = " " + QFile::encodeName(mountPoint) + " ";
    return table.readAll().contains(needle);
}

// For "/dev/loop3" this reads /sys/block/loop3/loop/backing_file and drops the closing newline.
// The attribute exists only while an image is attached, so a free loop device gives an empty
// string.
QString BackingFile(const QString& loopDevice)
{
    QFile file("/sys/block/" + QFileInfo(loopDevice).fileName() + "/loop/backing_file");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

// The cameras of the given volume device among the recorded signal arguments.
QList<Camera> Find(const QSignalSpy& spy, const QString& device)
{
    QList<Camera> cameras;
    for (const QList<QVariant>& arguments : spy) {
        const Camera camera = arguments.first().value<Camera>();
        if (camera.getVolumeDiskBSDName() == device)
            cameras << camera;
    }
    return cameras;
}

} // namespace

// A real exFAT card image on a loop device, mounted through FUSE and watched through the
// kernel's mount table. Needs root and loop devices.
class TestCardDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unlabelledCardIsRecognisedNamedAndEjected();

private:
    QString m_skipReason;
};

void TestCardDisk::initTestCase()
{
    // A skip in initTestCase() makes Qt Test skip the test function too, so nothing below runs
    // without root.
    if (geteuid() != 0)
        QSKIP("Real card test needs root (loop devices and mounts); the fake disk tests cover the logic.");
    const QStringList tools = {"losetup", "mkfs.exfat", "mount.exfat-fuse", "exfatlabel", "blkid"};
    for (const QString& tool : tools) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable("Real card test needs " + tool + "."));
    }
    if (!QFile::exists("/dev/fuse") || !QFile::exists("/dev/loop-control"))
        QSKIP("Real card test needs /dev/fuse and /dev/loop-control.");
    QByteArray output;
    if (RunProcess(Tool("losetup"), {"-f"}, &output) != 0 || !output.startsWith("/dev/loop"))
        QSKIP("No free loop device on this machine.");
}

void TestCardDisk::unlabelledCardIsRecognisedNamedAndEjected()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("card.img");
    const QString mountPoint = dir.filePath("card");
    QVERIFY(QDir().mkpath(mountPoint));
    {
        // The inner scope closes the file before mkfs.exfat opens it. Growing an empty file gives
        // 16 MiB of zeros, so no earlier label can be found on it.
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(KImageBytes));
    }
    QCOMPARE(RunProcess(Tool("mkfs.exfat"), {image}), 0);

    QByteArray output;
    QCOMPARE(RunProcess(Tool("losetup"), {"--find", "--show", image}, &output), 0);
    const QString loop = QString::fromLocal8Bit(output).trimmed();
    // The image has no partition table, so "loop3" is both the volume device and the whole disk;
    // the checks on the connected camera rely on that.
    const QString device = QFileInfo(loop).fileName();
    QVERIFY(loop.startsWith("/dev/loop"));
    // Whatever happens below, leave no mount and no loop device behind.
    const auto cleanup = qScopeGuard([&] {
        // The guard is declared after the temporary directory and before the manager, so it runs
        // once the manager is gone and before the directory is deleted. MNT_DETACH also works on a
        // mount that is still busy.
        if (IsMounted(mountPoint))
            umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        // Once detached, the loop device can be handed to another program, so it is released only
        // while it still holds this image.
        if (BackingFile(loop) == image)
            RunProcess(Tool("losetup"), {"-d", loop});
    });

    // Lay the card out, then take it away again.
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {loop, mountPoint}), 0);
    QVERIFY(QDir().mkpath(mountPoint + "/MISC") && QDir().mkpath(mountPoint + "/DCIM/100KVCAM"));
    {
        // The file must be closed before the umount2() below, which has no flags and fails on a
        // mount with open files.
        QFile info(mountPoint + "/MISC/caminfo.conf");
        QVERIFY(info.open(QIODevice::WriteOnly));
        QCOMPARE(info.write(KInfo), qint64(KInfo.size()));
    }
    QCOMPARE(umount2(QFile::encodeName(mountPoint).constData(), 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::BlockDevice::IsFree(loop), VarneskTest::ScaledMs(5000));

    DeviceManager manager(true);
    QSignalSpy connected(&manager, SIGNAL(CameraConnected(Camera)));
    QSignalSpy disconnected(&manager, SIGNAL(CameraDisconnected(Camera)));
    QSignalSpy renamed(&manager, SIGNAL(CameraRenamed(Camera)));
    QSignalSpy ejected(&manager, SIGNAL(CameraEjected(Camera,bool)));

    // The card arrives.
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {loop, mountPoint}), 0);
    // The manager watches the real machine, where other cards may show up, so the spies are
    // counted by device and not by their total size.
    QTRY_COMPARE_WITH_TIMEOUT(Find(connected, device).size(), 1, VarneskTest::ScaledMs(10000));
    const Camera camera = Find(connected, device).first();
    QCOMPARE(camera.getVolumePath(), mountPoint);
    QCOMPARE(camera.getWholeDiskBSDName(), device);
    QCOMPARE(camera.GetSerialNumber(), QString("KV7654321"));
    QCOMPARE(camera.getFirmwareVersion().ToString(), QString("3.4.56"));
    QCOMPARE(camera.getDiskFileSystemFormat(), Camera::FileSystemExFat);

    // It had no name: it is given "KV_CAM" and stays connected at its place.
    QTRY_COMPARE_WITH_TIMEOUT(Find(renamed, device).size(), 1, VarneskTest::ScaledMs(15000));
    // The camera was copied out of the signal before the naming and is not fetched again; it shows
    // the new name because copies share one record.
    QCOMPARE(camera.getVolumeName(), QString("KV_CAM"));
    QCOMPARE(camera.getVolumePath(), mountPoint);
    QVERIFY(IsMounted(mountPoint));
    QVERIFY(QFile::exists(mountPoint + "/MISC/caminfo.conf"));
    QVERIFY(Find(disconnected, device).isEmpty());
    output.clear();
    // With -p blkid probes the device itself and bypasses its cache, which could still hold the
    // state before the naming.
    QCOMPARE(RunProcess(Tool("blkid"), {"-p", "-s", "LABEL", "-o", "value", loop}, &output), 0);
    QCOMPARE(output.trimmed(), QByteArray("KV_CAM"));
    QVERIFY(manager.ConnectedCameras().contains(camera));

    // Taken away and attached again while the manager watches; named now, so left as it is.
    QCOMPARE(umount2(QFile::encodeName(mountPoint).constData(), 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Find(disconnected, device).size(), 1, VarneskTest::ScaledMs(10000));
    QVERIFY(!manager.ConnectedCameras().contains(camera));
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::BlockDevice::IsFree(loop), VarneskTest::ScaledMs(5000));
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {loop, mountPoint}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Find(connected, device).size(), 2, VarneskTest::ScaledMs(10000));
    const Camera again = Find(connected, device).last();
    QCOMPARE(again.getVolumeName(), QString("KV_CAM"));
    QCOMPARE(again.GetSerialNumber(), QString("KV7654321"));

    // Eject: the card goes away first, then the eject completes.
    manager.Eject(again);
    QTRY_COMPARE_WITH_TIMEOUT(Find(ejected, device).size(), 1, VarneskTest::ScaledMs(10000));
    for (const QList<QVariant>& arguments : ejected) {
        if (arguments.at(0).value<Camera>() == again)
            QVERIFY(arguments.at(1).toBool());
    }
    // Checked without waiting: by the time the eject was reported, its disconnect must already
    // have been recorded next to the one from the plain unmount.
    QCOMPARE(Find(disconnected, device).size(), 2);
    QCOMPARE(Find(renamed, device).size(), 1);
    QVERIFY(!manager.ConnectedCameras().contains(again));
    QVERIFY(!IsMounted(mountPoint));
    QTRY_VERIFY_WITH_TIMEOUT(BackingFile(loop) != image, VarneskTest::ScaledMs(5000));

    // The label is on the card itself.
    output.clear();
    // Read from the image file, because the loop device has been released by now.
    QCOMPARE(RunProcess(Tool("exfatlabel"), {image}, &output), 0);
    QVERIFY2(output.contains("KV_CAM"), output.constData());
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication application(argc, argv);
    QFile logFile;
    logFile.open(stderr, QIODevice::WriteOnly);
    // The log file lives on the stack, so the shared pointer gets a deleter that does nothing.
    Logger logger(QSharedPointer<QIODevice>(&logFile, [](QIODevice*) {}), nullptr);
    Logger::_global = &logger;
    TestCardDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_carddisk.moc"
