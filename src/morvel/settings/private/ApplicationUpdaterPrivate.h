#pragma once

#include "ApplicationUpdater.h"
#include "VersionInfo.h"

#include <QDomDocument>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace Varnesk {

class UpdaterBase;

class ApplicationUpdaterPrivate : public QObject
{
    Q_OBJECT
public:
    static const char* const settingsGroupName;
    // The running program's version; the same numbers MorvelUtils::getMorvelVersion reports.
    static const VersionInfo KRunningVersion;
    static const int KRunningBuild = 59;

    ApplicationUpdaterPrivate(const QUrl& baseUrl, QNetworkAccessManager* manager);
    ~ApplicationUpdaterPrivate() override;

    void CheckForUpdates();
    void DownloadUpdate();
    void CancelDownload();
    QString GetCachedUpdateFilePath() const { return m_cachedPath; }
    QString GetCachedUpdateSha256() const { return m_cachedSha256; }
    bool IsRunning() const;
    QString GetLastErrorMMessage() const { return m_lastError; }
    QUrl GetManifestUrl() const { return m_manifestUrl; }
    QUrl GetPackageUrl() const { return m_packageUrl; }
    UpdaterBase* Base() const { return m_base; }

signals:
    void UpdateCheckFinished(ApplicationUpdater::UpdateCheckResult result);
    void DownloadProgress(qint64 received, qint64 total);
    void DownloadFinished(QString path);
    void DownloadError(QString message);

private slots:
    void ProcessUpdateCheckError(QString message);
    void ProcessUpdateCheckSuccess(QDomDocument manifest);
    void ProcessDownloadFinished(QString temporaryPath);

private:
    void LoadCache();

    QUrl m_baseUrl;
    QUrl m_manifestUrl;
    QUrl m_packageUrl;
    UpdaterBase* m_base = nullptr;
    QString m_lastError;
    VersionInfo m_cachedVersion;
    int m_cachedBuild = 0;
    QString m_cachedPath;
    QString m_cachedSha256;
    VersionInfo m_offeredVersion;
    int m_offeredBuild = 0;
    QString m_offeredSha256;
    qint64 m_offeredSize = 0;
    // True only after a check that reported UpdateAvailable.
    bool m_updateOffered = false;
};

} // namespace Varnesk
