#include "VolumeFileWriter.h"

#include "Logger.h"
#include "SystemToolRun.h"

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
    : DiskStep(parent)
    , m_deviceNode(deviceNode)
    , m_relativePath(relativePath)
    , m_localFile(localFile)
{
}

VolumeFileWriter::~VolumeFileWriter() = default;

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
    // The step before may be the one reporting right now: it goes on a later turn.
    if (m_run) {
        m_run->disconnect(this);
        m_run->deleteLater();
    }
    m_run = new SystemToolRun(m_step.first(), m_step.mid(1), this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A card reader's geometry is not a floppy's: no checks on it.
    environment.insert("MTOOLS_SKIP_CHECK", "1");
    m_run->SetEnvironment(environment);
    connect(m_run, &SystemToolRun::Finished, this, &VolumeFileWriter::OnStepFinished);
    m_run->Start();
}

void VolumeFileWriter::OnStepFinished(bool ok, qint64 status)
{
    // A folder that is already there is fine; anything else shows in the copy. A folder
    // tool that is missing or cannot start is as fatal as any other.
    if (!ok && (m_step.first() != KMakeFolderProgram || !m_run->HasRun())) {
        LOG_ERROR(m_run->FailureText());
        Finish(false, status);
        return;
    }
    if (!ok)
        LOG_TRACE(m_step.first() + ": " + m_run->ErrorOutput().trimmed());
    RunNext();
}

} // namespace Varnesk
