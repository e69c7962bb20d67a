/*
 * Renames an exFAT or FAT volume by running an external label tool on its device between an
 * unmount and a new mount. Each step starts the next from a signal: Start unmounts and polls until
 * the device is free, OnReleased runs the tool, OnLabelFinished keeps its outcome, and Remount
 * brings the volume back through the kernel or a FUSE driver. Refusals come before the unmount;
 * once the volume is unmounted, each path goes through Remount before it reports. _labelled and
 * _status carry the label step's result across that last mount.
 */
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
    , _target(target)
    , _label(label)
{
}

// Tools still running are killed with their runs: the service is going away with the program.
VolumeRelabeler::~VolumeRelabeler() = default;

void VolumeRelabeler::Start()
{
    // The tool is chosen by what is on the device, not by mountType, which may name a FUSE driver
    // ("fuseblk") instead of the format.
    if (_target.fileSystemType == "exfat") {
        _labelProgram = SystemPrograms::Find(KExFatLabelProgram);
    } else if (_target.fileSystemType == "vfat") {
        _labelProgram = SystemPrograms::Find(KFatLabelProgram);
    } else {
        LOG_WARNING("Volume " + _target.deviceNode + " of type '" + _target.fileSystemType + "' cannot be renamed.");
        Finish(false, EOPNOTSUPP);
        return;
    }
    // Without its tool the volume is left mounted as it is.
    if (_labelProgram.isEmpty()) {
        LOG_WARNING("No label tool for the volume type '" + _target.fileSystemType + "' is installed.");
        Finish(false, ENOENT);
        return;
    }
    // No flags: a volume with open files makes this fail with EBUSY and stays mounted, rather than
    // being detached while in use.
    if (umount2(QFile::encodeName(_target.mountPoint).constData(), 0) != 0) {
        const int error = errno;
        LOG_WARNING("Unmounting " + _target.mountPoint + " for the rename failed: " + QString::fromLocal8Bit(strerror(error)));
        Finish(false, error);
        return;
    }
    auto* release = new ConditionPoll(this);
    connect(release, &ConditionPoll::Done, this, &VolumeRelabeler::OnReleased);
    release->Start([this] { return BlockDevice::IsFree(_target.deviceNode); }, KReleaseWaitMs, KReleasePollMs);
}

void VolumeRelabeler::OnReleased(bool released)
{
    if (released) {
        RunLabelTool();
        return;
    }
    LOG_WARNING("Device " + _target.deviceNode + " is still busy after the unmount.");
    // _labelled is still false, so even a mount that works now reports the rename as failed, with
    // EBUSY.
    _status = EBUSY;
    Remount();
}

void VolumeRelabeler::RunLabelTool()
{
    _labelRun = new SystemToolRun(_labelProgram, {_target.deviceNode, _label}, this);
    connect(_labelRun, &SystemToolRun::Finished, this, &VolumeRelabeler::OnLabelFinished);
    _labelRun->Start();
}

void VolumeRelabeler::OnLabelFinished(bool ok, qint64 status)
{
    // A failed tool does not end the step here: the volume is unmounted at this point and has to
    // come back first.
    _labelled = ok;
    if (!ok) {
        _status = status;
        LOG_WARNING(_labelRun->FailureText());
    }
    Remount();
}

void VolumeRelabeler::Remount()
{
    if (_target.mountType.startsWith("fuse"))
        RemountWithFuse();
    else
        RemountWithKernel();
}

void VolumeRelabeler::RemountWithKernel()
{
    // Mount options become flag bits: "ro,nosuid,relatime" gives MS_RDONLY, MS_NOSUID and
    // MS_RELATIME. A name outside the table, such as "rw", adds nothing.
    unsigned long flags = 0;
    for (const MountFlag& mountFlag : KMountFlags) {
        if (_target.mountOptions.contains(mountFlag.name))
            flags |= mountFlag.flag;
    }
    // The super options go to the driver as text. "rw" and "ro" are taken out because read-only
    // travels as MS_RDONLY: "rw,fmask=0022" leaves "fmask=0022".
    QStringList data = _target.superOptions;
    data.removeAll("rw");
    data.removeAll("ro");
    const QByteArray dataText = data.join(',').toLocal8Bit();
    if (mount(QFile::encodeName(_target.deviceNode).constData(), QFile::encodeName(_target.mountPoint).constData(),
              _target.mountType.toLatin1().constData(), flags, dataText.constData())
        != 0) {
        const int error = errno;
        LOG_ERROR("Mounting " + _target.deviceNode + " again at " + _target.mountPoint
                  + " failed: " + QString::fromLocal8Bit(strerror(error)));
        // The mount's error replaces the label's result, so the caller sees a failure even when
        // the new label was written.
        Finish(false, error);
        return;
    }
    Finish(_labelled, _status);
}

void VolumeRelabeler::RemountWithFuse()
{
    if (_target.fileSystemType != "exfat") {
        LOG_ERROR("No driver to mount " + _target.deviceNode + " again.");
        Finish(false, EOPNOTSUPP);
        return;
    }
    // Options outside the list are dropped: "rw,nosuid,relatime" becomes "-o nosuid". With none
    // left, "-o" is dropped too, since it needs a value.
    QStringList options;
    for (const char* option : KFuseMountOptions) {
        if (_target.mountOptions.contains(option))
            options << option;
    }
    QStringList arguments;
    if (!options.isEmpty())
        arguments << "-o" << options.join(',');
    arguments << _target.deviceNode << _target.mountPoint;
    _mountRun = new SystemToolRun(KExFatFuseProgram, arguments, this);
    // The driver stays behind as a daemon: it must not hold our pipes.
    _mountRun->SetDetached();
    connect(_mountRun, &SystemToolRun::Finished, this, &VolumeRelabeler::OnMountFinished);
    _mountRun->Start();
}

void VolumeRelabeler::OnMountFinished(bool ok, qint64 status)
{
    if (!ok) {
        LOG_ERROR("Mounting " + _target.deviceNode + " again at " + _target.mountPoint
                  + " failed: " + _mountRun->FailureText());
        Finish(false, status);
        return;
    }
    Finish(_labelled, _status);
}

} // namespace Varnesk
