#include "ApplicationUpdater.h"

#include "private/ApplicationUpdaterPrivate.h"

namespace Varnesk {

ApplicationUpdater::ApplicationUpdater(const QUrl& baseUrl, QNetworkAccessManager* manager)
    : d(new ApplicationUpdaterPrivate(baseUrl, manager))
{
    connect(d, SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)), this,
            SIGNAL(UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult)));
    connect(d, SIGNAL(DownloadProgress(qint64, qint64)), this, SIGNAL(DownloadProgress(qint64, qint64)));
    connect(d, SIGNAL(DownloadFinished(QString)), this, SIGNAL(DownloadFinished(QString)));
    connect(d, SIGNAL(DownloadError(QString)), this, SIGNAL(DownloadError(QString)));
}

ApplicationUpdater::~ApplicationUpdater()
{
    delete d;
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
