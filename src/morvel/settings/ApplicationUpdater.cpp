/*
 * Passes calls on to ApplicationUpdaterPrivate and re-emits its signals, so that callers need not
 * include the private class. The private object is made in the constructor and lives exactly as
 * long as this one.
 */
#include "ApplicationUpdater.h"

#include "private/ApplicationUpdaterPrivate.h"
#include "private/UpdatePackageInstaller.h"

namespace Varnesk {

ApplicationUpdater::ApplicationUpdater(const QUrl& baseUrl, QNetworkAccessManager* manager)
    : d(new ApplicationUpdaterPrivate(baseUrl, manager))
{
    // Signal is connected to signal, so a listener hears the result without a slot in between.
    connect(d, &ApplicationUpdaterPrivate::UpdateCheckFinished, this,
            &ApplicationUpdater::UpdateCheckFinished);
    connect(d, &ApplicationUpdaterPrivate::DownloadProgress, this, &ApplicationUpdater::DownloadProgress);
    connect(d, &ApplicationUpdaterPrivate::DownloadFinished, this, &ApplicationUpdater::DownloadFinished);
    connect(d, &ApplicationUpdaterPrivate::DownloadError, this, &ApplicationUpdater::DownloadError);
}

ApplicationUpdater::~ApplicationUpdater()
{
    delete d;
}

void ApplicationUpdater::RemoveInstallationLeftovers(const QString& executablePath)
{
    // Works on the given path alone and needs no updater object, so it can run before one is made.
    UpdatePackageInstaller::RemoveLeftoverStagingFolders(executablePath);
}

void ApplicationUpdater::CheckForUpdates()
{
    d->CheckForUpdates();
}

void ApplicationUpdater::DownloadUpdate()
{
    d->DownloadUpdate();
}

void ApplicationUpdater::CancelDownload()
{
    d->CancelDownload();
}

QString ApplicationUpdater::GetCachedUpdateFilePath() const
{
    return d->GetCachedUpdateFilePath();
}

QString ApplicationUpdater::GetCachedUpdateSha256() const
{
    return d->GetCachedUpdateSha256();
}

bool ApplicationUpdater::IsRunning() const
{
    return d->IsRunning();
}

} // namespace Varnesk
