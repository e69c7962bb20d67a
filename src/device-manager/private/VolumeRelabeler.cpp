#include "VolumeRelabeler.h"

#include "BlockDevice.h"
#include "ConditionPoll.h"
#include "Logger.h"
#include "SystemPrograms.h"
#include "SystemToolRun.h"

#include <QFile>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>

namespace Varnesk {

namespace {

const char* const KExFatLabelProgram = "exfatlabel";
const char* const KFatLabelProgram = "fatlabel";
const char* const KExFatFuseProgram = "mount.exfat-fuse";

struct MountFlag
{
    const char* name;
    unsigned long flag;
};

// Per-mount options as the mount table prints them.
const MountFlag KMountFlags[] = {
    {"ro", MS_RDONLY},         {"nosuid", MS_NOSUID},         {"nodev", MS_NODEV},
    {"noexec", MS_NOEXEC},     {"noatime", MS_NOATIME},       {"nodiratime", MS_NODIRATIME},
    {"relatime", MS_RELATIME}, {"strictatime", MS_STRICTATIME}, {"sync", MS_SYNCHRONOUS},
    {"dirsync", MS_DIRSYNC},
};

// Options a FUSE driver accepts from the mount table's per-mount list.
const char* const KFuseMountOptions[] = {"ro", "nosuid", "nodev", "noexec", "noatime"};

} // namespace

VolumeRelabeler::VolumeRelabeler(const Target& target, const QString& label, QObject* parent)
    : DiskStep(parent)
    , m_target(target)
    , m_label(label)
{
}

// Tools still running are killed with their runs: the service is going away with the program.
VolumeRelabeler::~VolumeRelabeler() = default;

void VolumeRelabeler::Start()
{
    if (m_target.fileSystemType == "exfat") {
        m_labelProgram = SystemPrograms::Find(KExFatLabelProgram);
    } else if (m_target.fileSystemType == "vfat") {
        m_labelProgram = SystemPrograms::Find(KFatLabelProgram);
    } else {
        LOG_WARNING("Volume " + m_target.deviceNode + " of type '" + m_target.fileSystemType + "' cannot be renamed.");
        Finish(false, EOPNOTSUPP);
        return;
    }
    // Without its tool the volume is left mounted as it is.
    if (m_labelProgram.isEmpty()) {
        LOG_WARNING("No label tool for the volume type '" + m_target.fileSystemType + "' is installed.");
        Finish(false, ENOENT);
        return;
    }
    if (umount2(QFile::encodeName(m_target.mountPoint).constData(), 0) != 0) {
        const int error = errno;
        LOG_WARNING("Unmounting " + m_target.mountPoint + " for the rename failed: " + QString::fromLocal8Bit(strerror(error)));
        Finish(false, error);
        return;
    }
    auto* release = new ConditionPoll(this);
    connect(release, &ConditionPoll::Done, this, &VolumeRelabeler::OnReleased);
    release->Start([this] { return BlockDevice::IsFree(m_target.deviceNode); }, KReleaseWaitMs, KReleasePollMs);
}

void VolumeRelabeler::OnReleased(bool released)
{
    if (released) {
        RunLabelTool();
        return;
    }
    LOG_WARNING("Device " + m_target.deviceNode + " is still busy after the unmount.");
    m_status = EBUSY;
    Remount();
}

void VolumeRelabeler::RunLabelTool()
{
    m_labelRun = new SystemToolRun(m_labelProgram, {m_target.deviceNode, m_label}, this);
    connect(m_labelRun, &SystemToolRun::Finished, this, &VolumeRelabeler::OnLabelFinished);
    m_labelRun->Start();
}

void VolumeRelabeler::OnLabelFinished(bool ok, qint64 status)
{
    m_labelled = ok;
    if (!ok) {
        m_status = status;
        LOG_WARNING(m_labelRun->FailureText());
    }
    Remount();
}

void VolumeRelabeler::Remount()
{
    if (m_target.mountType.startsWith("fuse"))
        RemountWithFuse();
    else
        RemountWithKernel();
}

void VolumeRelabeler::RemountWithKernel()
{
    unsigned long flags = 0;
    for (const MountFlag& mountFlag : KMountFlags) {
        if (m_target.mountOptions.contains(mountFlag.name))
            flags |= mountFlag.flag;
    }
    QStringList data = m_target.superOptions;
    data.removeAll("rw");
    data.removeAll("ro");
    const QByteArray dataText = data.join(',').toLocal8Bit();
    if (mount(QFile::encodeName(m_target.deviceNode).constData(), QFile::encodeName(m_target.mountPoint).constData(),
              m_target.mountType.toLatin1().constData(), flags, dataText.constData())
        != 0) {
        const int error = errno;
        LOG_ERROR("Mounting " + m_target.deviceNode + " again at " + m_target.mountPoint
                  + " failed: " + QString::fromLocal8Bit(strerror(error)));
        Finish(false, error);
        return;
    }
    Finish(m_labelled, m_status);
}

void VolumeRelabeler::RemountWithFuse()
{
    if (m_target.fileSystemType != "exfat") {
        LOG_ERROR("No driver to mount " + m_target.deviceNode + " again.");
        Finish(false, EOPNOTSUPP);
        return;
    }
    QStringList options;
    for (const char* option : KFuseMountOptions) {
        if (m_target.mountOptions.contains(option))
            options << option;
    }
    QStringList arguments;
    if (!options.isEmpty())
        arguments << "-o" << options.join(',');
    arguments << m_target.deviceNode << m_target.mountPoint;
    m_mountRun = new SystemToolRun(KExFatFuseProgram, arguments, this);
    // The driver stays behind as a daemon: it must not hold our pipes.
    m_mountRun->SetDetached();
    connect(m_mountRun, &SystemToolRun::Finished, this, &VolumeRelabeler::OnMountFinished);
    m_mountRun->Start();
}

void VolumeRelabeler::OnMountFinished(bool ok, qint64 status)
{
    if (!ok) {
        LOG_ERROR("Mounting " + m_target.deviceNode + " again at " + m_target.mountPoint
                  + " failed: " + m_mountRun->FailureText());
        Finish(false, status);
        return;
    }
    Finish(m_labelled, m_status);
}

} // namespace Varnesk
