#include "CrashRecorder.h"

#include "FuseHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VarneskTest {

CrashRecorder::CrashRecorder(const QString& source, const QString& mountPoint, const QString& workFolder)
    : m_source(QDir(source).absolutePath())
    , m_mountPoint(QDir(mountPoint).absolutePath())
    , m_workFolder(QDir(workFolder).absolutePath())
{
    m_problem = FuseHelper::CannotMount();
    if (!m_problem.isEmpty())
        return;
    QDir().mkpath(m_workFolder);
    // The script says "mounted" once the folder answers (after it copied the base snapshot).
    QByteArray said;
    m_mounted = FuseHelper::Start(m_process, "crash-recorder.py", {m_source, m_mountPoint, m_workFolder},
                                  m_mountPoint, &said, &m_problem);
}

CrashRecorder::~CrashRecorder()
{
    Stop();
}

int CrashRecorder::Mark()
{
    QFile log(QDir(m_workFolder).filePath("operations.log"));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logRead))
        return m_operations;
    const QByteArray added = log.readAll();
    // Only whole lines: one being written belongs to an operation that has not answered yet.
    const int end = added.lastIndexOf('\n') + 1;
    m_operations += added.left(end).count('\n');
    m_logRead += end;
    return m_operations;
}

void CrashRecorder::Stop()
{
    FuseHelper::Stop(m_process, m_mountPoint);
    m_mounted = false;
}

} // namespace VarneskTest
