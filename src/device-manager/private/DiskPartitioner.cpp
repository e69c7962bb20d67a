/*
 * Formats a disk as a chain of steps that never blocks on a tool or a wait: wait for the device,
 * partition it, update the kernel, wait for the partition node, make the file system, mount. _step
 * names the running step, and the two shared handlers, OnWaitDone and OnStepFinished, read it to
 * choose the next one. _partitionNode is filled by the second wait and used by the steps after it.
 * A step that fails ends the chain through Finish with its status.
 */
#include "DiskPartitioner.h"

#include "BlockDevice.h"
#include "ConditionPoll.h"
#include "DiskGuard.h"
#include "DiskService.h"
#include "Logger.h"
#include "SystemToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>

namespace Varnesk {

namespace {

const char* const KPartitionProgram = "sfdisk";
const char* const KPartitionUpdateProgram = "partx";
const char* const KFatProgram = "mkfs.vfat";
const char* const KExFatProgram = "mkfs.exfat";
const char* const KExFatFuseProgram = "mount.exfat-fuse";
const char* const KSysClassBlock = "/sys/class/block/";

// Trims the newline that ends a sysfs value. A missing or unreadable file gives an empty array,
// which equals no number.
QByteArray ReadSysValue(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The node of the disk's first partition once the kernel shows it where the new table
// puts it; empty before.
QString FirstPartitionNode(const QString& wholeDisk, int start)
{
    const QDir disk(KSysClassBlock + wholeDisk);
    const QStringList children = disk.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& child : children) {
        // The disk's folder also holds folders that are no partitions, such as "queue"; they have
        // no "partition" file and are skipped here.
        if (ReadSysValue(disk.filePath(child + "/partition")) != "1")
            continue;
        // The kernel may still show partition 1 of the old table. With a start other than 2048 it
        // counts as not there yet, so the caller keeps polling.
        if (ReadSysValue(disk.filePath(child + "/start")) != QByteArray::number(start))
            return QString();
        const QString node = BlockDevice::NodeFromName(child);
        // The sysfs entry can come before the node in /dev, and the tools need the node.
        return QFile::exists(node) ? node : QString();
    }
    return QString();
}

bool KernelHasFileSystem(const QString& type)
{
    QFile list("/proc/filesystems");
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A line is "nodev", a tab and the name, or just a tab and the name. Trimmed and split,
        // "nodev\ttmpfs" gives "tmpfs" and "\tvfat" gives "vfat".
        if (line.trimmed().split('\t').last() == type.toLatin1())
            return true;
    }
    return false;
}

} // namespace

DiskPartitioner::DiskPartitioner(const Request& request, QObject* parent)
    : DiskStep(parent)
    , _request(request)
    , _diskNode(BlockDevice::NodeFromName(request.wholeDisk))
{
}

DiskPartitioner::~DiskPartitioner() = default;

QString DiskPartitioner::PartitionNode(const QString& wholeDisk)
{
    return FirstPartitionNode(wholeDisk, KPartitionStart);
}

QString DiskPartitioner::PartitionType(const QString& fileSystemType)
{
    return fileSystemType == "vfat" ? "c" : "7";
}

// A bad request is answered from inside this call, so Finished must be connected before Start.
void DiskPartitioner::Start()
{
    if (_request.wholeDisk.isEmpty() || (_request.fileSystemType != "vfat" && _request.fileSystemType != "exfat")) {
        LOG_ERROR("Cannot format disk '" + _request.wholeDisk + "' as '" + _request.fileSystemType + "'.");
        Finish(false, EINVAL);
        return;
    }
    // Read before the wait, so that OnWaitDone can compare it with the medium present when the
    // wait ends.
    _diskSequence = DiskGuard::DiskSequence(_request.wholeDisk);
    _poll = new ConditionPoll(this);
    connect(_poll, &ConditionPoll::Done, this, &DiskPartitioner::OnWaitDone);
    // A FUSE driver lets go of the device a little after its unmount.
    StartWaiting(Step::WaitForDevice);
}

void DiskPartitioner::StartWaiting(Step step)
{
    _step = step;
    if (step == Step::WaitForDevice)
        _poll->Start([this] { return BlockDevice::IsFree(_diskNode); }, KDeviceWaitMs, KPollMs);
    else
        _poll->Start(
            [this] {
                // The check also stores the node, so _partitionNode is set by the time a met wait
                // leads to MakeFileSystem.
                _partitionNode = FirstPartitionNode(_request.wholeDisk, KPartitionStart);
                return !_partitionNode.isEmpty();
            },
            KDeviceWaitMs, KPollMs);
}

void DiskPartitioner::OnWaitDone(bool met)
{
    if (!met) {
        if (_step == Step::WaitForDevice)
            LOG_ERROR("Disk " + _diskNode + " is still in use.");
        else
            LOG_ERROR("The new partition of " + _diskNode + " did not show up.");
        // EBUSY tells the caller that nothing was written; ENODEV here means the new table was
        // already made.
        Finish(false, _step == Step::WaitForDevice ? EBUSY : ENODEV);
        return;
    }
    if (_step == Step::WaitForPartition) {
        MakeFileSystem();
        return;
    }
    // The wait gives time to pull the card: never partition a medium put in its place.
    if (DiskGuard::DiskSequence(_request.wholeDisk) != _diskSequence) {
        LOG_ERROR("Disk " + _diskNode + " holds another medium now; not partitioning it.");
        Finish(false, ENODEV);
        return;
    }
    // For "vfat" the script reads "label: dos" and "start=2048, type=c". It gives no size, so
    // sfdisk extends the partition to the end of the disk.
    const QString script = QString("label: dos\nstart=%1, type=%2\n")
                               .arg(KPartitionStart)
                               .arg(PartitionType(_request.fileSystemType));
    // Wiping removes old signatures from the disk and from the new partition, so an earlier file
    // system is not detected there later.
    RunStep(Step::Partition, KPartitionProgram, {"--wipe", "always", "--wipe-partitions", "always", _diskNode},
            script.toLatin1());
}

void DiskPartitioner::MakeFileSystem()
{
    // "-F 32" is needed because mkfs.vfat otherwise picks the FAT size from the volume's size.
    if (_request.fileSystemType == "vfat")
        RunStep(Step::MakeFileSystem, KFatProgram, {"-F", "32", "-n", _request.label, _partitionNode});
    else
        RunStep(Step::MakeFileSystem, KExFatProgram, {"-L", _request.label, _partitionNode});
}

// Sets _step before the tool runs, because AfterStep chooses the successor from it. One tool runs
// at a time, held in _run.
void DiskPartitioner::RunStep(Step step, const QString& program, const QStringList& arguments, const QByteArray& input)
{
    _step = step;
    // The step before may be the one reporting right now: it goes on a later turn.
    if (_run) {
        // Disconnected first, so the old run cannot report into the new step; deleted later,
        // because its signal may still be on the call stack.
        _run->disconnect(this);
        _run->deleteLater();
    }
    _run = new SystemToolRun(program, arguments, this);
    if (step == Step::Mount)
        _run->SetDetached(); // the FUSE driver stays behind as a daemon: it must not hold our pipes
    else
        _run->SetInput(input);
    connect(_run, &SystemToolRun::Finished, this, &DiskPartitioner::OnStepFinished);
    _run->Start();
}

void DiskPartitioner::OnStepFinished(bool ok, qint64 status)
{
    const QByteArray output = _run->StandardOutput();
    if (!output.isEmpty())
        LOG_MESSAGE(QString::fromLocal8Bit(output));
    // The output is logged above even for a failed tool. The status goes to the caller unchanged
    // and no later step runs.
    if (!ok) {
        LOG_ERROR(_run->FailureText());
        Finish(false, status);
        return;
    }
    AfterStep();
}

void DiskPartitioner::AfterStep()
{
    switch (_step) {
    case Step::Partition:
        // Not every block device takes the new table when sfdisk asks (loop devices may
        // not): tell the kernel partition by partition.
        RunStep(Step::UpdateKernel, KPartitionUpdateProgram, {"--update", _diskNode});
        break;
    case Step::UpdateKernel:
        // The file system has to wait here: partx can return before the partition's node exists.
        StartWaiting(Step::WaitForPartition);
        break;
    case Step::MakeFileSystem:
        Mount();
        break;
    // Reached only by the FUSE mount; a mount by the kernel's driver finishes inside Mount.
    case Step::Mount:
        Finish(true, 0);
        break;
    default:
        break;
    }
}

void DiskPartitioner::Mount()
{
    if (_request.mountPoint.isEmpty() || !QDir().mkpath(_request.mountPoint)) {
        LOG_WARNING("No folder to mount " + _partitionNode + " at.");
        Finish(false, ENOENT);
        return;
    }
    if (KernelHasFileSystem(_request.fileSystemType)) {
        _step = Step::Mount;
        // The flags make set-user-ID bits and device nodes found on the card ineffective.
        if (mount(QFile::encodeName(_partitionNode).constData(), QFile::encodeName(_request.mountPoint).constData(),
                  _request.fileSystemType.toLatin1().constData(), MS_NOSUID | MS_NODEV, nullptr)
            != 0) {
            // Saved at once, since building the log text may change errno.
            const int error = errno;
            LOG_ERROR("Mounting " + _partitionNode + " at " + _request.mountPoint
                      + " failed: " + QString::fromLocal8Bit(strerror(error)));
            Finish(false, error);
            return;
        }
        Finish(true, 0);
        return;
    }
    // Only exFAT has a second way to mount; "vfat" without a kernel driver goes on to the warning
    // below.
    if (_request.fileSystemType == "exfat") {
        RunStep(Step::Mount, KExFatFuseProgram, {_partitionNode, _request.mountPoint});
        return;
    }
    LOG_WARNING("No driver to mount the new " + _request.fileSystemType + " volume " + _partitionNode + ".");
    // Still a success, as the format itself worked; the special status tells the caller that no
    // volume was mounted.
    Finish(true, DiskService::KFormattedNotMounted);
}

} // namespace Varnesk
