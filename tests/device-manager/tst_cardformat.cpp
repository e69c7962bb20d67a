/*
 * Asks DeviceManager to format cards on loop devices and judges the outcome with tools that know
 * nothing of the program: sfdisk, blkid, fsck, a fresh mount and mtype. MakeCard() builds a
 * partitioned card, a test starts a manager, waits for the connection, asks for the format and
 * reads the flag in CameraFormatted. One test expects success for two file systems, the others a
 * refusal or a failure that leaves the medium alone. The program's log goes to a buffer, where the
 * tests find the reason for a refusal and the place of a kept backup. cleanup() undoes the system
 * changes from m_mounts, m_loop and m_image, so a test must keep these current.
 */
#include "BlockDevice.h"
#include "DeviceManager.h"
#include "DeviceTestSupport.h"
#include "FolderDiskService.h"
#include "Logger.h"
#include "MountTableDiskService.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>

using Varnesk::Camera;
using Varnesk::DeviceManager;
using Varnesk::DiskDescription;
using Varnesk::FolderDiskService;
using Varnesk::Logger;
using Varnesk::MountTableDiskService;
using DeviceTest::Tool;
using VarneskTest::RunProcess;

namespace {

const QByteArray KInfo = R"({"CameraSerialNumber": "KV1357913", "ApplicationVersion": "4.0.12"})";
const qint64 KImageBytes = 64 * 1024 * 1024;

// A caller that passes no exitCode judges by the text alone; a tool that fails then shows up as
// output that does not match.
QByteArray Output(const QString& tool, const QStringList& arguments, int* exitCode = nullptr)
{
    QByteArray output;
    const int code = RunProcess(Tool(tool), arguments, &output);
    if (exitCode)
        *exitCode = code;
    return output;
}

bool IsMounted(const QString& mountPoint)
{
    QFile table("/proc/self/mountinfo");
    return table.open(QIODevice::ReadOnly) && table.readAll().contains(" " + QFile::encodeName(mountPoint) + " ");
}

bool KernelHas(const QByteArray& fileSystem)
{
    QFile list("/proc/filesystems");
    if (!list.open(QIODevice::ReadOnly))
        return false;
    // A line is either "nodev", a tab and the name, or just a tab and the name. The last field is
    // therefore the name in both forms: "\tvfat" splits into "" and "vfat".
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.split('\t').last() == fileSystem)
            return true;
    }
    return false;
}

// blkid's low-level probe of a device, as "KEY=value" pairs.
QMap<QString, QString> Probe(const QString& device)
{
    QMap<QString, QString> values;
    const QList<QByteArray> lines = Output("blkid", {"-p", "-o", "export", device}).split('\n');
    for (const QByteArray& line : lines) {
        // Splits at the first '=', so a value may contain the sign itself. Lines without a key,
        // such as the empty one after the last newline, are skipped. A key blkid did not print
        // later reads as an empty string, so a failed probe cannot match an expected value.
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}

// Keeps whole argument lists and compares the whole disk, so a report for any partition of the
// card's disk is counted, including one that should not be there.
QList<QVariantList> ForDevice(const QSignalSpy& spy, const QString& wholeDisk)
{
    QList<QVariantList> found;
    for (const QVariantList& arguments : spy) {
        if (arguments.first().value<Camera>().getWholeDiskBSDName() == wholeDisk)
            found << arguments;
    }
    return found;
}

} // namespace

// Formats a real card image on a loop device, watched through the kernel's mount table.
// Needs root, loop devices and FUSE.
class TestCardFormat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formatsCard_data();
    void formatsCard();
    void libraryCardIsRefused();
    void diskWithAnotherVolumeIsRefused();
    void swappedMediumIsLeftAlone_data();
    void swappedMediumIsLeftAlone();

private:
    // A 64 MiB image with one exFAT partition that holds the information file, on a loop
    // device, mounted through FUSE at m_mountPoint. With a data volume the card's partition
    // takes the first half and a second exFAT partition, mounted at m_dataMountPoint with
    // one file, the rest.
    void MakeCard(bool withDataVolume = false);
    // Gives the content of the backup file named in the log, or nothing if the log names none. It
    // deletes that file, so it can be read only once per test.
    QByteArray ReadBackup();

    std::unique_ptr<QTemporaryDir> m_dir;
    // The image that m_loop holds at the moment. cleanup() releases the loop device only if the
    // two still belong together, so a test that attaches another image must update this.
    QString m_image;
    // Empty as long as the test has attached nothing, which tells cleanup() that there is no
    // device to release.
    QString m_loop;
    QString m_partition;
    QString m_mountPoint;
    QString m_dataMountPoint;
    // Mount points for cleanup() to undo. They are added before the mount is tried; cleanup() asks
    // IsMounted() first, so an entry whose mount failed does no harm.
    QStringList m_mounts;
    QSharedPointer<QBuffer> m_logBuffer;
    std::unique_ptr<Logger> m_logger;
};

void TestCardFormat::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("Formatting a real card image needs root (loop devices, partitions, mounts); the fake disk tests "
              "cover the logic.");
    const QStringList tools = {"losetup", "sfdisk", "partx", "mkfs.exfat", "mkfs.vfat", "fsck.exfat",
                               "fsck.vfat", "mount.exfat-fuse", "blkid", "mtype"};
    for (const QString& tool : tools) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable("Formatting a real card image needs " + tool + "."));
    }
    if (!QFile::exists("/dev/fuse") || !QFile::exists("/dev/loop-control"))
        QSKIP("Formatting a real card image needs /dev/fuse and /dev/loop-control.");
    // With -f alone losetup only names a free device and attaches nothing.
    if (!Output("losetup", {"-f"}).startsWith("/dev/loop"))
        QSKIP("No free loop device on this machine.");
    m_logBuffer.reset(new QBuffer);
    m_logger.reset(new Logger(m_logBuffer, nullptr));
    Logger::_global = m_logger.get();
}

void TestCardFormat::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Flushed first, so that lines still pending from the previous test land in the buffer before
    // it is emptied. Without the seek the next write would start at the old position.
    m_logger->Flush();
    m_logBuffer->buffer().clear();
    m_logBuffer->seek(0);
}

// Qt Test calls this after failed tests too. The order matters: mounts go first, then the loop
// device they use, and the directory last, so that its removal does not walk into a mounted card
// and delete files there.
void TestCardFormat::cleanup()
{
    // Whatever happened, leave no mount and no loop device behind.
    for (const QString& mountPoint : qAsConst(m_mounts)) {
        if (IsMounted(mountPoint))
            umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }
    m_mounts.clear();
    if (!m_loop.isEmpty()) {
        QFile backing("/sys/block/" + QFileInfo(m_loop).fileName() + "/loop/backing_file");
        if (backing.open(QIODevice::ReadOnly) && backing.readAll().trimmed() == QFile::encodeName(m_image)) {
            // MNT_DETACH returns at once while the file system may still be closing, so the device
            // has to become free before losetup can release it.
            QTRY_VERIFY_WITH_TIMEOUT(Varnesk::BlockDevice::IsFree(m_loop), VarneskTest::ScaledMs(5000));
            RunProcess(Tool("losetup"), {"-d", m_loop});
        }
    }
    m_loop.clear();
    m_dir.reset();
}

// A failed check in here returns only from this function, so callers look at
// QTest::currentTestFailed() before they go on.
void TestCardFormat::MakeCard(bool withDataVolume)
{
    m_image = m_dir->filePath("card.img");
    m_mountPoint = m_dir->filePath("card");
    QVERIFY(QDir().mkpath(m_mountPoint));
    {
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(KImageBytes));
    }
    m_loop = QString::fromLocal8Bit(Output("losetup", {"--find", "--show", "--partscan", m_image})).trimmed();
    QVERIFY(m_loop.startsWith("/dev/loop"));
    QProcess sfdisk;
    sfdisk.start(Tool("sfdisk"), {"-q", m_loop});
    // Positions are in sectors of 512 bytes. The first partition starts at 2048 (1 MiB) and with
    // 63488 sectors ends right before 65536, which is 32 MiB, half of the image; the data
    // partition takes over exactly there. Without a data volume the first partition has no size
    // and fills the disk.
    sfdisk.write(withDataVolume ? "label: dos\nstart=2048, size=63488, type=7\nstart=65536, type=7\n"
                                : "label: dos\nstart=2048, type=7\n");
    // sfdisk reads its script up to the end of input, so without closing the channel it would wait
    // until the timeout.
    sfdisk.closeWriteChannel();
    QVERIFY(sfdisk.waitForFinished(VarneskTest::ScaledMs(30000)) && sfdisk.exitCode() == 0);
    QCOMPARE(RunProcess(Tool("partx"), {"--update", m_loop}), 0);
    m_partition = m_loop + "p1";
    // The device node can appear a little after the kernel has learned of the partition.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_partition), VarneskTest::ScaledMs(5000));
    // The label serves as a mark: a formatted card is named "KV_CAM", so "OLDCARD" shows later
    // that the volume was left alone. It also keeps the manager from naming the card by itself, as
    // it does with unnamed ones.
    QCOMPARE(RunProcess(Tool("mkfs.exfat"), {"-L", "OLDCARD", m_partition}), 0);

    m_mounts << m_mountPoint;
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {m_partition, m_mountPoint}), 0);
    QVERIFY(QDir().mkpath(m_mountPoint + "/MISC") && QDir().mkpath(m_mountPoint + "/DCIM/100KVCAM"));
    QFile info(m_mountPoint + "/MISC/caminfo.conf");
    QVERIFY(info.open(QIODevice::WriteOnly) && info.write(KInfo) == KInfo.size());
    info.close();
    // Stands for the user's recordings: it must be gone after a format and still be there after a
    // refusal.
    QFile movie(m_mountPoint + "/DCIM/100KVCAM/KV000001.MP4");
    QVERIFY(movie.open(QIODevice::WriteOnly) && movie.write(QByteArray(4096, 'x')) == 4096);
    movie.close();

    if (!withDataVolume)
        return;
    const QString dataPartition = m_loop + "p2";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataPartition), VarneskTest::ScaledMs(5000));
    QCOMPARE(RunProcess(Tool("mkfs.exfat"), {"-L", "DATA", dataPartition}), 0);
    m_dataMountPoint = m_dir->filePath("data");
    QVERIFY(QDir().mkpath(m_dataMountPoint));
    m_mounts << m_dataMountPoint;
    QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {dataPartition, m_dataMountPoint}), 0);
    QFile document(m_dataMountPoint + "/notes.txt");
    QVERIFY(document.open(QIODevice::WriteOnly) && document.write("keep me") == 7);
}

QByteArray TestCardFormat::ReadBackup()
{
    m_logger->Flush();
    // The path runs from "kept at " to the next white space.
    const QRegularExpressionMatch match =
        QRegularExpression("kept at (\\S+)").match(QString::fromUtf8(m_logBuffer->data()));
    if (!match.hasMatch())
        return QByteArray();
    QFile backup(match.captured(1));
    const QByteArray content = backup.open(QIODevice::ReadOnly) ? backup.readAll() : QByteArray();
    // Removed here because the file lies outside the test's own control and would otherwise stay
    // on the machine.
    backup.remove();
    return content;
}

void TestCardFormat::formatsCard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("partitionType");
    QTest::addColumn<QString>("type");
    // The partition types are written as sfdisk prints them, in hexadecimal without a prefix, and
    // the last column holds blkid's name for the file system.
    QTest::newRow("exFAT") << "ExFAT" << "7" << "exfat";
    // This machine's kernel may mount no FAT: the FAT32 card is an exFAT card marked FAT32.
    QTest::newRow("FAT32") << "FAT32" << "c" << "vfat";
}

void TestCardFormat::formatsCard()
{
    QFETCH(QString, kind);
    QFETCH(QString, partitionType);
    QFETCH(QString, type);
    MakeCard();
    if (QTest::currentTestFailed())
        return;
    const QString wholeDisk = QFileInfo(m_loop).fileName();

    DeviceManager manager(new MountTableDiskService, true);
    QSignalSpy connected(&manager, SIGNAL(CameraConnected(Camera)));
    QSignalSpy disconnected(&manager, SIGNAL(CameraDisconnected(Camera)));
    QSignalSpy formatted(&manager, SIGNAL(CameraFormatted(Camera,bool)));
    QTRY_COMPARE_WITH_TIMEOUT(ForDevice(connected, wholeDisk).size(), 1, VarneskTest::ScaledMs(10000));
    // Taken from the signal and not built by hand, because the manager formats only the camera it
    // reported itself.
    Camera camera = ForDevice(connected, wholeDisk).first().first().value<Camera>();
    QCOMPARE(camera.getVolumeDiskBSDName(), QFileInfo(m_partition).fileName());
    // The file system recorded in the camera decides what the format creates, so this line is what
    // makes the two rows differ.
    camera.setDiskFileSystemFormat(kind);

    manager.FormatCameraDrive(camera);
    QTRY_COMPARE_WITH_TIMEOUT(formatted.size(), 1, VarneskTest::ScaledMs(60000));
    QCOMPARE(formatted.first().first().value<Camera>(), camera);
    QVERIFY(formatted.first().at(1).toBool());
    // exFAT is mounted through FUSE, whose helper initTestCase() has already required; FAT needs a
    // driver in the kernel. Which of the two outcomes below is right depends on this.
    const bool mountable = KernelHas(type.toLatin1()) || type == "exfat";
    // Coming back after the format is not a new arrival, so the count stays at one.
    QCOMPARE(ForDevice(connected, wholeDisk).size(), 1);
    // Written back and checked: no backup is left behind.
    QCOMPARE(ReadBackup(), QByteArray());

    if (mountable) {
        // Back at its place, the same camera, with the information file and nothing else.
        QCOMPARE(camera.getVolumePath(), m_mountPoint);
        QVERIFY(IsMounted(m_mountPoint));
        QVERIFY(ForDevice(disconnected, wholeDisk).isEmpty());
        QCOMPARE(manager.ConnectedCameras(), QList<Camera>{camera});
        QVERIFY(!QFileInfo::exists(m_mountPoint + "/DCIM"));
        // Unmounted so that the tools below read a partition nobody is writing to.
        QCOMPARE(umount2(QFile::encodeName(m_mountPoint).constData(), 0), 0);
    } else {
        // Formatted, but this machine cannot mount it: the card is gone for the program,
        // with its information file written straight into the new volume.
        QCOMPARE(ForDevice(disconnected, wholeDisk).size(), 1);
        QVERIFY(!IsMounted(m_mountPoint));
    }
    QTRY_VERIFY_WITH_TIMEOUT(Varnesk::BlockDevice::IsFree(m_loop), VarneskTest::ScaledMs(5000));

    // One partition of the chosen type, with a clean file system named "KV_CAM".
    const QJsonObject table =
        QJsonDocument::fromJson(Output("sfdisk", {"-J", m_loop})).object().value("partitiontable").toObject();
    QCOMPARE(table.value("label").toString(), QString("dos"));
    const QJsonArray partitions = table.value("partitions").toArray();
    QCOMPARE(partitions.size(), 1);
    QCOMPARE(partitions.first().toObject().value("type").toString(), partitionType);
    const QMap<QString, QString> probe = Probe(m_partition);
    QCOMPARE(probe.value("TYPE"), type);
    QCOMPARE(probe.value("LABEL"), QString("KV_CAM"));
    // blkid gives the type "vfat" to FAT12 and FAT16 as well, so only the version proves that it
    // is FAT32.
    if (type == "vfat")
        QCOMPARE(probe.value("VERSION"), QString("FAT32"));
    int exitCode = -1;
    // With -n the check repairs nothing, so exit code 0 speaks for the file system as the format
    // left it.
    const QByteArray check = Output(type == "vfat" ? "fsck.vfat" : "fsck.exfat", {"-n", m_partition}, &exitCode);
    QVERIFY2(exitCode == 0, check.constData());

    // The information file as the card now holds it, read without the program.
    if (type == "exfat") {
        // A fresh directory, so the content can only come from the partition and not from
        // something left at the old mount point.
        const QString again = m_dir->filePath("again");
        QVERIFY(QDir().mkpath(again));
        m_mounts << again;
        QCOMPARE(RunProcess(Tool("mount.exfat-fuse"), {m_partition, again}), 0);
        QFile info(again + "/MISC/caminfo.conf");
        QVERIFY(info.open(QIODevice::ReadOnly));
        QCOMPARE(info.readAll(), KInfo);
        info.close();
        QCOMPARE(umount2(QFile::encodeName(again).constData(), 0), 0);
    } else {
        // mtype reads the file straight from the FAT volume without a mount, so it works even
        // where the kernel has no FAT driver. "::" stands for the volume given with -i.
        const QByteArray info = Output("mtype", {"-i", m_partition, "::/MISC/caminfo.conf"}, &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(info, KInfo);
    }
}

void TestCardFormat::libraryCardIsRefused()
{
    MakeCard();
    if (QTest::currentTestFailed())
        return;
    const QString wholeDisk = QFileInfo(m_loop).fileName();
    DeviceManager manager(new MountTableDiskService, true);
    QSignalSpy connected(&manager, SIGNAL(CameraConnected(Camera)));
    QSignalSpy formatted(&manager, SIGNAL(CameraFormatted(Camera,bool)));
    QTRY_COMPARE_WITH_TIMEOUT(ForDevice(connected, wholeDisk).size(), 1, VarneskTest::ScaledMs(10000));
    const Camera camera = ForDevice(connected, wholeDisk).first().first().value<Camera>();

    // A library folder that does not exist yet counts by its parent on the card.
    manager.SetLibraryPath(m_mountPoint + "/Korvane Library/Originals");
    manager.FormatCameraDrive(camera);
    QTRY_COMPARE_WITH_TIMEOUT(formatted.size(), 1, VarneskTest::ScaledMs(10000));
    // A refusal is reported through the same signal as a finished format, with false as its second
    // argument.
    QVERIFY(!formatted.first().at(1).toBool());
    m_logger->Flush();
    QVERIFY(m_logBuffer->data().contains("holds " + QFile::encodeName(m_mountPoint)));

    // Nothing was run: still mounted, same table, same volume, same files.
    QVERIFY(IsMounted(m_mountPoint));
    QVERIFY(QFile::exists(m_mountPoint + "/DCIM/100KVCAM/KV000001.MP4"));
    QCOMPARE(manager.ConnectedCameras(), QList<Camera>{camera});
    QCOMPARE(Probe(m_partition).value("LABEL"), QString("OLDCARD"));
}

void TestCardFormat::diskWithAnotherVolumeIsRefused()
{
    MakeCard(true);
    if (QTest::currentTestFailed())
        return;
    const QString wholeDisk = QFileInfo(m_loop).fileName();
    DeviceManager manager(new MountTableDiskService, true);
    QSignalSpy connected(&manager, SIGNAL(CameraConnected(Camera)));
    QSignalSpy formatted(&manager, SIGNAL(CameraFormatted(Camera,bool)));
    QTRY_COMPARE_WITH_TIMEOUT(ForDevice(connected, wholeDisk).size(), 1, VarneskTest::ScaledMs(10000));
    const Camera camera = ForDevice(connected, wholeDisk).first().first().value<Camera>();
    // Only the first partition holds an information file, so it is the one that becomes a camera
    // although the disk has two volumes.
    QCOMPARE(camera.getVolumeDiskBSDName(), QFileInfo(m_partition).fileName());

    manager.FormatCameraDrive(camera);
    QTRY_COMPARE_WITH_TIMEOUT(formatted.size(), 1, VarneskTest::ScaledMs(10000));
    QVERIFY(!formatted.first().at(1).toBool());
    m_logger->Flush();
    // The message has to name the other volume's mount point, which shows that the refusal came
    // from the second partition and not from some other check.
    QVERIFY(m_logBuffer->data().contains("also holds " + QFile::encodeName(m_dataMountPoint)));

    // Nothing was run: both volumes are mounted with their files and names.
    QVERIFY(IsMounted(m_mountPoint));
    QVERIFY(IsMounted(m_dataMountPoint));
    QVERIFY(QFile::exists(m_mountPoint + "/MISC/caminfo.conf"));
    QFile document(m_dataMountPoint + "/notes.txt");
    QVERIFY(document.open(QIODevice::ReadOnly));
    QCOMPARE(document.readAll(), QByteArray("keep me"));
    QCOMPARE(Probe(m_partition).value("LABEL"), QString("OLDCARD"));
    QCOMPARE(manager.ConnectedCameras().size(), 1);
}

void TestCardFormat::swappedMediumIsLeftAlone_data()
{
    // The first column is the request after which the medium is swapped, the second tells whether
    // the format request is still expected.
    QTest::addColumn<QString>("swappedAfter");
    QTest::addColumn<bool>("formatAsked");
    // Pulled once the card was unmounted: the other medium is not formatted.
    QTest::newRow("unmount") << "unmount-disk" << false;
    // Pulled once it was formatted: the volume that comes up under its name is not the card
    // and gets no information file.
    QTest::newRow("format") << "format" << true;
}

void TestCardFormat::swappedMediumIsLeftAlone()
{
    QFETCH(QString, swappedAfter);
    QFETCH(bool, formatAsked);
    // A loop device stands for a card reader: attaching another image gives the device name
    // to a new medium, as pulling the card and putting in another one does.
    m_image = m_dir->filePath("card.img");
    const QString otherImage = m_dir->filePath("other.img");
    for (const QString& image : {m_image, otherImage}) {
        QFile file(image);
        // One MiB is enough, since no file system is ever made on these images.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(1024 * 1024));
    }
    m_loop = QString::fromLocal8Bit(Output("losetup", {"--find", "--show", m_image})).trimmed();
    QVERIFY(m_loop.startsWith("/dev/loop"));
    const QString wholeDisk = QFileInfo(m_loop).fileName();
    // The loop device keeps its name when another image is attached; this number changes with the
    // medium and can tell the two apart. The skip comes after m_loop is set, so cleanup() still
    // releases the device.
    if (!QFile::exists("/sys/class/block/" + wholeDisk + "/diskseq"))
        QSKIP("This kernel does not number the media of a disk.");

    // The volumes themselves are folders here: only the disk is real.
    const QString volume = m_dir->filePath("volume");
    const QString otherVolume = m_dir->filePath("other-volume");
    QVERIFY(QDir().mkpath(volume + "/MISC"));
    QFile info(volume + "/MISC/caminfo.conf");
    QVERIFY(info.open(QIODevice::WriteOnly) && info.write(KInfo) == KInfo.size());
    info.close();
    auto* service = new FolderDiskService;
    DeviceManager manager(service, true);
    QSignalSpy connected(&manager, SIGNAL(CameraConnected(Camera)));
    QSignalSpy formatted(&manager, SIGNAL(CameraFormatted(Camera,bool)));
    DiskDescription disk;
    disk.volumeDevice = wholeDisk;
    disk.wholeDisk = wholeDisk;
    disk.volumePath = volume;
    disk.volumeName = "KV_CAM";
    disk.fileSystem = "ExFAT";
    service->AddVolume(disk);
    // The service reports a new volume before AddVolume() returns, so no wait is needed.
    QCOMPARE(connected.size(), 1);
    // The description is used again for the volume that appears after the format: same device and
    // name, but another folder. A file written there would show that the manager took it for the
    // card.
    disk.volumePath = otherVolume;
    service->SetFormattedVolume(disk);
    bool swapped = false;
    service->SetBeforeDiskRequestCompletes([&](const QString& request) {
        if (request != swappedAfter)
            return;
        // Detaches the card's image and attaches the other one under the same device name. This
        // runs before the request completes, so the manager carries on with a medium that has
        // already changed.
        swapped = RunProcess(Tool("losetup"), {"-d", m_loop}) == 0
                  && RunProcess(Tool("losetup"), {m_loop, otherImage}) == 0;
        // Keeps cleanup() working, since it compares the loop device's image with this field.
        m_image = otherImage;
    });

    manager.FormatCameraDrive(connected.first().first().value<Camera>());
    QTRY_COMPARE_WITH_TIMEOUT(formatted.size(), 1, VarneskTest::ScaledMs(10000));
    // Without this check a swap that failed could let the test pass or fail for the wrong reason.
    QVERIFY(swapped);
    QVERIFY(!formatted.first().at(1).toBool());
    QStringList requests{"unmount-disk " + wholeDisk};
    // Swapped after the unmount, the list ends with "unmount-disk loop3". Swapped after the
    // format, "format loop3 exfat KV_CAM" with the card's folder follows it.
    if (formatAsked)
        requests << QString("format %1 exfat KV_CAM %2").arg(wholeDisk, volume);
    QCOMPARE(service->GetDiskRequests(), requests);
    QVERIFY(!QFileInfo::exists(otherVolume + "/MISC/caminfo.conf"));
    m_logger->Flush();
    QVERIFY(m_logBuffer->data().contains("Disk " + wholeDisk.toUtf8() + " no longer holds the card."));
    // The information file is not lost: its backup stays.
    QCOMPARE(ReadBackup(), formatAsked ? KInfo : QByteArray());
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    // mtools checks a floppy's geometry unless told not to.
    qputenv("MTOOLS_SKIP_CHECK", "1");
    QCoreApplication application(argc, argv);
    TestCardFormat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cardformat.moc"
