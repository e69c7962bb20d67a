#include "VolumeRelabeler.h"

#include "Logger.h"
#include "SystemPrograms.h"

#include <QFile>
#include <QTimer>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// True when nothing (no driver, no mount) holds the device any more.
bool IsDeviceFree(const QString& deviceNode)
{
    const int fd = open(QFile::encodeName(deviceNode).constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

VolumeRelabeler::VolumeRelabeler(const Target& target, const QString& label, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_label(label)
{
}

VolumeRelabeler::~VolumeRelabeler()
{
    // Running tools are not waited for: the service is going away with the program.
    for (QProcess* process : {m_labelProcess, m_mountProcess}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->disconnect(this);
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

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
    m_releaseTimer = new QTimer(this);
    m_releaseTimer->setInterval(KReleasePollMs);
    connect(m_releaseTimer, SIGNAL(timeout()), this, SLOT(OnReleasePoll()));
    m_releaseTimer->start();
    OnReleasePoll();
}

void VolumeRelabeler::OnReleasePoll()
{
    if (!m_releaseTimer->isActive())
        return;
    if (IsDeviceFree(m_target.deviceNode)) {
        m_releaseTimer->stop();
        RunLabelTool();
        return;
    }
    m_releaseWaitedMs += KReleasePollMs;
    if (m_releaseWaitedMs >= KReleaseWaitMs) {
        m_releaseTimer->stop();
        LOG_WARNING("Device " + m_target.deviceNode + " is still busy after the unmount.");
        m_status = EBUSY;
        Remount();
    }
}

void VolumeRelabeler::RunLabelTool()
{
    m_labelProcess = new QProcess(this);
    connect(m_labelProcess, SIGNAL(finished(int,QProcess::ExitStatus)), this,
            SLOT(OnLabelFinished(int,QProcess::ExitStatus)));
    connect(m_labelProcess, SIGNAL(errorOccurred(QProcess::ProcessError)), this,
            SLOT(OnLabelError(QProcess::ProcessError)));
    m_labelProcess->start(m_labelProgram, {m_target.deviceNode, m_label});
}

void VolumeRelabeler::OnLabelFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_labelled = exitStatus == QProcess::NormalExit && exitCode == 0;
    if (!m_labelled) {
        m_status = exitStatus == QProcess::NormalExit ? exitCode : -1;
        LOG_WARNING(m_labelProgram + " failed: " + QString::fromLocal8Bit(m_labelProcess->readAllStandardError()));
    }
    Remount();
}

void VolumeRelabeler::OnLabelError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    LOG_WARNING(m_labelProgram + " could not be started.");
    m_status = -1;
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
    const QString program = SystemPrograms::Find(KExFatFuseProgram);
    if (program.isEmpty()) {
        LOG_ERROR(QString(KExFatFuseProgram) + " is not installed.");
        Finish(false, ENOENT);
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
    m_mountProcess = new QProcess(this);
    // The driver stays behind as a daemon: it must not hold our pipes.
    m_mountProcess->setStandardInputFile(QProcess::nullDevice());
    m_mountProcess->setStandardOutputFile(QProcess::nullDevice());
    m_mountProcess->setStandardErrorFile(QProcess::nullDevice());
    connect(m_mountProcess, SIGNAL(finished(int,QProcess::ExitStatus)), this,
            SLOT(OnMountFinished(int,QProcess::ExitStatus)));
    connect(m_mountProcess, SIGNAL(errorOccurred(QProcess::ProcessError)), this,
            SLOT(OnMountError(QProcess::ProcessError)));
    m_mountProcess->start(program, arguments);
}

void VolumeRelabeler::OnMountFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        LOG_ERROR("Mounting " + m_target.deviceNode + " again at " + m_target.mountPoint + " failed.");
        Finish(false, exitStatus == QProcess::NormalExit ? exitCode : -1);
        return;
    }
    Finish(m_labelled, m_status);
}

void VolumeRelabeler::OnMountError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    LOG_ERROR(QString(KExFatFuseProgram) + " could not be started.");
    Finish(false, -1);
}

void VolumeRelabeler::Finish(bool ok, qint64 status)
{
    if (m_finished)
        return;
    m_finished = true;
    emit Finished(ok, ok ? 0 : status);
    deleteLater();
}

} // namespace Varnesk
