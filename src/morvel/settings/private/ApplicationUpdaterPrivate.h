/*
 * Declares the object that updates the running program: it checks a manifest for an offered
 * version, downloads the package and keeps its path and SHA-256. The private slots take the
 * outcome of a check or a download, and the signals carry results to the outside. The fields for
 * the offered package are held apart from those for the cached one, so a new offer can be noted
 * without touching what is already stored.
 */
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
    // The value stands in the class, so it can be used in constant expressions.
    static const int KRunningBuild = 59;

    ApplicationUpdaterPrivate(const QUrl& baseUrl, QNetworkAccessManager* manager);
    ~ApplicationUpdaterPrivate() override;

    void CheckForUpdates();
    void DownloadUpdate();
    void CancelDownload();
    QString GetCachedUpdateFilePath() const { return _cachedPath; }
    QString GetCachedUpdateSha256() const { return _cachedSha256; }
    bool IsRunning() const;
    QString GetLastErrorMMessage() const { return _lastError; }
    QUrl GetManifestUrl() const { return _manifestUrl; }
    QUrl GetPackageUrl() const { return _packageUrl; }
    UpdaterBase* Base() const { return _base; }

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

    QUrl _baseUrl;
    QUrl _manifestUrl;
    QUrl _packageUrl;
    UpdaterBase* _base = nullptr;
    QString _lastError;
    // Version, build, path and hash describe one package and have to change together.
    VersionInfo _cachedVersion;
    int _cachedBuild = 0;
    QString _cachedPath;
    QString _cachedSha256;
    VersionInfo _offeredVersion;
    int _offeredBuild = 0;
    QString _offeredSha256;
    qint64 _offeredSize = 0;
    // True only after a check that reported UpdateAvailable.
    bool _updateOffered = false;
};

} // namespace Varnesk
