/*
 * Gives typed access to the program's stored settings on top of QSettings. The constructor fills
 * in missing defaults, in an order where later ones are computed from earlier ones, and paths are
 * stored as given and mostly cleaned when read. Changes reach the disk through SettingsFile::Sync,
 * called at construction, on the event loop's update request, at destruction and where another
 * process needs the value at once. One instance can be published process-wide with SetCurrent, and
 * withdraws itself when it is destroyed.
 */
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
// These texts are the keys on the disk. Changing one cuts users off from the value they stored,
// and the constructor would then write a new default for those it fills in.
const char KAppDataPath[] = "app-data-path";
const char KLibraryDir[] = "library-dir";
const char KLibraryFoldersMade[] = "library-dir-made";
const char KAppLogsPath[] = "app-logs-path";
const char KHlExportPath[] = "hl-export-path";
const char KGpsExportPath[] = "gps-export-path";
const char KStoryExportPath[] = "story-export-path";
const char KStoryMusicPath[] = "story-music-path";
const char KAppGuid[] = "app-guid";
const char KSelectedLocale[] = "selected-locale-name";
const char KDistanceUnit[] = "units/distance";
const char KEmail[] = "registration/email";
const char KPassword[] = "registration/password";
const char KTermsAccepted[] = "registration/terms_and_condition_accepted";
const char KShareAnonInfo[] = "privacy/is_share_anon_info_accepted";
const char KLastCameraSn[] = "last-camera-sn";
const char KLastCameraFw[] = "last-camera-fw";
const char KLastCameraProdId[] = "last-camera-prod-id";
} // namespace Key

const char KOriginalsFolder[] = "Originals";
const char KHighlightsFolder[] = "Highlights";
const char KStoriesFolder[] = "MyStories";
const char KLogsFolder[] = "Logs";
const char KDefaultLibraryFolder[] = "Korvane Ostrel Morvel Library";

// "/home/u//Movies/../Clips/" becomes "/home/u/Clips". An empty path stays empty, which lets
// callers tell an unset value.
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
    if (!contains(Key::KAppDataPath)) {
        const QString dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!dataPath.isEmpty())
            setValue(Key::KAppDataPath, QDir(dataPath).absolutePath());
        else
            LOG_ERROR("Failed to get default app data path.");
    }
    // Comes after the data path, because DefaultLibraryPath falls back to that when the system
    // names neither a movies nor a documents folder.
    if (!contains(Key::KLibraryDir))
        setValue(Key::KLibraryDir, DefaultLibraryPath());

    // Written at every start, unlike the defaults around it, so the log folder follows the stored
    // data path.
    const QString appData = AppDataPath();
    if (!appData.isEmpty())
        setValue(Key::KAppLogsPath,
                 QDir::cleanPath(QDir(appData).absolutePath() + QDir::separator() + KLogsFolder));

    // Derived from the library path, which must be stored by now. Once written it is independent:
    // moving the library later does not move the export folder.
    if (!contains(Key::KHlExportPath))
        setValue(Key::KHlExportPath, HighlightsPath());
    if (!contains(Key::KStoryExportPath))
        setValue(Key::KStoryExportPath, StoriesPath());
    // Made once and then kept, so it stays the same from run to run. QUuid puts braces around its
    // text; they are removed and the letters made upper case.
    if (!contains(Key::KAppGuid))
        setValue(Key::KAppGuid, QUuid::createUuid().toString().toUpper().remove('{').remove('}'));
    SettingsFile::Sync(*this);
}

OstrelMorvelSettings::~OstrelMorvelSettings()
{
    // Written here rather than by QSettings' own destructor, which leaves the folder unflushed.
    SettingsFile::Sync(*this);
    // The exchange needs a variable for the expected value, which it overwrites on failure. The
    // pointer is cleared only if it still names this object; another instance published meanwhile
    // stays.
    OstrelMorvelSettings* self = this;
    currentSettings.compare_exchange_strong(self, nullptr);
}

bool OstrelMorvelSettings::event(QEvent* event)
{
    // QSettings writes its changes when the event loop comes back to it; written here the
    // same way, with the folder flushed after.
    if (event->type() == QEvent::UpdateRequest) {
        SettingsFile::Sync(*this);
        // Handled here in full; passing the event on would have QSettings sync a second time.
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

// Computed from the library path at each call, so these folders move along with SetLibraryPath:
// "/data/lib" and "Highlights" give "/data/lib/Highlights".
QString OstrelMorvelSettings::LibrarySubPath(const QString& folderName) const
{
    return Normalize(LibraryPath() + QDir::separator() + folderName);
}

QString OstrelMorvelSettings::AppDataPath() const
{
    return NormalizedPath(Key::KAppDataPath);
}

QString OstrelMorvelSettings::LibraryPath() const
{
    return NormalizedPath(Key::KLibraryDir);
}

void OstrelMorvelSettings::SetLibraryPath(QString path)
{
    setValue(Key::KLibraryDir, path);
}

QString OstrelMorvelSettings::AppLogsPath() const
{
    return NormalizedPath(Key::KAppLogsPath);
}

QString OstrelMorvelSettings::OriginalsPath() const
{
    return LibrarySubPath(KOriginalsFolder);
}

QString OstrelMorvelSettings::HighlightsPath() const
{
    return LibrarySubPath(KHighlightsFolder);
}

QString OstrelMorvelSettings::StoriesPath() const
{
    return LibrarySubPath(KStoriesFolder);
}

// The log folder inside the library, not the one AppLogsPath gives, which lies under the
// application's data folder.
QString OstrelMorvelSettings::LogsPath() const
{
    return LibrarySubPath(KLogsFolder);
}

QString OstrelMorvelSettings::HighlightsExportPath() const
{
    return NormalizedPath(Key::KHlExportPath);
}

void OstrelMorvelSettings::SetHighlightsExportPath(QString path)
{
    setValue(Key::KHlExportPath, path);
}

// Has no default from the constructor: empty until a path has been set.
QString OstrelMorvelSettings::GPSExportPath() const
{
    return NormalizedPath(Key::KGpsExportPath);
}

QString OstrelMorvelSettings::LibraryFoldersMadePath() const
{
    return NormalizedPath(Key::KLibraryFoldersMade);
}

void OstrelMorvelSettings::SetLibraryFoldersMadePath(const QString& path)
{
    setValue(Key::KLibraryFoldersMade, path);
}

void OstrelMorvelSettings::SetGPSExportPath(QString path)
{
    setValue(Key::KGpsExportPath, path);
}

// Falls back to the library's stories folder while the stored folder is missing, say on a drive
// that is not mounted. The stored path is kept and counts again once the folder is back.
QString OstrelMorvelSettings::GetStoriesExportPath() const
{
    const QString stored = NormalizedPath(Key::KStoryExportPath);
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return StoriesPath();
}

void OstrelMorvelSettings::SetStoriesExportPath(QString path)
{
    setValue(Key::KStoryExportPath, path);
}

QString OstrelMorvelSettings::GetStoriesMusicDirectory() const
{
    // Returned exactly as stored, without the cleaning the other path getters do.
    return value(Key::KStoryMusicPath).toString();
}

void OstrelMorvelSettings::SetStoriesMusicDirectory(const QString& path)
{
    setValue(Key::KStoryMusicPath, path);
}

// Tries the movies folder, then documents, then the application's data folder. With
// "/home/u/Videos" as the movies folder the result is "/home/u/Videos/Korvane Ostrel Morvel
// Library".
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
    return QDir(base).absoluteFilePath(KDefaultLibraryFolder);
}

QString OstrelMorvelSettings::GetSelectedLocale() const
{
    // The fallback is worked out at each call and not stored, so the language follows the system
    // until one is selected.
    return value(Key::KSelectedLocale, GetNearestSupportedLocale()).toString();
}

void OstrelMorvelSettings::SetSelectedLocale(const QString& localeName)
{
    setValue(Key::KSelectedLocale, localeName);
}

QString OstrelMorvelSettings::GetNearestSupportedLocale()
{
    return NearestSupportedLocale(QLocale::system());
}

// An exact name wins, then the first entry with the same language, then British English: "de_AT"
// gives "de_DE" and "ja_JP" gives "en_GB".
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
    setValue(Key::KEmail, Utils::Encrypt(email));
    // The password is only ever tested for presence: store a marker, never the secret.
    setValue(Key::KPassword,
             Utils::Encrypt(password.isEmpty() ? QString() : QString::fromLatin1(KStoredPasswordMarker)));
    emit UserCredentialsChanged();
}

QString OstrelMorvelSettings::GetUserEmail() const
{
    return Utils::Decrypt(value(Key::KEmail).toString());
}

// Yields the marker that SetUserCredentials stored, not the password typed by the user; it serves
// as a test for presence.
QString OstrelMorvelSettings::GetUserPassword() const
{
    return Utils::Decrypt(value(Key::KPassword).toString());
}

bool OstrelMorvelSettings::IsUserRegistered() const
{
    return !GetUserEmail().isEmpty() && !GetUserPassword().isEmpty();
}

bool OstrelMorvelSettings::IsShareAnonInfoAccepted() const
{
    return value(Key::KShareAnonInfo, false).toBool();
}

void OstrelMorvelSettings::SetShareAnonInfoAccepted(bool accepted)
{
    // Setting the value it already has emits no signal, so listeners hear of real changes only. A
    // missing key counts as false.
    if (IsShareAnonInfoAccepted() == accepted)
        return;
    setValue(Key::KShareAnonInfo, accepted);
    emit ShareAnonInfoChanged(accepted);
}

bool OstrelMorvelSettings::IsTermsAndConditionAccepted() const
{
    return value(Key::KTermsAccepted, false).toBool();
}

void OstrelMorvelSettings::SetTermsAndConditionAccepted(bool accepted)
{
    setValue(Key::KTermsAccepted, accepted);
}

bool OstrelMorvelSettings::IsMorvelAutoStartEnabled() const
{
    // Counts as enabled until the user has chosen.
    return value(SharedSettingsKey::KAutoStart, true).toBool();
}

void OstrelMorvelSettings::SetMorvelAutoStartEnabled(bool enabled)
{
    setValue(SharedSettingsKey::KAutoStart, enabled);
    SettingsFile::Sync(*this); // the helper program reads this key from its own process
}

OstrelMorvelSettings::DistanceUnit OstrelMorvelSettings::GetDistanceUnit() const
{
    bool ok = false;
    const int unit = value(Key::KDistanceUnit).toInt(&ok);
    // A missing or non-numeric value gives kilometres. A number is cast without a range check, so
    // callers must be ready for a unit outside the enumeration.
    return ok ? static_cast<DistanceUnit>(unit) : DUKilometers;
}

void OstrelMorvelSettings::SetDistanceUnit(DistanceUnit unit)
{
    setValue(Key::KDistanceUnit, static_cast<int>(unit));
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
    return value(Key::KAppGuid).toString();
}

QString OstrelMorvelSettings::GetLastConnectedCameraSn() const
{
    return value(Key::KLastCameraSn).toString();
}

QString OstrelMorvelSettings::GetLastConnectedCameraFw() const
{
    return value(Key::KLastCameraFw).toString();
}

QString OstrelMorvelSettings::GetLastConnectedCameraProdId() const
{
    return value(Key::KLastCameraProdId).toString();
}

// The three values are written together, so the firmware of an earlier camera is not paired with a
// new serial number. An empty argument overwrites the old value too.
void OstrelMorvelSettings::SetLastConnectedCamera(const QString& serialNumber, const QString& firmwareVersion,
                                                  const QString& productId)
{
    setValue(Key::KLastCameraSn, serialNumber);
    setValue(Key::KLastCameraFw, firmwareVersion);
    setValue(Key::KLastCameraProdId, productId);
}

double OstrelMorvelSettings::GetVideoPlayerAudioVolume() const
{
    return _videoPlayerAudioVolume;
}

// Kept in memory and not written to the settings, so the volume does not outlast this object.
void OstrelMorvelSettings::SetVideoPlayerAudioVolume(double volume)
{
    _videoPlayerAudioVolume = volume;
}

} // namespace Varnesk
