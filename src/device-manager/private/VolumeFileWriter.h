#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

class QTemporaryFile;

namespace Varnesk {

// Writes one file into an unmounted FAT volume with mtools ("mmd", "mcopy") and copies it
// back out to check it, for a volume that this machine has no driver to mount. Runs on the
// calling thread's event loop, reports Finished once and deletes itself.
class VolumeFileWriter : public QObject
{
    Q_OBJECT
public:
    VolumeFileWriter(const QString& deviceNode, const QString& relativePath, const QString& localFile,
                     QObject* parent);
    ~VolumeFileWriter() override;

    void Start();

signals:
    void Finished(bool ok, qint64 status);

private slots:
    void OnStepFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnStepError(QProcess::ProcessError error);

private:
    void RunNext();
    void Finish(bool ok, qint64 status);

    QString m_deviceNode;
    QString m_relativePath;
    QString m_localFile;
    // the steps still to run: program and arguments; a failing folder step is not fatal
    QList<QStringList> m_steps;
    QStringList m_step;
    QProcess* m_process = nullptr;
    QTemporaryFile* m_check = nullptr;
    bool m_finished = false;
};

} // namespace Varnesk
