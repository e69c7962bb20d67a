#include "OstrelMorvelSettings.h"

#include "Logger.h"
#include "SettingsFile.h"
#include "SharedSettings.h"
#include "Skin.h"
#include "Utils.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>

namespace Varnesk {

namespace {

namespace Key {
const char kAppDataPath[] = "app-data-path";
const char kLibraryDir[] = "library-dir";
const char kLibraryFoldersMade[] = "library-dir-made";
const char kAppLogsPath[] = "app-logs-path";
const char kHlExportPath[] = "hl-export-path";
const char kGpsExportPath[] = "gps-export-path";
const char kStoryExportPath[] = "story-export-path";
const char kStoryMusicPath[] = "story-music-path";
const char kAppGuid[] = "app-guid";
const char kSelectedLocale[] = "selected-locale-name";
const char kDistanceUnit[] = "units/distance";
const char kEmail[] = "registration/email";
const char kPassword[] = "registration/password";
const char kTermsAccepted[] = "registration/terms_and_condition_accepted";
const char kShareAnonInfo[] = "privacy/is_share_anon_info_accepted";
const char kLastCameraSn[] = "last-camera-sn";
const char kLastCameraFw[] = "last-camera-fw";
const char kLastCameraProdId[] = "last-camera-prod-id";
} // namespace Key

const char kOriginalsFolder[] = "Originals";
const char kHighlightsFolder[] = "Highlights";
const char kStoriesFolder[] = "MyStories";
const char kLogsFolder[] = "Logs";
const char kDefaultLibraryFolder[] = "Korvane Ostrel Morvel Library";

QString Normalize(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

std::atomic<OstrelMorvelSettings*> currentSettings{nullptr};

} // namespace

const char* const OstrelMorvelSettings::KStoredPasswordMarker = "stored";

OstrelMorvelSettings::OstrelMorvelSettings(QObject* parent)
    : QSettings(parent)
{
    // A lock left by a run that ended without giving it back (a crash, a power cut).
    SettingsFile::RemoveStaleLock(*this);
    if (!contains(Key::kAppDataPath)) {
        const QString dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!dataPath.isEmpty())
            setValue(Key::kAppDataPath, QDir(dataPath).absolutePath());
        else
            LOG_ERROR("Failed to get default app data path.");
    }
    if (!contains(Key::kLibraryDir))
        setValue(Key::kLibraryDir, DefaultLibraryPath());

    const QString appData = AppDataPath();
    if (!appData.isEmpty())
        setValue(Key::kAppLogsPath,
                 QDir::cleanPath(QDir(appData).absolutePath() + QDir::separator() + kLogsFolder));

    if (!contains(Key::kHlExportPath))
        setValue(Key::kHlExportPath, HighlightsPath());
    if (!contains(Key::kStoryExportPath))
        setValue(Key::kStoryExportPath, StoriesPath());
    if (!contains(Key::kAppGuid))
        setValue(Key::kAppGuid, QUuid::createUuid().toString().toUpper().remove('{').remove('}'));
    SettingsFile::Sync(*this);
}

OstrelMorvelSettings::~OstrelMorvelSettings()
{
    // Written here rather than by QSettings' own destructor, which leaves the folder unflushed.
    SettingsFile::Sync(*this);
    OstrelMorvelSettings* self = this;
    currentSettings.compare_exchange_strong(self, nullptr);
}

bool OstrelMorvelSettings::event(QEvent* event)
{
    // QSettings writes its changes when the event loop comes back to it; written here the
    // same way, with the folder flushed after.
    if (event->type() == QEvent::UpdateRequest) {
        SettingsFile::Sync(*this);
        return true;
    }
    return QSettings::event(event);
}

OstrelMorvelSettings* OstrelMorvelSettings::Current()
{
    return currentSettings.load();
}

void OstrelMorvelSettings::SetCurrent(OstrelMorvelSettings* settings)
{
    currentSettings.store(settings);
}

QString OstrelMorvelSettings::NormalizedPath(const QString& key) const
{
    return Normalize(value(key).toString());
}

QString OstrelMorvelSettings::LibrarySubPath(const QString& folderName) const
{
    return Normalize(LibraryPath() + QDir::separator() + folderName);
}

QString OstrelMorvelSettings::AppDataPath() const
{
    return NormalizedPath(Key::kAppDataPath);
}

QString OstrelMorvelSettings::LibraryPath() const
{
    return NormalizedPath(Key::kLibraryDir);
}

void OstrelMorvelSettings::SetLibraryPath(QString path)
{
    setValue(Key::kLibraryDir, path);
}

QString OstrelMorvelSettings::AppLogsPath() const
{
    return NormalizedPath(Key::kAppLogsPath);
}

QString OstrelMorvelSettings::OriginalsPath() const
{
    return LibrarySubPath(kOriginalsFolder);
}

QString OstrelMorvelSettings::HighlightsPath() const
{
    return LibrarySubPath(kHighlightsFolder);
}

QString OstrelMorvelSettings::StoriesPath() const
{
    return LibrarySubPath(kStoriesFolder);
}

QString OstrelMorvelSettings::LogsPath() const
{
    return LibrarySubPath(kLogsFolder);
}

QString OstrelMorvelSettings::HighlightsExportPath() const
{
    return NormalizedPath(Key::kHlExportPath);
}

void OstrelMorvelSettings::SetHighlightsExportPath(QString path)
{
    setValue(Key::kHlExportPath, path);
}

QString OstrelMorvelSettings::GPSExportPath() const
{
    return NormalizedPath(Key::kGpsExportPath);
}

QString OstrelMorvelSettings::LibraryFoldersMadePath() const
{
    return NormalizedPath(Key::kLibraryFoldersMade);
}

void OstrelMorvelSettings::SetLibraryFoldersMadePath(const QString& path)
{
    setValue(Key::kLibraryFoldersMade, path);
}

void OstrelMorvelSettings::SetGPSExportPath(QString path)
{
    setValue(Key::kGpsExportPath, path);
}

QString OstrelMorvelSettings::GetStoriesExportPath() const
{
    const QString stored = NormalizedPath(Key::kStoryExportPath);
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return StoriesPath();
}

void OstrelMorvelSettings::SetStoriesExportPath(QString path)
{
    setValue(Key::kStoryExportPath, path);
}

QString OstrelMorvelSettings::GetStoriesMusicDirectory() const
{
    return value(Key::kStoryMusicPath).toString();
}

void OstrelMorvelSettings::SetStoriesMusicDirectory(const QString& path)
{
    setValue(Key::kStoryMusicPath, path);
}

QString OstrelMorvelSettings::DefaultLibraryPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (base.isEmpty()) {
        LOG_WARNING("Failed to get default movies path.");
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (base.isEmpty()) {
            LOG_WARNING("Failed to get default documents path.");
            base = AppDataPath();
        }
    }
    return QDir(base).absoluteFilePath(kDefaultLibraryFolder);
}

QString OstrelMorvelSettings::GetSelectedLocale() const
{
    return value(Key::kSelectedLocale, GetNearestSupportedLocale()).toString();
}

void OstrelMorvelSettings::SetSelectedLocale(const QString& localeName)
{
    setValue(Key::kSelectedLocale, localeName);
}

QString OstrelMorvelSettings::GetNearestSupportedLocale()
{
    return NearestSupportedLocale(QLocale::system());
}

QString OstrelMorvelSettings::NearestSupportedLocale(const QLocale& system)
{
    static const QStringList supported = {"de_DE", "en_GB", "es_ES", "fr_FR", "it_IT", "nl_NL"};
    if (supported.contains(system.name()))
        return system.name();
    for (const QString& name : supported) {
        if (QLocale(name).language() == system.language())
            return name;
    }
    return "en_GB";
}

void OstrelMorvelSettings::SetUserCredentials(const QString& email, const QString& password)
{
    setValue(Key::kEmail, Utils::Encrypt(email));
    // The password is only ever tested for presence: store a marker, never the secret.
    setValue(Key::kPassword,
             Utils::Encrypt(password.isEmpty() ? QString() : QString::fromLatin1(KStoredPasswordMarker)));
    emit UserCredentialsChanged();
}

QString OstrelMorvelSettings::GetUserEmail() const
{
    return Utils::Decrypt(value(Key::kEmail).toString());
}

QString OstrelMorvelSettings::GetUserPassword() const
{
    return Utils::Decrypt(value(Key::kPassword).toString());
}

bool OstrelMorvelSettings::IsUserRegistered() const
{
    return !GetUserEmail().isEmpty() && !GetUserPassword().isEmpty();
}

bool OstrelMorvelSettings::IsShareAnonInfoAccepted() const
{
    return value(Key::kShareAnonInfo, false).toBool();
}

void OstrelMorvelSettings::SetShareAnonInfoAccepted(bool accepted)
{
    if (IsShareAnonInfoAccepted() == accepted)
        return;
    setValue(Key::kShareAnonInfo, accepted);
    emit ShareAnonInfoChanged(accepted);
}

bool OstrelMorvelSettings::IsTermsAndConditionAccepted() const
{
    return value(Key::kTermsAccepted, false).toBool();
}

void OstrelMorvelSettings::SetTermsAndConditionAccepted(bool accepted)
{
    setValue(Key::kTermsAccepted, accepted);
}

bool OstrelMorvelSettings::IsMorvelAutoStartEnabled() const
{
    return value(SharedSettingsKey::kAutoStart, true).toBool();
}

void OstrelMorvelSettings::SetMorvelAutoStartEnabled(bool enabled)
{
    setValue(SharedSettingsKey::kAutoStart, enabled);
    SettingsFile::Sync(*this); // the helper program reads this key from its own process
}

OstrelMorvelSettings::DistanceUnit OstrelMorvelSettings::GetDistanceUnit() const
{
    bool ok = false;
    const int unit = value(Key::kDistanceUnit).toInt(&ok);
    return ok ? static_cast<DistanceUnit>(unit) : DUKilometers;
}

void OstrelMorvelSettings::SetDistanceUnit(DistanceUnit unit)
{
    setValue(Key::kDistanceUnit, static_cast<int>(unit));
    // The skins share the setting's numbers; any other stored unit shows metric values.
    KVSkinLib::MetricSystem system = KVSkinLib::MSMetric;
    if (unit == DUMiles)
        system = KVSkinLib::MSImperial;
    else if (unit == DUKnots)
        system = KVSkinLib::MSNauticalMetric;
    KVSkinLib::Skin::SetMetricSystem(system);
}

QString OstrelMorvelSettings::GetAppUuid() const
{
    return value(Key::kAppGuid).toString();
}

QString OstrelMorvelSettings::GetLastConnectedCameraSn() const
{
    return value(Key::kLastCameraSn).toString();
}

QString OstrelMorvelSettings::GetLastConnectedCameraFw() const
{
    return value(Key::kLastCameraFw).toString();
}

QString OstrelMorvelSettings::GetLastConnectedCameraProdId() const
{
    return value(Key::kLastCameraProdId).toString();
}

void OstrelMorvelSettings::SetLastConnectedCamera(const QString& serialNumber, const QString& firmwareVersion,
                                                  const QString& productId)
{
    setValue(Key::kLastCameraSn, serialNumber);
    setValue(Key::kLastCameraFw, firmwareVersion);
    setValue(Key::kLastCameraProdId, productId);
}

double OstrelMorvelSettings::GetVideoPlayerAudioVolume() const
{
    return _videoPlayerAudioVolume;
}

void OstrelMorvelSettings::SetVideoPlayerAudioVolume(double volume)
{
    _videoPlayerAudioVolume = volume;
}

} // namespace Varnesk
