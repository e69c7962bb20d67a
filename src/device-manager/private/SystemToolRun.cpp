/*
 * Runs one tool through QProcess and brings its possible ends together in a single signal. The
 * setters have to be called before Start, which passes their values to the process. An exit
 * arrives through OnFinished, a failed start through OnError and a missing tool through a posted
 * call; all of them meet in Finish, where the first one wins.
 */
#include "SystemToolRun.h"

#include "Logger.h"
#include "SystemPrograms.h"

#include <QTimer>

#include <cerrno>

namespace Varnesk {

SystemToolRun::SystemToolRun(const QString& name, const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _arguments(arguments)
{
}

SystemToolRun::~SystemToolRun()
{
    if (_process && _process->state() != QProcess::NotRunning) {
        // Disconnected first, so that the kill cannot call back into an object being destroyed.
        _process->disconnect(this);
        _process->kill();
        _process->waitForFinished(1000);
    }
}

void SystemToolRun::SetInput(const QByteArray& input)
{
    _input = input;
}

void SystemToolRun::SetDetached()
{
    _detached = true;
}

void SystemToolRun::SetEnvironment(const QProcessEnvironment& environment)
{
    _environment = environment;
    _hasEnvironment = true;
}

void SystemToolRun::Start()
{
    const QString path = SystemPrograms::Find(_name);
    if (path.isEmpty()) {
        // Reported on a later turn, like every other end of a run.
        QTimer::singleShot(0, this, [this] { Finish(false, ENOENT, _name + " is not installed."); });
        return;
    }
    _process = new QProcess(this);
    if (_detached) {
        // A daemon left behind would inherit pipes and hold them open after the tool's own exit.
        _process->setStandardInputFile(QProcess::nullDevice());
        _process->setStandardOutputFile(QProcess::nullDevice());
        _process->setStandardErrorFile(QProcess::nullDevice());
    }
    if (_hasEnvironment)
        _process->setProcessEnvironment(_environment);
    connect(_process, QOverload<int,QProcess::ExitStatus>::of(&QProcess::finished), this, &SystemToolRun::OnFinished);
    connect(_process, &QProcess::errorOccurred, this, &SystemToolRun::OnError);
    LOG_TRACE("Running " + path + " " + _arguments.join(' '));
    _process->start(path, _arguments);
    if (!_detached) {
        _process->write(_input);
        // Gives the tool an end of file, so one that reads its input does not wait forever.
        _process->closeWriteChannel();
    }
}

void SystemToolRun::OnFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    _ran = true;
    if (!_detached) {
        _output = _process->readAllStandardOutput();
        _error = _process->readAllStandardError();
    }
    if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        const QString failure = _detached ? _name + " failed." : _name + " failed: " + ErrorOutput();
        Finish(false, exitStatus == QProcess::NormalExit ? exitCode : -1, failure);
        return;
    }
    Finish(true, 0, QString());
}

void SystemToolRun::OnError(QProcess::ProcessError error)
{
    // A crash is also followed by the finished signal and is reported there.
    if (error != QProcess::FailedToStart)
        return;
    Finish(false, -1, _name + " could not be started.");
}

void SystemToolRun::Finish(bool ok, qint64 status, const QString& failure)
{
    if (_finished)
        return;
    _finished = true;
    // Stored before the signal, so its receiver can read FailureText.
    _failure = failure;
    emit Finished(ok, status);
}

} // namespace Varnesk
