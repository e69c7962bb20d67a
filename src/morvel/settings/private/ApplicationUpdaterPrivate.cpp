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

const char* const kManifestName = "linux/KorvaneOstrelMorvel.xml";
const char* const kOperatingSystem = "linux";

bool IsSha256(const QString& text)
{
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
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

const char* const ApplicationUpdaterPrivate::settingsGroupName = "ApplicationUpdate";
const VersionInfo ApplicationUpdaterPrivate::KRunningVersion = VersionInfo::FromPackedValue(0x0105003E);

ApplicationUpdaterPrivate::ApplicationUpdaterPrivate(const QUrl& baseUrl, QNetworkAccessManager* manager)
    : m_baseUrl(baseUrl)
    , m_base(new UpdaterBase(manager))
{
    qRegisterMetaType<ApplicationUpdater::UpdateCheckResult>("ApplicationUpdater::UpdateCheckResult");
    connect(m_base, &UpdaterBase::UpdateCheckError, this, &ApplicationUpdaterPrivate::ProcessUpdateCheckError);
    connect(m_base, &UpdaterBase::UpdateCheckSuccess, this, &ApplicationUpdaterPrivate::ProcessUpdateCheckSuccess);
    connect(m_base, &UpdaterBase::DownloadFinished, this, &ApplicationUpdaterPrivate::ProcessDownloadFinished);
    connect(m_base, &UpdaterBase::DownloadError, this, &ApplicationUpdaterPrivate::DownloadError);
    connect(m_base, &UpdaterBase::DownloadProgress, this, &ApplicationUpdaterPrivate::DownloadProgress);
    LoadCache();
}

ApplicationUpdaterPrivate::~ApplicationUpdaterPrivate()
{
    if (!m_cachedPath.isEmpty()) {
        QSettings settings;
        settings.beginGroup(settingsGroupName);
        settings.setValue("Version", qint64(qint32(m_cachedVersion.GetPackedValue())));
        settings.setValue("Path", m_cachedPath);
        settings.setValue("BuildNumber", m_cachedBuild);
        settings.setValue("SHA256", m_cachedSha256);
        settings.endGroup();
    }
    delete m_base;
}

void ApplicationUpdaterPrivate::LoadCache()
{
    QSettings settings;
    settings.beginGroup(settingsGroupName);
    const QString path = settings.value("Path").toString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    m_cachedPath = path;
    m_cachedVersion = VersionInfo::FromPackedValue(quint32(settings.value("Version").toULongLong()));
    m_cachedBuild = settings.value("BuildNumber").toInt();
    m_cachedSha256 = settings.value("SHA256").toString();
}

void ApplicationUpdaterPrivate::CheckForUpdates()
{
    m_updateOffered = false;
    m_manifestUrl = m_baseUrl;
    QString path = m_manifestUrl.path();
    if (!path.endsWith('/'))
        path += '/';
    m_manifestUrl.setPath(path + kManifestName);
    LOG_MESSAGE("Sending request to service: " + m_manifestUrl.toString());
    m_base->GetConfigXml(m_manifestUrl);
}

void ApplicationUpdaterPrivate::ProcessUpdateCheckError(QString message)
{
    m_lastError = message;
    emit UpdateCheckFinished(ApplicationUpdater::CheckError);
}

void ApplicationUpdaterPrivate::ProcessUpdateCheckSuccess(QDomDocument manifest)
{
    // Each number within its field: a wider one would wrap to another version.
    qint64 numbers[4] = {0, 0, 0, 0};
    const char* const tags[4] = {"Major", "Minor", "Revision", "Build"};
    const qint64 maxima[4] = {0xFF, 0xFF, 0xFFFF, 0x7FFFFFFF};
    for (int i = 0; i < 4; ++i) {
        if (!UpdaterBase::ReadNumber(manifest, tags[i], 0, maxima[i], numbers[i])) {
            LOG_ERROR("Error in config file! Could not read version info.");
            emit UpdateCheckFinished(ApplicationUpdater::CheckError);
            return;
        }
    }
    if (UpdaterBase::ReadUniqueValue(manifest, "os") != kOperatingSystem) {
        LOG_ERROR("Error! Update provided for wrong operating system!");
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    const QUrl url(UpdaterBase::ReadUniqueValue(manifest, "url"));
    m_packageUrl = url.authority().isEmpty() ? m_manifestUrl.resolved(url) : url;

    VersionInfo offered;
    offered.major = quint8(numbers[0]);
    offered.minor = quint8(numbers[1]);
    offered.build = quint16(numbers[2]);
    const int build = int(numbers[3]);
    const qint32 offeredPacked = qint32(offered.GetPackedValue());
    const qint32 runningPacked = qint32(KRunningVersion.GetPackedValue());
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
    if (!UpdaterBase::IsSecureUrl(m_packageUrl)) {
        LOG_ERROR("Error in config file! The package address is not https: " + m_packageUrl.toString());
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    qint64 size = 0;
    if (!UpdaterBase::ReadStatedSize(manifest, size)) {
        LOG_ERROR("Error in config file! The package size is not a size.");
        emit UpdateCheckFinished(ApplicationUpdater::CheckError);
        return;
    }
    if (!m_cachedPath.isEmpty() && offered == m_cachedVersion && build == m_cachedBuild) {
        LOG_TRACE("Update is already downloaded.");
        emit UpdateCheckFinished(ApplicationUpdater::UpdateDownloaded);
        return;
    }
    m_offeredVersion = offered;
    m_offeredBuild = build;
    m_offeredSha256 = sha256.toLower();
    m_offeredSize = size;
    m_updateOffered = true;
    LOG_TRACE("An update is available. Product version: " + offered.ToString() + ", build: " +
              UpdaterBase::ReadUniqueValue(manifest, "Build"));
    emit UpdateCheckFinished(ApplicationUpdater::UpdateAvailable);
}

void ApplicationUpdaterPrivate::DownloadUpdate()
{
    if (!m_updateOffered) {
        LOG_ERROR("Download refused: no update was offered by the last check.");
        emit DownloadError("No update to download.");
        return;
    }
    m_base->DownloadUpdate(m_packageUrl, m_offeredSize);
}

void ApplicationUpdaterPrivate::CancelDownload()
{
    m_base->CancelDownload();
}

bool ApplicationUpdaterPrivate::IsRunning() const
{
    return m_base->IsRunning();
}

void ApplicationUpdaterPrivate::ProcessDownloadFinished(QString temporaryPath)
{
    if (FileSha256(temporaryPath) != m_offeredSha256) {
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
            if (!m_cachedPath.isEmpty() && QFileInfo(m_cachedPath).absoluteFilePath() != target) {
                const bool removed = QFile::remove(m_cachedPath);
                LOG_ASSERT(removed);
            }
            m_cachedPath = target;
            m_cachedVersion = m_offeredVersion;
            m_cachedBuild = m_offeredBuild;
            m_cachedSha256 = m_offeredSha256;
            const bool removed = QFile::remove(temporaryPath);
            LOG_ASSERT(removed);
            result = target;
        } else {
            LOG_ERROR("Failed to copy update file to application data folder: " + target);
        }
    }
    emit DownloadFinished(result);
}

} // namespace Varnesk
