#pragma once

#include "JobGuard.h"
#include "UpdatePackageInstaller.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>

namespace Varnesk {

// Runs one UpdatePackageInstaller on a worker thread and reports its progress and its end on
// the thread that made the job (the GUI thread stays free while gigabytes are hashed and
// unpacked). The destructor waits for a running installation: it cannot be stopped halfway.
class UpdateInstallJob : public QObject
{
    Q_OBJECT
public:
    UpdateInstallJob(const QString& packagePath, const QString& sha256, const QString& executablePath,
                     QObject* parent = nullptr);
    ~UpdateInstallJob() override;

    // Starts the installation; does nothing when it was started before.
    void Start();
    bool IsRunning() const;

signals:
    // The installation's progress, 0 to 100; emitted when the figure changes.
    void Progress(int percent);
    // The installation ended; error is empty when it succeeded.
    void Finished(bool installed, QString error);

private slots:
    void OnWorkerFinished();

private:
    void Report(UpdatePackageInstaller::Step step, qint64 done, qint64 total);

    UpdatePackageInstaller _installer;
    QFutureWatcher<bool> _watcher;
    bool _started = false;
    std::atomic<int> _lastPercent{-1};
    // Last: the running installation ends before the members it uses go.
    JobGuard _jobGuard{_watcher, JobGuard::Wait};
};

} // namespace Varnesk
