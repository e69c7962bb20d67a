#pragma once

#include "DiskStep.h"

#include <QStringList>

class QTemporaryFile;

namespace Varnesk {

class SystemToolRun;

// Writes one file into an unmounted FAT volume with mtools ("mmd", "mcopy") and copies it
// back out to check it, for a volume that this machine has no driver to mount. Runs on the
// calling thread's event loop, reports Finished once and deletes itself.
class VolumeFileWriter : public DiskStep
{
    Q_OBJECT
public:
    VolumeFileWriter(const QString& deviceNode, const QString& relativePath, const QString& localFile,
                     QObject* parent);
    ~VolumeFileWriter() override;

    void Start() override;

private slots:
    void OnStepFinished(bool ok, qint64 status);

private:
    void RunNext();

    QString _deviceNode;
    QString _relativePath;
    QString _localFile;
    // the steps still to run: program and arguments; a failing folder step is not fatal
    QList<QStringList> _steps;
    QStringList _step;
    SystemToolRun* _run = nullptr;
    QTemporaryFile* _check = nullptr;
};

} // namespace Varnesk
