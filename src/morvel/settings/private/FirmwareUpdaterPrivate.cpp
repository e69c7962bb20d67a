/*
 * Finds, downloads and stores camera firmware, and copies it to a camera's card. Each query runs
 * as an UpdaterBase request kept in _pending with its camera; its signals come back to the Process
 * slots, which identify it through SenderRequest and end it through Release. The records in
 * _firmware are shared by cameras of one type: an empty path marks a running download, and cameras
 * that want the same version wait in _parked for its end. The constructor loads finished records
 * from the settings and the destructor writes them back. Copies to cards run on worker threads.
 */
#include "FirmwareUpdaterPrivate.h"

#include "JobGuard.h"
#include "Logger.h"
#include "UpdaterBase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>

namespace Varnesk {

namespace {

qint32 Packed(const VersionInfo& version)
{
    return qint32(version.GetPackedValue());
}

// Feeds the file to the hash as a stream, so a large image is not held in memory. Gives lower-case
// hex, or an empty string when the file cannot be opened or read.
QString FileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// Wildcards for QDir name filters, not regular expressions: the dot is literal and the star stands
// for any run of characters. The first one matches korvaneostrel_update_1.23.4_123456789.updt.
// Together they cover one or two digits of major with two or three digits of minor.
const char* const KOlderFilePatterns[] = {
    "korvaneostrel_update_[0-9].[0-9][0-9].*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].updt",
    "korvaneostrel_update_[0-9].[0-9][0-9][0-9].*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].updt",
    "korvaneostrel_update_[0-9][0-9].[0-9][0-9].*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].updt",
    "korvaneostrel_update_[0-9][0-9].[0-9][0-9][0-9].*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].updt",
};

} // namespace

const char* const FirmwareUpdaterPrivate::settingsGroupName = "FirmwareUpdate";
QMap<FirmwareUpdaterPrivate::FirmwareType, QString> FirmwareUpdaterPrivate::firmwareNames;

// The map is static and shared by all instances, so it is filled only while empty and each
// constructor may call this. Its values name the settings groups: a changed name would leave
// records stored under the old one unread.
void FirmwareUpdaterPrivate::InitFirmwareNames()
{
    if (firmwareNames.isEmpty())
        firmwareNames.insert(FirmwareUpdater::CameraFirmware, "FirmwareVersionConfigV2");
}

FirmwareUpdaterPrivate::FirmwareUpdaterPrivate(const QString& manifestUrl, QNetworkAccessManager* manager)
    : _manager(manager)
    , _manifestUrl(manifestUrl)
    , _transferTimeoutMs(UpdaterBase::KDefaultTransferTimeoutMs)
    , _manifestDeadlineMs(UpdaterBase::KDefaultManifestDeadlineMs)
    , _downloadDeadlineMs(UpdaterBase::KDefaultDownloadDeadlineMs)
{
    InitFirmwareNames();
    QSettings settings;
    settings.beginGroup(settingsGroupName);
    for (const QString& group : settings.childGroups()) {
        // Looks the type up by its group name; -1 stands for a group that belongs to no known
        // type. Skipping it here, before beginGroup, keeps the beginGroup and endGroup calls
        // paired.
        const FirmwareType type = firmwareNames.key(group, FirmwareType(-1));
        if (type == FirmwareType(-1))
            continue;
        settings.beginGroup(group);
        const QString path = settings.value("Path").toString();
        // A record whose file has gone is not loaded, so the next request for this type downloads
        // it again instead of reporting a path that leads nowhere.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            FirmwareInfo info;
            info.version = VersionInfo::FromPackedValue(quint32(settings.value("Version").toULongLong()));
            info.path = path;
            info.md5 = settings.value("MD5").toString();
            _firmware.insert(type, info);
        }
        settings.endGroup();
    }
    settings.endGroup();
}

FirmwareUpdaterPrivate::~FirmwareUpdaterPrivate()
{
    // The copy jobs end first, while the whole object is still there for them to emit through.
    JobGuard::EndAll(_copyJobs, JobGuard::Wait);
    // keys() gives a copy of the list, so the loop does not depend on the map. Disconnecting
    // before the delete keeps a signal sent during destruction from entering a slot of this
    // half-destroyed object.
    for (UpdaterBase* request : _pending.keys()) {
        request->disconnect(this);
        delete request;
    }
    _pending.clear();
    QSettings settings;
    settings.beginGroup(settingsGroupName);
    for (auto it = _firmware.cbegin(); it != _firmware.cend(); ++it) {
        // A record without a path belongs to a download that did not finish. It is not written,
        // and what the settings already hold for that type stays as it was.
        if (it.value().path.isEmpty() || !firmwareNames.contains(it.key()))
            continue;
        settings.beginGroup(firmwareNames.value(it.key()));
        settings.setValue("Version", qint64(Packed(it.value().version)));
        settings.setValue("Path", it.value().path);
        settings.setValue("MD5", it.value().md5);
        settings.endGroup();
    }
    settings.endGroup();
}

// Every camera maps to the same type, so all of them share one firmware record and one parked
// list.
FirmwareUpdaterPrivate::FirmwareType FirmwareUpdaterPrivate::FirmwareTypeForCamera(const Camera& camera)
{
    Q_UNUSED(camera);
    return FirmwareUpdater::CameraFirmware;
}

// Major, minor and revision of a manifest; false when one of them is not a number that
// fits its field.
bool FirmwareUpdaterPrivate::ReadVersion(const QDomDocument& manifest, VersionInfo& version)
{
    const char* const tags[3] = {"Major", "Minor", "Revision"};
    const qint64 maxima[3] = {0xFF, 0xFF, 0xFFFF};
    qint64 numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!UpdaterBase::ReadNumber(manifest, tags[i], 0, maxima[i], numbers[i]))
            return false;
    }
    // Reached only when all three numbers were read within their maxima, so the casts cut nothing
    // off and a failed read leaves the caller's version unchanged. The manifest's Revision goes
    // into the build field.
    version.major = quint8(numbers[0]);
    version.minor = quint8(numbers[1]);
    version.build = quint16(numbers[2]);
    return true;
}

// Takes the first _a.b.c_ followed by nine digits anywhere in the name; the nine digits are
// required but not used. As in ReadVersion, the result is written only on success.
bool FirmwareUpdaterPrivate::VersionFromFileName(const QString& name, VersionInfo& version)
{
    static const QRegularExpression pattern("_(\\d+)\\.(\\d+)\\.(\\d+)_(\\d{9})");
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    bool ok[3] = {false, false, false};
    const uint major = match.captured(1).toUInt(&ok[0], 10);
    const uint minor = match.captured(2).toUInt(&ok[1], 10);
    const uint build = match.captured(3).toUInt(&ok[2], 10);
    // The pattern allows any number of digits, so the range is checked here: toUInt reports a
    // number too large for uint, and the comparisons catch the rest, such as a minor of 300.
    if (!ok[0] || !ok[1] || !ok[2] || major > 0xFF || minor > 0xFF || build > 0xFFFF)
        return false;
    version.major = quint8(major);
    version.minor = quint8(minor);
    version.build = quint16(build);
    return true;
}

bool FirmwareUpdaterPrivate::IsFirmwareFileName(const QString& name)
{
    static const QRegularExpression pattern("^korvaneostrel_update_[0-9]+\\.[0-9]+\\.[0-9]+_[0-9]{9}\\.updt$");
    // A stored name always gives its version back: no field wider than the version's.
    VersionInfo version;
    // The pattern fixes the whole name, the second test the size of its numbers:
    // korvaneostrel_update_1.300.7_123456789.updt fits the pattern but is refused, as 300 is above
    // 255.
    return pattern.match(name).hasMatch() && VersionFromFileName(name, version);
}

// Empty both for a type without a record and for one whose download still runs, since value()
// gives a default record when there is none.
QString FirmwareUpdaterPrivate::LatestFirmwarePath(FirmwareType type) const
{
    return _firmware.value(type).path;
}

bool FirmwareUpdaterPrivate::IsParked(const Camera& camera) const
{
    return _parked.value(FirmwareTypeForCamera(camera)).contains(camera);
}

// Entering the request in _pending is what lets SenderRequest accept its signals, so it happens
// before the caller connects and starts it. The entry stays until Release or the destructor takes
// it out.
UpdaterBase* FirmwareUpdaterPrivate::NewRequest(const Camera& camera)
{
    UpdaterBase* request = new UpdaterBase(_manager);
    request->SetTransferTimeout(_transferTimeoutMs);
    request->SetDeadlines(_manifestDeadlineMs, _downloadDeadlineMs);
    _pending.insert(request, camera);
    return request;
}

UpdaterBase* FirmwareUpdaterPrivate::SenderRequest()
{
    // sender() is set only while a slot runs because of a signal, so the Process slots cannot be
    // called directly. A request that was already released is no longer in the map, and a late
    // signal from it is dropped here.
    UpdaterBase* request = qobject_cast<UpdaterBase*>(sender());
    if (!request || !_pending.contains(request)) {
        LOG_ERROR("Internal error!");
        return nullptr;
    }
    return request;
}

// Ends a request from inside its own signal. deleteLater is needed because the emitting object is
// still on the call stack; a plain delete would destroy it under its own feet. Once the entry is
// taken, the camera no longer counts as pending.
Camera FirmwareUpdaterPrivate::Release(UpdaterBase* request)
{
    const Camera camera = _pending.take(request);
    request->deleteLater();
    return camera;
}

// Starts a check that goes on to a download if one is needed. A camera has at most one request at
// a time, version checks included, and a parked camera is refused too, as its answer comes with
// the running download.
void FirmwareUpdaterPrivate::RequestCameraFirmwareUpdate(Camera camera)
{
    if (_pending.values().contains(camera) || IsParked(camera)) {
        LOG_WARNING("Camera '" + camera.ToString() + "'' already requested firmware update");
        return;
    }
    UpdaterBase* request = NewRequest(camera);
    connect(request, &UpdaterBase::UpdateCheckError, this, &FirmwareUpdaterPrivate::ProcessError);
    connect(request, &UpdaterBase::UpdateCheckSuccess, this, &FirmwareUpdaterPrivate::ProcessUpdateCheckSuccess);
    connect(request, &UpdaterBase::DownloadError, this, &FirmwareUpdaterPrivate::ProcessDownloadError);
    connect(request, &UpdaterBase::DownloadFinished, this, &FirmwareUpdaterPrivate::ProcessDownloadFinished);
    connect(request, &UpdaterBase::DownloadProgress, this, &FirmwareUpdaterPrivate::ProcessDownloadProgress);
    // Started only after the connections are made, so that no result can be missed.
    request->GetConfigXml(QUrl(_manifestUrl));
    LOG_MESSAGE("Sending request to service: " + _manifestUrl);
}

void FirmwareUpdaterPrivate::RequestFirmwareVersionCheck(Camera camera)
{
    // Parked cameras are not refused here: a version check neither downloads nor touches the
    // parked list.
    if (_pending.values().contains(camera)) {
        LOG_WARNING("Camera '" + camera.ToString() + "'' already requested firmware update");
        return;
    }
    UpdaterBase* request = NewRequest(camera);
    connect(request, &UpdaterBase::UpdateCheckError, this, &FirmwareUpdaterPrivate::ProcessVersionCheckError);
    connect(request, &UpdaterBase::UpdateCheckSuccess, this, &FirmwareUpdaterPrivate::ProcessVersionCheckSuccess);
    request->GetConfigXml(QUrl(_manifestUrl));
    LOG_MESSAGE("Sending version check request to service: " + _manifestUrl);
}

void FirmwareUpdaterPrivate::ProcessError(QString message)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    // Released before the signal goes out, so a directly connected receiver can ask again for the
    // same camera at once.
    const Camera camera = Release(request);
    _lastErrors.insert(camera, message);
    emit UpdateRequestProcessed(camera, FirmwareUpdater::NoResponse);
}

void FirmwareUpdaterPrivate::ProcessUpdateCheckSuccess(QDomDocument manifest)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    // Looked up without releasing, as the same request may carry on with the download.
    const Camera camera = _pending.value(request);
    VersionInfo offered;
    if (!ReadVersion(manifest, offered)) {
        LOG_ERROR("Error in config file! Could not read version info.");
        Release(request);
        _lastErrors.insert(camera, "Could not read version info!");
        emit UpdateRequestProcessed(camera, FirmwareUpdater::NoResponse);
        return;
    }
    // An equal version counts as up to date, and so does a camera that is newer than the manifest.
    if (Packed(camera.getFirmwareVersion()) >= Packed(offered)) {
        Release(request);
        LOG_TRACE("Update check finished. Software is up to date. ");
        emit UpdateRequestProcessed(camera, FirmwareUpdater::UpToDate);
        return;
    }
    const FirmwareType type = FirmwareTypeForCamera(camera);
    // A record of the offered version means the file is stored or on its way. Camera A is offered
    // 1.30.0 and starts the download; camera B, offered the same, finds that record and starts
    // none. A record of another version does not count.
    const bool download = !_firmware.contains(type) || _firmware.value(type).version != offered;
    QUrl packageUrl;
    qint64 size = 0;
    if (download) {
        if (!UpdaterBase::ReadStatedSize(manifest, size)) {
            LOG_ERROR("Error in config file! The firmware size is not a size.");
            Release(request);
            _lastErrors.insert(camera, "Could not read the firmware size!");
            emit UpdateRequestProcessed(camera, FirmwareUpdater::NoResponse);
            return;
        }
        const QUrl url(UpdaterBase::ReadUniqueValue(manifest, "URL"));
        // An address without a host is taken relative to the manifest: files/a.updt next to
        // fw/config.xml becomes fw/files/a.updt.
        packageUrl = url.authority().isEmpty() ? QUrl(_manifestUrl).resolved(url) : url;
        // The file's checksum comes from the manifest: both must come over https.
        if (!UpdaterBase::IsSecureUrl(packageUrl)) {
            LOG_ERROR("Error in config file! The firmware address is not https: " + packageUrl.toString());
            Release(request);
            _lastErrors.insert(camera, "Not an https address: " + packageUrl.toString());
            emit UpdateRequestProcessed(camera, FirmwareUpdater::NoResponse);
            return;
        }
    }
    LOG_TRACE("An update is available. Firmware version: " + offered.ToString());
    // Sent before the download starts, so receivers hear of the update before any progress or
    // result of it.
    emit UpdateRequestProcessed(camera, FirmwareUpdater::UpdateAvailable);
    if (download) {
        FirmwareInfo info;
        info.version = offered;
        info.md5 = UpdaterBase::ReadUniqueValue(manifest, "MD5");
        // Goes in before the download with an empty path, which makes later cameras park. It
        // replaces a record of another version, so LatestFirmwarePath is empty until the download
        // is stored.
        _firmware.insert(type, info);
        // The request stays in _pending, so the download signals still lead to this camera.
        request->DownloadUpdate(packageUrl, size);
    } else if (!_firmware.value(type).path.isEmpty()) {
        Release(request);
        emit UpdateRequestProcessed(camera, FirmwareUpdater::Downloaded);
    } else {
        // The file is still being downloaded for another camera. This camera's own request ends,
        // and ProcessDownloadFinished or FailDownload answers it later from the parked list.
        Release(request);
        if (!_parked[type].contains(camera))
            _parked[type].append(camera);
    }
}

void FirmwareUpdaterPrivate::ProcessVersionCheckError(QString message)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    const Camera camera = Release(request);
    _lastErrors.insert(camera, message);
    emit FirmwareVersionCheckProcessed(camera, FirmwareUpdater::NoResponse, VersionInfo());
}

void FirmwareUpdaterPrivate::ProcessVersionCheckSuccess(QDomDocument manifest)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    VersionInfo offered;
    if (!ReadVersion(manifest, offered)) {
        LOG_ERROR("Error in config file! Could not read version info.");
        const Camera camera = Release(request);
        _lastErrors.insert(camera, "Could not read version info!");
        emit FirmwareVersionCheckProcessed(camera, FirmwareUpdater::NoResponse, VersionInfo());
        return;
    }
    const Camera camera = Release(request);
    LOG_TRACE("Firmware version check finished.");
    FirmwareUpdater::RequestStatusType status = FirmwareUpdater::UpToDate;
    if (Packed(camera.getFirmwareVersion()) < Packed(offered)) {
        status = FirmwareUpdater::UpdateAvailable;
        const FirmwareType type = FirmwareTypeForCamera(camera);
        // The card is looked at only when the offered version is already stored, because the name
        // to search for is that of the stored file.
        if (_firmware.contains(type) && _firmware.value(type).version == offered && !_firmware.value(type).path.isEmpty()) {
            const QString name = QFileInfo(_firmware.value(type).path).fileName();
            const QString cardFile = QDir(camera.getVolumePath()).filePath(name);
            VersionInfo onCard;
            // Judged by the file's name on the card, not its content. With 1.30.1 offered, a name
            // that says 1.30.1 gives AlreadyOnCard, while one that says 1.30.0 leaves
            // UpdateAvailable.
            if (QFileInfo::exists(cardFile) && VersionFromFileName(name, onCard))
                status = Packed(onCard) >= Packed(offered) ? FirmwareUpdater::AlreadyOnCard : FirmwareUpdater::UpdateAvailable;
        }
    }
    emit FirmwareVersionCheckProcessed(camera, status, offered);
}

void FirmwareUpdaterPrivate::ProcessDownloadProgress(qint64 received, qint64 total)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    emit FirmwareDownloadProgress(_pending.value(request), received, total);
}

void FirmwareUpdaterPrivate::FailDownload(const Camera& camera, FirmwareType type, const QString& message)
{
    _lastErrors.insert(camera, message);
    // Without the record the next request downloads again. If it stayed with its empty path, later
    // cameras would park on a download that no longer runs.
    _firmware.remove(type);
    emit UpdateRequestProcessed(camera, FirmwareUpdater::DownloadFailed);
    // Taken out of the map before the signals, so the loop runs over its own list and a waiting
    // camera that asks again from a receiver is not refused as parked.
    const QList<Camera> parked = _parked.take(type);
    for (const Camera& waiting : parked)
        emit UpdateRequestProcessed(waiting, FirmwareUpdater::DownloadFailed);
}

void FirmwareUpdaterPrivate::ProcessDownloadError(QString message)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    const Camera camera = Release(request);
    FailDownload(camera, FirmwareTypeForCamera(camera), message);
}

void FirmwareUpdaterPrivate::ProcessDownloadFinished(QString temporaryPath)
{
    UpdaterBase* request = SenderRequest();
    if (!request)
        return;
    LOG_TRACE("Successfully downloaded firmware file in: " + temporaryPath);
    const Camera camera = _pending.value(request);
    const FirmwareType type = FirmwareTypeForCamera(camera);
    // Holds the first failure; each later check runs only while it is empty, so the reported text
    // names the earliest cause.
    QString message;
    if (!_firmware.contains(type))
        message = "Internal error";
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (message.isEmpty() && !QDir().mkpath(folder))
        message = "Cannot create application data folder: " + folder;
    const QString name = UpdaterBase::OriginalFileName(temporaryPath);
    const QString destination = QDir(folder).filePath(name);
    if (message.isEmpty() && !IsFirmwareFileName(name))
        message = "Unexpected firmware file name: " + name;
    if (message.isEmpty() && FileMd5(temporaryPath).compare(_firmware.value(type).md5, Qt::CaseInsensitive) != 0)
        message = "Checksum mismatch";
    // Called after a failed check as well, with that failure passed in. The text it returns
    // decides: only an empty one counts as stored.
    message = UpdaterBase::StoreDownload(temporaryPath, destination, "firmware", message);
    Release(request);
    if (!message.isEmpty()) {
        LOG_ERROR(message);
        FailDownload(camera, type, message);
        return;
    }
    LOG_TRACE("Firmware successfully stored. Location: " + destination);
    // With the path set the record is complete: later requests for this version are answered with
    // Downloaded at once, and the destructor will save it.
    _firmware[type].path = destination;
    RemoveOlderFiles(folder, destination);
    emit UpdateRequestProcessed(camera, FirmwareUpdater::Downloaded);
    const QList<Camera> parked = _parked.take(type);
    for (const Camera& waiting : parked)
        emit UpdateRequestProcessed(waiting, FirmwareUpdater::Downloaded);
}

// Deletes each file in the folder that matches the patterns, except the one to keep; versions are
// not compared. It runs after the new file is stored, so a failed download removes nothing here.
void FirmwareUpdaterPrivate::RemoveOlderFiles(const QString& folder, const QString& keep)
{
    QStringList patterns;
    for (const char* pattern : KOlderFilePatterns)
        patterns << QString::fromLatin1(pattern);
    // Both sides are made absolute and cleaned, as the comparison below is by text and two
    // spellings of one path would differ.
    const QString kept = QDir::cleanPath(QFileInfo(keep).absoluteFilePath());
    QDir dir(folder);
    dir.setNameFilters(patterns);
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& file : dir.entryInfoList()) {
        const QString path = QDir::cleanPath(file.absoluteFilePath());
        if (path == kept)
            continue;
        if (QFile::remove(path))
            LOG_TRACE("Removed old update file: " + path);
        else
            LOG_ERROR("Could not remove old update file: " + path);
    }
}

// Returns at once; the copy runs on Qt's global thread pool and its outcome comes through
// UpdateRequestProcessed. The job gets its own camera and path, so it does not read _firmware,
// which has no lock.
void FirmwareUpdaterPrivate::UpdateCamera(Camera camera)
{
    // The stored path is taken here, on the thread that changes the records.
    const QString source = LatestFirmwarePath(FirmwareTypeForCamera(camera));
    // The list keeps the copies that still run only.
    _copyJobs.erase(std::remove_if(_copyJobs.begin(), _copyJobs.end(),
                                    [](const QFuture<void>& job) { return job.isFinished(); }),
                     _copyJobs.end());
    _copyJobs << QtConcurrent::run([this, camera, source]() { UpdateCameraThread(camera, source); });
}

// Runs on a worker thread and uses this object only to emit. Receivers living in another thread
// get the signal queued under Qt's default connection type; a direct connection would run them on
// the worker.
void FirmwareUpdaterPrivate::UpdateCameraThread(Camera camera, QString source)
{
    // The card copy keeps the stored name, since ProcessVersionCheckSuccess later looks for that
    // name and reads the version from it.
    const QString destination = QDir(camera.getVolumePath()).filePath(QFileInfo(source).fileName());
    const QFileInfo sourceInfo(source);
    const QFileInfo destinationInfo(destination);
    if (source.isEmpty() || !sourceInfo.exists()) {
        LOG_ERROR("Could not update Firmware file! Soruce file: " + source + ", destination file: " + destination);
        emit UpdateRequestProcessed(camera, FirmwareUpdater::CopyToCardFailed);
        return;
    }
    // A card file as new as the stored one, or newer, is left alone: stored at 10:00, a card file
    // of 10:00 stays and one of 9:59 is replaced.
    if (destinationInfo.exists() && destinationInfo.lastModified() >= sourceInfo.lastModified()) {
        emit UpdateRequestProcessed(camera, FirmwareUpdater::AlreadyOnCard);
        return;
    }
    // The card keeps its old copy until the new one is whole.
    if (UpdaterBase::ReplaceFile(source, destination, false)) {
        LOG_MESSAGE("Firmware file successfully updated.");
        emit UpdateRequestProcessed(camera, FirmwareUpdater::CopiedToCard);
    } else {
        // Both paths go into one arg call, which fills the places in a single pass, so a path that
        // contains %2 is not filled in again.
        LOG_ERROR(QString("Could not update Firmware file! Soruce file: %1, destination file: %2").arg(source, destination));
        emit UpdateRequestProcessed(camera, FirmwareUpdater::CopyToCardFailed);
    }
}

} // namespace Varnesk
