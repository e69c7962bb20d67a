#pragma once

#include "Camera.h"
#include "JobGuard.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace Varnesk {

class UpdaterBase;

// Keeps the camera's GPS-fix data current: downloads the data file at most once a day into
// the data folder and copies it into the root folder of every attached card. The copies run
// on the worker pool, one at a time, so that a slow card never holds up the window. The
// updater's end waits for a copy under way KStopWaitMs at most: a copy held by a card that
// stopped answering is left behind (it holds only its own data; the card keeps its old file).
class EphemraUpdater : public QObject
{
    Q_OBJECT
public:
    static const char* const settingsGroupName;
    // How long the updater's end waits for the copy under way.
    static const int KStopWaitMs;

    // A null manager means the application's one; it is not owned.
    explicit EphemraUpdater(QNetworkAccessManager* manager);
    ~EphemraUpdater() override;

    // Downloads the data file unless a fresh one is stored; UpdateReady follows whenever a
    // data file is available afterwards.
    void DownloadUpdate(const QUrl& url);
    bool IsUpdateReady() const;
    QString GetStoredFilePath() const { return _path; }

    // For tests: the transfer limit of the download.
    void SetTransferTimeout(int milliseconds);

public slots:
    // Starts the copy onto the card and returns at once; CameraUpdated tells its end.
    void UpdateCamera(Camera camera);

signals:
    void UpdateReady();
    // The copy onto the camera's card ended; `copied` tells whether the card has the file now.
    void CameraUpdated(Camera camera, bool copied);

private slots:
    void ProcessDownloadError(QString message);
    void ProcessDownloadFinished(QString temporaryPath);

private:
    void SetReadyIfStored();

    UpdaterBase* _base = nullptr;
    // The copies onto cards under way, one watcher each (children); their steps go through
    // the ticket, which the updater's end closes.
    QList<QFutureWatcher<bool>*> _copies;
    const JobTicketPtr _copyTicket = std::make_shared<JobTicket>();
    QString _path;
    bool _ready = false;
};

} // namespace Varnesk
