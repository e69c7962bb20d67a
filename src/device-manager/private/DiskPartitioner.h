#pragma once

#include "DiskStep.h"

#include <QStringList>

namespace Varnesk {

class ConditionPoll;
class SystemToolRun;

// Formats an unmounted whole disk with the system's tools: a master boot record with one
// partition over the whole disk ("sfdisk", then "partx" so that the kernel surely uses
// the new table), a FAT32 ("mkfs.vfat -F 32") or exFAT
// ("mkfs.exfat") file system with a label on it, then mounts the new volume at a folder
// (the kernel's driver, else the exFAT FUSE driver; without a driver it finishes with
// DiskService::KFormattedNotMounted). Runs on the calling thread's event
// loop, reports Finished once and deletes itself.
class DiskPartitioner : public DiskStep
{
    Q_OBJECT
public:
    struct Request
    {
        QString wholeDisk;
        // "vfat" or "exfat"
        QString fileSystemType;
        QString label;
        // where to mount the new volume; empty: leave it unmounted
        QString mountPoint;
    };

    DiskPartitioner(const Request& request, QObject* parent);
    ~DiskPartitioner() override;

    void Start() override;

    // MBR partition types: FAT32 with LBA, and the type exFAT shares with NTFS.
    static QString PartitionType(const QString& fileSystemType);
    // Where the partition starts, in 512-byte sectors: 1 MiB, the usual alignment.
    static const int KPartitionStart = 2048;
    // The node of the partition this class makes on the disk, once the kernel shows it
    // there; empty otherwise.
    static QString PartitionNode(const QString& wholeDisk);
    // How long to wait for the device to be free, and for the new partition to show up.
    static const int KDeviceWaitMs = 5000;
    static const int KPollMs = 50;

private slots:
    void OnWaitDone(bool met);
    void OnStepFinished(bool ok, qint64 status);

private:
    enum class Step
    {
        WaitForDevice,
        Partition,
        UpdateKernel,
        WaitForPartition,
        MakeFileSystem,
        Mount,
        Done
    };

    void StartWaiting(Step step);
    void RunStep(Step step, const QString& program, const QStringList& arguments, const QByteArray& input = {});
    void AfterStep();
    void MakeFileSystem();
    void Mount();

    Request _request;
    QString _diskNode;
    QString _partitionNode;
    // the medium in the disk when the request came; nothing is written once it changed
    QString _diskSequence;
    Step _step = Step::WaitForDevice;
    ConditionPoll* _poll = nullptr;
    SystemToolRun* _run = nullptr;
};

} // namespace Varnesk
