/*
 * Finds, fetches and keeps a newer package of the program. A check downloads a manifest through
 * UpdaterBase and judges it; only an accepted offer fills the offered fields and lets a download
 * start. A finished download is compared with the offered hash, moved into the application data
 * folder and recorded in the cached fields, which QSettings carries from one run to the next.
 * Callers therefore run a check first, wait for UpdateAvailable, and then ask for the download.
 */
#include "ApplicationUpdaterPrivate.h"

#include "Logger.h"
#include "UpdaterBase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace Varnesk {

namespace {

// Appended to the base address, so a relative package address in the manifest resolves inside the
// linux folder.
const char* const KManifestName = "linux/KorvaneOstrelMorvel.xml";
const char* const KOperatingSystem = "linux";

bool IsSha256(const QString& text)
{
    // The anchors make the whole text count; without them a longer text containing 64 hex digits
    // would pass. Both letter cases are accepted here, so the caller lowers the value before
    // keeping it.
    static const QRegularExpression pattern("^[0-9a-fA-F]{64}$");
    return pattern.match(text).hasMatch();
}

// The hex SHA-256 of a file's content; empty when it cannot be read.
QString FileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end and returns false on a read error, so a partly read file never
    // yields a hash.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

const char* const ApplicationUpdaterPrivate::settingsGroupName = "ApplicationUpdate";
const VersionInfo ApplicationUpdaterPrivate::KRunningVersion = VersionInfo::FromPackedValue(0x0105003E);

ApplicationUpdaterPrivate::ApplicationUpdaterPrivate(const QUrl& baseUrl, QNetworkAccessManager* manager)
    : _baseUrl(baseUrl)
    , _base(new UpdaterBase(manager))
{
    // Queued connections need the enum registered under this name to carry it as a signal
    // argument.
    qRegisterMetaType<ApplicationUpdater::UpdateCheckResult>("ApplicationUpdater::UpdateCheckResult");
    connect(_base, &UpdaterBase::UpdateCheckError, this, &ApplicationUpdaterPrivate::ProcessUpdateCheckError);
    connect(_base, &UpdaterBase::UpdateCheckSuccess, this, &ApplicationUpdaterPrivate::ProcessUpdateCheckSuccess);
    // Goes through a slot because the file must pass the hash check first; download errors and
    // progress are passed straight on.
    connect(_base, &UpdaterBase::DownloadFinished, this, &ApplicationUpdaterPrivate::ProcessDownloadFinished);
    connect(_base, &UpdaterBase::DownloadError, this, &ApplicationUpdaterPrivate::DownloadError);
    connect(_base, &UpdaterBase::DownloadProgress, this, &ApplicationUpdaterPrivate::DownloadProgress);
    LoadCache();
}

ApplicationUpdaterPrivate::~ApplicationUpdaterPrivate()
{
    // The cache is written only here, at the end of the object's life. With no cached package, the
    // stored entry is left as it was.
    if (!_cachedPath.isEmpty()) {
        QSettings settings;
        settings.beginGroup(settingsGroupName);
        settings.setValue("Version", qint64(qint32(_cachedVersion.GetPackedValue())));
        settings.setValue("Path", _cachedPath);
        settings.setValue("BuildNumber", _cachedBuild);
        settings.setValue("SHA256", _cachedSha256);
        settings.endGroup();
    }
    delete _base;
}

void ApplicationUpdaterPrivate::LoadCache()
{
    QSettings settings;
    settings.beginGroup(settingsGroupName);
    const QString path = settings.value("Path").toString();
    // A package deleted since the last run leaves the cache empty, so the next check can offer it
    // again.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    _cachedPath = path;
    _cachedVersion = VersionInfo::FromPackedValue(quint32(settings.value("Version").toULongLong()));
    _cachedBuild = settings.value("BuildNumber").toInt();
    _cachedSha256 = settings.value("SHA256").toString();
}

void ApplicationUpdaterPrivate::CheckForUpdates()
{
    // Withdraws the previous offer at once: until this check succeeds, DownloadUpdate refuses to
    // start.
    _updateOffered = false;
    _manifestUrl = _baseUrl;
    QString path = _manifestUrl.path();
    // A base path of "/a" becomes "/a/" here, giving "/a/linux/..."; an empty path becomes "/".
    if (!path.endsWith('/'))
        path += '/';
    _manifestUrl.setPath(path + KManifestName);
    LOG_MESSAGE("Sending request to service: " + _manifestUrl.toString());
    _base->GetConfigXml(_manifestUrl);
}

void ApplicationUpdaterPrivate::ProcessUpdateCheckError(QString message)
{
    _lastError = message;
    emit UpdateCheckFinished(ApplicationUpdater::CheckError);
}

// Each path through here emits UpdateCheckFinished exactly once, and only the last one sets the
// offer.
void ApplicationUpdaterPrivate::ProcessUpdateCheckSuccess(QDomDocument manifest)
{
    // Each number within its field: a wider one would wrap to another version.
    qint64 numbers[4] = {0, 0, 0, 0};
    const char* const tags[4] = {"Major", "Minor", "Revision", "Build"};
    // Runs parallel to the tags. A Major of 256, for instance, would become 0 in the quint8 below.
    const qint64 maxima[4] = {0xFF, 0xFF, 0xFFFF, 0x7FFFFFFF};
    for (int i = 0; i < 4; ++i) {
        if (!UpdaterBase::ReadNumber(manifest, tags[i], 0, maxima[i], numbers[i])) {
            LOG_ERROR("Error in config file! Could not read version info.");
            emit UpdateCheckFinished(ApplicationUpdater::CheckError);
            return;
        }
    }
    if (UpdaterBase::ReadUniqueValue(manifest, "os") != KOperatingSystem) {
        LOG_ERROR("Error! Update provided for wrong operating system!");
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    const QUrl url(UpdaterBase::ReadUniqueValue(manifest, "url"));
    // An address without a host is taken relative to the manifest: "p.bin" lands beside it.
    _packageUrl = url.authority().isEmpty() ? _manifestUrl.resolved(url) : url;

    VersionInfo offered;
    offered.major = quint8(numbers[0]);
    offered.minor = quint8(numbers[1]);
    // The manifest's Revision goes into the version's build field, while its Build stays a
    // separate number.
    offered.build = quint16(numbers[2]);
    const int build = int(numbers[3]);
    const qint32 offeredPacked = qint32(offered.GetPackedValue());
    const qint32 runningPacked = qint32(KRunningVersion.GetPackedValue());
    // The build decides only between equal versions: if KRunningBuild were 7, build 7 means no
    // update and build 8 goes on. A manifest that offers nothing newer ends here, before its hash,
    // address and size are looked at.
    if (offeredPacked < runningPacked || (offeredPacked == runningPacked && build <= KRunningBuild)) {
        LOG_TRACE("Update check finished. Software is up to date. ");
        emit UpdateCheckFinished(ApplicationUpdater::NoUpdate);
        return;
    }
    // An offered package is fetched and later installed: its address must be https and its
    // hash known.
    const QString sha256 = UpdaterBase::ReadUniqueValue(manifest, "SHA256");
    if (!IsSha256(sha256)) {
        LOG_ERROR("Error in config file! No valid SHA256 of the package.");
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    if (!UpdaterBase::IsSecureUrl(_packageUrl)) {
        LOG_ERROR("Error in config file! The package address is not https: " + _packageUrl.toString());
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    qint64 size = 0;
    if (!UpdaterBase::ReadStatedSize(manifest, size)) {
        LOG_ERROR("Error in config file! The package size is not a size.");
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    // No offer is set on this path, so a DownloadUpdate call after UpdateDownloaded is refused.
    if (!_cachedPath.isEmpty() && offered == _cachedVersion && build == _cachedBuild) {
        LOG_TRACE("Update is already downloaded.");
        emit UpdateCheckFinished(ApplicationUpdater::UpdateDownloaded);
        return;
    }
    _offeredVersion = offered;
    _offeredBuild = build;
    // FileSha256 returns lower-case digits and the later comparison is case-sensitive.
    _offeredSha256 = sha256.toLower();
    _offeredSize = size;
    _updateOffered = true;
    LOG_TRACE("An update is available. Product version: " + offered.ToString() + ", build: " +
              UpdaterBase::ReadUniqueValue(manifest, "Build"));
    emit UpdateCheckFinished(ApplicationUpdater::UpdateAvailable);
}

void ApplicationUpdaterPrivate::DownloadUpdate()
{
    if (!_updateOffered) {
        LOG_ERROR("Download refused: no update was offered by the last check.");
        emit DownloadError("No update to download.");
        return;
    }
    _base->DownloadUpdate(_packageUrl, _offeredSize);
}

void ApplicationUpdaterPrivate::CancelDownload()
{
    _base->CancelDownload();
}

bool ApplicationUpdaterPrivate::IsRunning() const
{
    return _base->IsRunning();
}

void ApplicationUpdaterPrivate::ProcessDownloadFinished(QString temporaryPath)
{
    // An unreadable file gives an empty hash, which cannot equal the 64 digits of an accepted
    // offer, so it is dropped as a mismatch too.
    if (FileSha256(temporaryPath) != _offeredSha256) {
        LOG_ERROR("Downloaded update package does not match its SHA256: " + temporaryPath);
        QFile::remove(temporaryPath);
        emit DownloadError("Checksum mismatch");
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString result = temporaryPath;
    if (!QDir().mkpath(folder)) {
        LOG_ERROR("Cannot create application data folder: " + folder);
    } else {
        const QString target = QDir(folder).filePath(QFileInfo(temporaryPath).fileName());
        // The new package is in place before the old one goes.
        if (!QFileInfo::exists(target) && UpdaterBase::ReplaceFile(temporaryPath, target, false)) {
            // If the recorded file vanished and the new one takes the same path, removing the old
            // path would delete the new package.
            if (!_cachedPath.isEmpty() && QFileInfo(_cachedPath).absoluteFilePath() != target) {
                const bool removed = QFile::remove(_cachedPath);
                LOG_ASSERT(removed);
            }
            // These four change together, so the next check for the same version and build reports
            // UpdateDownloaded.
            _cachedPath = target;
            _cachedVersion = _offeredVersion;
            _cachedBuild = _offeredBuild;
            _cachedSha256 = _offeredSha256;
            const bool removed = QFile::remove(temporaryPath);
            LOG_ASSERT(removed);
            result = target;
        } else {
            LOG_ERROR("Failed to copy update file to application data folder: " + target);
        }
    }
    // When the package could not be stored, this still reports success with the temporary path,
    // and the cache keeps its former entry.
    emit DownloadFinished(result);
}

} // namespace Varnesk
