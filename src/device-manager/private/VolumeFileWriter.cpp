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
    , _deviceNode(deviceNode)
    , _relativePath(relativePath)
    , _localFile(localFile)
{
}

VolumeFileWriter::~VolumeFileWriter() = default;

void VolumeFileWriter::Start()
{
    const QStringList parts = _relativePath.split('/', Qt::SkipEmptyParts);
    _check = new QTemporaryFile(this);
    if (parts.isEmpty() || parts.contains("..") || !_check->open()) {
        LOG_ERROR("Cannot write '" + _relativePath + "' into " + _deviceNode);
        Finish(false, EINVAL);
        return;
    }
    _check->close();
    QString folder = "::";
    for (int i = 0; i + 1 < parts.size(); ++i) {
        folder += "/" + parts.at(i);
        _steps << QStringList{KMakeFolderProgram, "-i", _deviceNode, folder};
    }
    const QString target = "::/" + parts.join('/');
    _steps << QStringList{KCopyProgram, "-o", "-i", _deviceNode, _localFile, target};
    _steps << QStringList{KCopyProgram, "-n", "-i", _deviceNode, target, _check->fileName()};
    RunNext();
}

void VolumeFileWriter::RunNext()
{
    if (_steps.isEmpty()) {
        bool localRead = false;
        bool checkRead = false;
        const QByteArray expected = ReadAll(_localFile, &localRead);
        const QByteArray written = ReadAll(_check->fileName(), &checkRead);
        if (!localRead || !checkRead || expected != written) {
            LOG_ERROR("The file written into " + _deviceNode + " does not read back the same.");
            Finish(false, EIO);
            return;
        }
        Finish(true, 0);
        return;
    }
    _step = _steps.takeFirst();
    // The step before may be the one reporting right now: it goes on a later turn.
    if (_run) {
        _run->disconnect(this);
        _run->deleteLater();
    }
    _run = new SystemToolRun(_step.first(), _step.mid(1), this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A card reader's geometry is not a floppy's: no checks on it.
    environment.insert("MTOOLS_SKIP_CHECK", "1");
    _run->SetEnvironment(environment);
    connect(_run, &SystemToolRun::Finished, this, &VolumeFileWriter::OnStepFinished);
    _run->Start();
}

void VolumeFileWriter::OnStepFinished(bool ok, qint64 status)
{
    // A folder that is already there is fine; anything else shows in the copy. A folder
    // tool that is missing or cannot start is as fatal as any other.
    if (!ok && (_step.first() != KMakeFolderProgram || !_run->HasRun())) {
        LOG_ERROR(_run->FailureText());
        Finish(false, status);
        return;
    }
    if (!ok)
        LOG_TRACE(_step.first() + ": " + _run->ErrorOutput().trimmed());
    RunNext();
}

} // namespace Varnesk
