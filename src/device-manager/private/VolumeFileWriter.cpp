#include "VolumeFileWriter.h"

#include "Logger.h"
#include "SystemPrograms.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryFile>

#include <cerrno>

namespace Varnesk {

namespace {

const char* const KMakeFolderProgram = "mmd";
const char* const KCopyProgram = "mcopy";

QByteArray ReadAll(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

} // namespace

VolumeFileWriter::VolumeFileWriter(const QString& deviceNode, const QString& relativePath, const QString& localFile,
                                   QObject* parent)
    : QObject(parent)
    , m_deviceNode(deviceNode)
    , m_relativePath(relativePath)
    , m_localFile(localFile)
{
}

VolumeFileWriter::~VolumeFileWriter()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void VolumeFileWriter::Start()
{
    const QStringList parts = m_relativePath.split('/', Qt::SkipEmptyParts);
    m_check = new QTemporaryFile(this);
    if (parts.isEmpty() || parts.contains("..") || !m_check->open()) {
        LOG_ERROR("Cannot write '" + m_relativePath + "' into " + m_deviceNode);
        Finish(false, EINVAL);
        return;
    }
    m_check->close();
    QString folder = "::";
    for (int i = 0; i + 1 < parts.size(); ++i) {
        folder += "/" + parts.at(i);
        m_steps << QStringList{KMakeFolderProgram, "-i", m_deviceNode, folder};
    }
    const QString target = "::/" + parts.join('/');
    m_steps << QStringList{KCopyProgram, "-o", "-i", m_deviceNode, m_localFile, target};
    m_steps << QStringList{KCopyProgram, "-n", "-i", m_deviceNode, target, m_check->fileName()};
    RunNext();
}

void VolumeFileWriter::RunNext()
{
    if (m_steps.isEmpty()) {
        bool localRead = false;
        bool checkRead = false;
        const QByteArray expected = ReadAll(m_localFile, &localRead);
        const QByteArray written = ReadAll(m_check->fileName(), &checkRead);
        if (!localRead || !checkRead || expected != written) {
            LOG_ERROR("The file written into " + m_deviceNode + " does not read back the same.");
            Finish(false, EIO);
            return;
        }
        Finish(true, 0);
        return;
    }
    m_step = m_steps.takeFirst();
    const QString program = SystemPrograms::Find(m_step.first());
    if (program.isEmpty()) {
        LOG_ERROR(m_step.first() + " is not installed.");
        Finish(false, ENOENT);
        return;
    }
    delete m_process;
    m_process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A card reader's geometry is not a floppy's: no checks on it.
    environment.insert("MTOOLS_SKIP_CHECK", "1");
    m_process->setProcessEnvironment(environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, SIGNAL(finished(int,QProcess::ExitStatus)), this,
            SLOT(OnStepFinished(int,QProcess::ExitStatus)));
    connect(m_process, SIGNAL(errorOccurred(QProcess::ProcessError)), this, SLOT(OnStepError(QProcess::ProcessError)));
    m_process->start(program, m_step.mid(1));
}

void VolumeFileWriter::OnStepFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        const QString error = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
        // A folder that is already there is fine; anything else shows in the copy.
        if (m_step.first() != KMakeFolderProgram) {
            LOG_ERROR(m_step.first() + " failed: " + error);
            Finish(false, exitStatus == QProcess::NormalExit ? exitCode : -1);
            return;
        }
        LOG_TRACE(m_step.first() + ": " + error);
    }
    RunNext();
}

void VolumeFileWriter::OnStepError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    LOG_ERROR(m_step.first() + " could not be started.");
    Finish(false, -1);
}

void VolumeFileWriter::Finish(bool ok, qint64 status)
{
    if (m_finished)
        return;
    m_finished = true;
    emit Finished(ok, ok ? 0 : status);
    deleteLater();
}

} // namespace Varnesk
