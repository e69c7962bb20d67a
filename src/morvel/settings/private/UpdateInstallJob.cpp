#include "UpdateInstallJob.h"

#include <QtConcurrent>

namespace Varnesk {

namespace {

// The share of the progress bar the hash check takes; unpacking takes the rest.
const int KVerifyPercent = 40;

} // namespace

UpdateInstallJob::UpdateInstallJob(const QString& packagePath, const QString& sha256, const QString& executablePath,
                                   QObject* parent)
    : QObject(parent), _installer(packagePath, sha256, executablePath)
{
    _installer.SetProgressFunction([this](UpdatePackageInstaller::Step step, qint64 done, qint64 total) {
        Report(step, done, total);
    });
    connect(&_watcher, &QFutureWatcher<bool>::finished, this, &UpdateInstallJob::OnWorkerFinished);
}

// The installation runs to its end before the job goes (_jobGuard).
UpdateInstallJob::~UpdateInstallJob() = default;

void UpdateInstallJob::Start()
{
    if (_started)
        return;
    _started = true;
    _watcher.setFuture(QtConcurrent::run([this]() { return _installer.Install(); }));
}

bool UpdateInstallJob::IsRunning() const
{
    return _started && !_watcher.isFinished();
}

void UpdateInstallJob::Report(UpdatePackageInstaller::Step step, qint64 done, qint64 total)
{
    // On the worker: the signal crosses to the job's thread queued.
    int percent = 100;
    const double part = total > 0 ? double(qBound(qint64(0), done, total)) / double(total) : 1.0;
    if (step == UpdatePackageInstaller::Step::Verifying)
        percent = int(part * KVerifyPercent);
    else if (step == UpdatePackageInstaller::Step::Unpacking)
        percent = KVerifyPercent + int(part * (100 - KVerifyPercent));
    if (_lastPercent.exchange(percent) != percent)
        emit Progress(percent);
}

void UpdateInstallJob::OnWorkerFinished()
{
    const bool installed = _watcher.result();
    emit Finished(installed, installed ? QString() : _installer.ErrorText());
}

} // namespace Varnesk
