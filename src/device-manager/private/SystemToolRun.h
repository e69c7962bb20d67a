#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace Varnesk {

// One run of a system disk tool: found with SystemPrograms and started with an argument
// list (never through a shell). Reports Finished exactly once: when the tool has exited,
// or when it is not installed or could not be started. A run deleted while its tool still
// runs kills the tool. What a failure means, and how loudly to log it, is its owner's.
class SystemToolRun : public QObject
{
    Q_OBJECT
public:
    SystemToolRun(const QString& name, const QStringList& arguments, QObject* parent);
    ~SystemToolRun() override;

    // Bytes written to the tool's standard input, which is then closed.
    void SetInput(const QByteArray& input);
    // For a tool that leaves a daemon behind: no pipes at all, every standard stream is the
    // null device (and nothing is read back).
    void SetDetached();
    void SetEnvironment(const QProcessEnvironment& environment);
    void Start();

    QString Name() const { return _name; }
    // True once the tool has run to its end (whatever its exit), false when it was not
    // found or could not be started.
    bool HasRun() const { return _ran; }
    QByteArray StandardOutput() const { return _output; }
    QString ErrorOutput() const { return QString::fromLocal8Bit(_error); }
    // "<name> is not installed.", "<name> could not be started.", "<name> failed: <its
    // error output>" ("<name> failed." for a detached run); empty after success.
    QString FailureText() const { return _failure; }

signals:
    // ok: the tool exited normally with 0. status: its exit code; -1 after a crash or when
    // it could not be started; ENOENT when it is not installed.
    void Finished(bool ok, qint64 status);

private slots:
    void OnFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void OnError(QProcess::ProcessError error);

private:
    void Finish(bool ok, qint64 status, const QString& failure);

    QString _name;
    QStringList _arguments;
    QByteArray _input;
    bool _detached = false;
    bool _hasEnvironment = false;
    QProcessEnvironment _environment;
    QProcess* _process = nullptr;
    QByteArray _output;
    QByteArray _error;
    QString _failure;
    bool _ran = false;
    bool _finished = false;
};

} // namespace Varnesk
