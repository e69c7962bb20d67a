#pragma once

#include "DiskStep.h"

#include <QStringList>

namespace Varnesk {

class ConditionPoll;
class SystemToolRun;

// Gives a mounted FAT or exFAT volume a new label. The label tools need the device to
// themselves (a FUSE driver holds it exclusively, and a kernel driver would not see the
// change), so the volume is unmounted, labelled and mounted again at the same place with
// the same options. Runs on the calling thread's event loop, reports Finished once and
// deletes itself.
class VolumeRelabeler : public DiskStep
{
    Q_OBJECT
public:
    struct Target
    {
        QString deviceNode;
        QString mountPoint;
        // From the mount table: "vfat", "exfat", "fuseblk", ...
        QString mountType;
        // From the device itself: "vfat", "exfat".
        QString fileSystemType;
        QStringList mountOptions;
        QStringList superOptions;
    };

    VolumeRelabeler(const Target& target, const QString& label, QObject* parent);
    ~VolumeRelabeler() override;

    void Start() override;

    // How long to wait for the driver to let go of the device after the unmount.
    static const int KReleaseWaitMs = 5000;
    static const int KReleasePollMs = 50;

private slots:
    void OnReleased(bool released);
    void OnLabelFinished(bool ok, qint64 status);
    void OnMountFinished(bool ok, qint64 status);

private:
    void RunLabelTool();
    void Remount();
    void RemountWithKernel();
    void RemountWithFuse();

    Target _target;
    QString _label;
    QString _labelProgram;
    SystemToolRun* _labelRun = nullptr;
    SystemToolRun* _mountRun = nullptr;
    // outcome of the label step, reported once the volume is back
    bool _labelled = false;
    qint64 _status = 0;
};

} // namespace Varnesk
