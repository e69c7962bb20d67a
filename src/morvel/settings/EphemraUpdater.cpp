#include "EphemraUpdater.h"

#include "Logger.h"
#include "private/UpdaterBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent>

namespace Varnesk {

const char* const EphemraUpdater::settingsGroupName = "Ephemra";
const int EphemraUpdater::KStopWaitMs = 1000;

EphemraUpdater::EphemraUpdater(QNetworkAccessManager* manager)
    : _base(new UpdaterBase(manager))
{
    connect(_base, &UpdaterBase::DownloadError, this, &EphemraUpdater::ProcessDownloadError);
    connect(_base, &UpdaterBase::DownloadFinished, this, &EphemraUpdater::ProcessDownloadFinished);
}

EphemraUpdater::~EphemraUpdater()
{
    // A copy under way ends before the updater goes, and copies not begun are dropped: the card
    // keeps either file whole. A copy held by a card that stopped answering is left behind; it
    // reports nothing, and the card keeps its old file.
    QList<QFutureWatcherBase*> copies;
    for (QFutureWatcher<bool>* copy : qAsConst(_copies)) {
        copy->disconnect(this);
        copies << copy;
    }
    if (!JobGuard::End(copies, _copyTicket, KStopWaitMs))
        LOG_WARNING("EphemraUpdater: a copy onto a card did not end in time and is left to end on its own");
    delete _base;
}

void EphemraUpdater::SetTransferTimeout(int milliseconds)
{
    _base->SetTransferTimeout(milliseconds);
}

void EphemraUpdater::DownloadUpdate(const QUrl& url)
{
    const QDateTime now = QDateTime::currentDateTime();
    QSettings settings;
    settings.beginGroup(settingsGroupName);
    const QDateTime date = settings.value("Date", now.addDays(-1)).toDateTime();
    _path = settings.value("Path").toString();
    settings.endGroup();
    const bool fresh = !_path.isEmpty() && QFileInfo::exists(_path) && date > now.addDays(-1);
    if (fresh) {
        _ready = true;
        emit UpdateReady();
        return;
    }
    _base->DownloadUpdate(url);
}

bool EphemraUpdater::IsUpdateReady() const
{
    return _ready;
}

void EphemraUpdater::SetReadyIfStored()
{
    if (!_path.isEmpty() && QFileInfo::exists(_path)) {
        _ready = true;
        emit UpdateReady();
    }
}

void EphemraUpdater::ProcessDownloadError(QString message)
{
    LOG_WARNING("Cannot download ephemra update file! Error message: " + message);
    SetReadyIfStored();
}

void EphemraUpdater::ProcessDownloadFinished(QString temporaryPath)
{
    const QString name = UpdaterBase::OriginalFileName(temporaryPath);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString destination = QDir(folder).filePath(name);
    QString message;
    if (!QDir().mkpath(folder))
        message = "Cannot create application data folder: " + folder;
    message = UpdaterBase::StoreDownload(temporaryPath, destination, "ephemra", message);
    if (!message.isEmpty()) {
        LOG_ERROR("Error while copying update: " + message);
    } else {
        _path = destination;
        QSettings settings;
        settings.beginGroup(settingsGroupName);
        settings.setValue("Date", QDateTime::currentDateTime());
        settings.setValue("Path", destination);
        settings.endGroup();
    }
    SetReadyIfStored();
}

void EphemraUpdater::UpdateCamera(Camera camera)
{
    if (_path.isEmpty())
        return;
    const QString source = _path;
    const QString destination = QDir(camera.getVolumePath()).filePath(QFileInfo(source).fileName());
    auto* copy = new QFutureWatcher<bool>(this);
    connect(copy, &QFutureWatcher<bool>::finished, this, [this, copy, camera]() {
        _copies.removeOne(copy);
        copy->deleteLater();
        emit CameraUpdated(camera, copy->future().resultCount() > 0 && copy->result());
    });
    _copies << copy;
    // The copy holds only what it was given (never the updater): it may be left behind.
    const JobTicketPtr ticket = _copyTicket;
    copy->setFuture(QtConcurrent::run([ticket, source, destination]() {
        const JobTicket::Step step(*ticket);
        if (!step.Entered())
            return false;
        // One copy at a time: two connects of one card must not write one part file together.
        static QMutex copying;
        QMutexLocker locker(&copying);
        // The updater went while this copy waited for its turn: nothing is written.
        if (ticket->IsClosed())
            return false;
        // The card keeps its old copy until the new one is whole.
        const bool copied = UpdaterBase::ReplaceFile(source, destination, false);
        if (copied)
            LOG_MESSAGE("Ephemra file successfully updated.");
        else
            LOG_ERROR(QString("Could not update Ephemra file! Soruce file: %1, destination file: %2")
                          .arg(source, destination));
        return copied;
    }));
}

} // namespace Varnesk
