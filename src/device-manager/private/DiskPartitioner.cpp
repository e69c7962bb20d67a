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
        if (ReadSysValue(disk.filePath(child + "/partition")) != "1")
            continue;
        if (ReadSysValue(disk.filePath(child + "/start")) != QByteArray::number(start))
            return QString();
        const QString node = BlockDevice::NodeFromName(child);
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
        if (line.trimmed().split('\t').last() == type.toLatin1())
            return true;
    }
    return false;
}

} // namespace

DiskPartitioner::DiskPartitioner(const Request& request, QObject* parent)
    : DiskStep(parent)
    , m_request(request)
    , m_diskNode(BlockDevice::NodeFromName(request.wholeDisk))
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

void DiskPartitioner::Start()
{
    if (m_request.wholeDisk.isEmpty() || (m_request.fileSystemType != "vfat" && m_request.fileSystemType != "exfat")) {
        LOG_ERROR("Cannot format disk '" + m_request.wholeDisk + "' as '" + m_request.fileSystemType + "'.");
        Finish(false, EINVAL);
        return;
    }
    m_diskSequence = DiskGuard::DiskSequence(m_request.wholeDisk);
    m_poll = new ConditionPoll(this);
    connect(m_poll, &ConditionPoll::Done, this, &DiskPartitioner::OnWaitDone);
    // A FUSE driver lets go of the device a little after its unmount.
    StartWaiting(Step::WaitForDevice);
}

void DiskPartitioner::StartWaiting(Step step)
{
    m_step = step;
    if (step == Step::WaitForDevice)
        m_poll->Start([this] { return BlockDevice::IsFree(m_diskNode); }, KDeviceWaitMs, KPollMs);
    else
        m_poll->Start(
            [this] {
                m_partitionNode = FirstPartitionNode(m_request.wholeDisk, KPartitionStart);
                return !m_partitionNode.isEmpty();
            },
            KDeviceWaitMs, KPollMs);
}

void DiskPartitioner::OnWaitDone(bool met)
{
    if (!met) {
        if (m_step == Step::WaitForDevice)
            LOG_ERROR("Disk " + m_diskNode + " is still in use.");
        else
            LOG_ERROR("The new partition of " + m_diskNode + " did not show up.");
        Finish(false, m_step == Step::WaitForDevice ? EBUSY : ENODEV);
        return;
    }
    if (m_step == Step::WaitForPartition) {
        MakeFileSystem();
        return;
    }
    // The wait gives time to pull the card: never partition a medium put in its place.
    if (DiskGuard::DiskSequence(m_request.wholeDisk) != m_diskSequence) {
        LOG_ERROR("Disk " + m_diskNode + " holds another medium now; not partitioning it.");
        Finish(false, ENODEV);
        return;
    }
    const QString script = QString("label: dos\nstart=%1, type=%2\n")
                               .arg(KPartitionStart)
                               .arg(PartitionType(m_request.fileSystemType));
    RunStep(Step::Partition, KPartitionProgram, {"--wipe", "always", "--wipe-partitions", "always", m_diskNode},
            script.toLatin1());
}

void DiskPartitioner::MakeFileSystem()
{
    if (m_request.fileSystemType == "vfat")
        RunStep(Step::MakeFileSystem, KFatProgram, {"-F", "32", "-n", m_request.label, m_partitionNode});
    else
        RunStep(Step::MakeFileSystem, KExFatProgram, {"-L", m_request.label, m_partitionNode});
}

void DiskPartitioner::RunStep(Step step, const QString& program, const QStringList& arguments, const QByteArray& input)
{
    m_step = step;
    // The step before may be the one reporting right now: it goes on a later turn.
    if (m_run) {
        m_run->disconnect(this);
        m_run->deleteLater();
    }
    m_run = new SystemToolRun(program, arguments, this);
    if (step == Step::Mount)
        m_run->SetDetached(); // the FUSE driver stays behind as a daemon: it must not hold our pipes
    else
        m_run->SetInput(input);
    connect(m_run, &SystemToolRun::Finished, this, &DiskPartitioner::OnStepFinished);
    m_run->Start();
}

void DiskPartitioner::OnStepFinished(bool ok, qint64 status)
{
    const QByteArray output = m_run->StandardOutput();
    if (!output.isEmpty())
        LOG_MESSAGE(QString::fromLocal8Bit(output));
    if (!ok) {
        LOG_ERROR(m_run->FailureText());
        Finish(false, status);
        return;
    }
    AfterStep();
}

void DiskPartitioner::AfterStep()
{
    switch (m_step) {
    case Step::Partition:
        // Not every block device takes the new table when sfdisk asks (loop devices may
        // not): tell the kernel partition by partition.
        RunStep(Step::UpdateKernel, KPartitionUpdateProgram, {"--update", m_diskNode});
        break;
    case Step::UpdateKernel:
        StartWaiting(Step::WaitForPartition);
        break;
    case Step::MakeFileSystem:
        Mount();
        break;
    case Step::Mount:
        Finish(true, 0);
        break;
    default:
        break;
    }
}

void DiskPartitioner::Mount()
{
    if (m_request.mountPoint.isEmpty() || !QDir().mkpath(m_request.mountPoint)) {
        LOG_WARNING("No folder to mount " + m_partitionNode + " at.");
        Finish(false, ENOENT);
        return;
    }
    if (KernelHasFileSystem(m_request.fileSystemType)) {
        m_step = Step::Mount;
        if (mount(QFile::encodeName(m_partitionNode).constData(), QFile::encodeName(m_request.mountPoint).constData(),
                  m_request.fileSystemType.toLatin1().constData(), MS_NOSUID | MS_NODEV, nullptr)
            != 0) {
            const int error = errno;
            LOG_ERROR("Mounting " + m_partitionNode + " at " + m_request.mountPoint
                      + " failed: " + QString::fromLocal8Bit(strerror(error)));
            Finish(false, error);
            return;
        }
        Finish(true, 0);
        return;
    }
    if (m_request.fileSystemType == "exfat") {
        RunStep(Step::Mount, KExFatFuseProgram, {m_partitionNode, m_request.mountPoint});
        return;
    }
    LOG_WARNING("No driver to mount the new " + m_request.fileSystemType + " volume " + m_partitionNode + ".");
    Finish(true, DiskService::KFormattedNotMounted);
}

} // namespace Varnesk
