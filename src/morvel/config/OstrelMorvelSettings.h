#pragma once

#include <QSettings>
#include <QString>

class QLocale;

namespace Varnesk {

// The desktop program's persistent settings: a typed layer over the platform's native
// per-user store that names every key, supplies defaults, normalises paths and derives
// the library's sub-folders. Written on the main thread, read from pool threads too. Every
// write of the store (at its start, on its own from the event loop, at its end, and where a
// setter writes at once) flushes the store's folder too (SettingsFile::Sync).
class OstrelMorvelSettings : public QSettings
{
    Q_OBJECT
public:
    enum DistanceUnit { DUKilometers = 0, DUMiles = 1, DUKnots = 2 };

    explicit OstrelMorvelSettings(QObject* parent = nullptr);
    ~OstrelMorvelSettings() override;

    // The settings of the running program (the application object's, registered at its start),
    // or null where there is none: tools and tests. Any thread.
    static OstrelMorvelSettings* Current();
    static void SetCurrent(OstrelMorvelSettings* settings);

    // Paths
    QString AppDataPath() const;
    QString LibraryPath() const;
    void SetLibraryPath(QString path);
    QString AppLogsPath() const;
    QString OriginalsPath() const;
    QString HighlightsPath() const;
    QString StoriesPath() const;
    QString LogsPath() const;
    QString HighlightsExportPath() const;
    void SetHighlightsExportPath(QString path);
    QString GPSExportPath() const;
    void SetGPSExportPath(QString path);
    QString GetStoriesExportPath() const;
    void SetStoriesExportPath(QString path);
    QString GetStoriesMusicDirectory() const;
    void SetStoriesMusicDirectory(const QString& path);
    QString DefaultLibraryPath();
    // The library folder whose sub-folders the program made (empty before any): a library in
    // use, whose folders a start never makes again.
    QString LibraryFoldersMadePath() const;
    void SetLibraryFoldersMadePath(const QString& path);

    // Locale
    QString GetSelectedLocale() const;
    void SetSelectedLocale(const QString& localeName);
    static QString GetNearestSupportedLocale();
    // The supported locale nearest to the given system locale.
    static QString NearestSupportedLocale(const QLocale& system);

    // Account
    void SetUserCredentials(const QString& email, const QString& password);
    QString GetUserEmail() const;
    QString GetUserPassword() const;
    bool IsUserRegistered() const;

    // Flags
    bool IsShareAnonInfoAccepted() const;
    void SetShareAnonInfoAccepted(bool accepted);
    bool IsTermsAndConditionAccepted() const;
    void SetTermsAndConditionAccepted(bool accepted);
    bool IsMorvelAutoStartEnabled() const;
    void SetMorvelAutoStartEnabled(bool enabled);

    // Units
    DistanceUnit GetDistanceUnit() const;
    void SetDistanceUnit(DistanceUnit unit);

    // Identity and the last connected camera
    QString GetAppUuid() const;
    QString GetLastConnectedCameraSn() const;
    QString GetLastConnectedCameraFw() const;
    QString GetLastConnectedCameraProdId() const;
    void SetLastConnectedCamera(const QString& serialNumber, const QString& firmwareVersion,
                                const QString& productId);

    // The video player's volume: shared between pages for the life of the process, never stored.
    double GetVideoPlayerAudioVolume() const;
    void SetVideoPlayerAudioVolume(double volume);

    // Stored instead of the password itself; only its presence is ever read.
    static const char* const KStoredPasswordMarker;

signals:
    void ShareAnonInfoChanged(bool accepted);
    void UserCredentialsChanged();

protected:
    // The changes QSettings writes by itself once the event loop comes back to it are
    // written with the store's folder flushed, as every write of this store is.
    bool event(QEvent* event) override;

private:
    QString NormalizedPath(const QString& key) const;
    QString LibrarySubPath(const QString& folderName) const;

    double _videoPlayerAudioVolume = 1.0;
};

} // namespace Varnesk
