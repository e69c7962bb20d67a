#include "SystemToolRun.h"

#include "Logger.h"
#include "SystemPrograms.h"

#include <QTimer>

#include <cerrno>

namespace Varnesk {

SystemToolRun::SystemToolRun(const QString& name, const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_arguments(arguments)
{
}

SystemToolRun::~SystemToolRun()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void SystemToolRun::SetInput(const QByteArray& input)
{
    m_input = input;
}

void SystemToolRun::SetDetached()
{
    m_detached = true;
}

void SystemToolRun::SetEnvironment(const QProcessEnvironment& environment)
{
    m_environment = environment;
    m_hasEnvironment = true;
}

void SystemToolRun::Start()
{
    const QString path = SystemPrograms::Find(m_name);
    if (path.isEmpty()) {
        // Reported on a later turn, like every other end of a run.
        QTimer::singleShot(0, this, [this] { Finish(false, ENOENT, m_name + " is not installed."); });
        return;
    }
    m_process = new QProcess(this);
    if (m_detached) {
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    if (m_hasEnvironment)
        m_process->setProcessEnvironment(m_environment);
    connect(m_process, QOverload<int,QProcess::ExitStatus>::of(&QProcess::finished), this, &SystemToolRun::OnFinished);
    connect(m_process, &QProcess::errorOccurred, this, &SystemToolRun::OnError);
    LOG_TRACE("Running " + path + " " + m_arguments.join(' '));
    m_process->start(path, m_arguments);
    if (!m_detached) {
        m_process->write(m_input);
        m_process->closeWriteChannel();
    }
}

void SystemToolRun::OnFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_ran = true;
    if (!m_detached) {
        m_output = m_process->readAllStandardOutput();
        m_error = m_process->readAllStandardError();
    }
    if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        const QString failure = m_detached ? m_name + " failed." : m_name + " failed: " + ErrorOutput();
        Finish(false, exitStatus == QProcess::NormalExit ? exitCode : -1, failure);
        return;
    }
    Finish(true, 0, QString());
}

void SystemToolRun::OnError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    Finish(false, -1, m_name + " could not be started.");
}

void SystemToolRun::Finish(bool ok, qint64 status, const QString& failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    emit Finished(ok, status);
}

} // namespace Varnesk
