#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace Varnesk {

class ApplicationUpdaterPrivate;

// Finds out whether a newer package of the program is offered, downloads it and keeps it
// in the data folder across runs. Installing it is up to the caller.
class ApplicationUpdater : public QObject
{
    Q_OBJECT
public:
    enum UpdateCheckResult
    {
        CheckError = 0,
        UpdateAvailable = 1,
        UpdateDownloaded = 2,
        NoUpdate = 3
    };
    Q_ENUM(UpdateCheckResult)

    // A null manager means the application's one; it is not owned.
    ApplicationUpdater(const QUrl& baseUrl, QNetworkAccessManager* manager);
    ~ApplicationUpdater() override;

    void CheckForUpdates();
    void DownloadUpdate();
    void CancelDownload();
    QString GetCachedUpdateFilePath() const;
    // The SHA-256 (hex) the manifest gave for the cached package; to be checked before the
    // package is installed.
    QString GetCachedUpdateSha256() const;
    bool IsRunning() const;

    // The start-up clean-up: removes what an installation that was cut short left beside the
    // installation of `executablePath` (its staging folders).
    static void RemoveInstallationLeftovers(const QString& executablePath);

signals:
    void UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult result);
    void DownloadProgress(qint64 received, qint64 total);
    void DownloadFinished(QString path);
    void DownloadError(QString message);

private:
    ApplicationUpdaterPrivate* d;
};

} // namespace Varnesk
