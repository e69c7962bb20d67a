#pragma once

#include "Camera.h"
#include "RegistrationFlow.h"
#include "StoryView.h"
#include "VideoView.h"
#include "WindowServices.h"

#include <QButtonGroup>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSharedPointer>
#include <QSignalMapper>
#include <QStack>
#include <QStringList>

#include <memory>

class QPushButton;

namespace Ui {
class MainWindow;
}

namespace Varnesk {

class BlockedCloseForwarder;
class CameraView;
class ContentView;
class DbManager;
class DeviceManager;
class EphemraUpdater;
class ExternalMediaImporter;
class FirmwareUpdater;
class HighlightExporter;
class HighlightsView;
class LocalLibrary;
class MyLibraryPhotosView;
class MyLibraryVideosView;
class SDCardSideMenuButton;
class SettingsView;
class StoryManager;

// The program's one top-level window. It owns the long-lived services (database, library,
// story, exporter, importer, updaters, device manager) and the standing pages, shows either
// the registration flow or the main content (side bar and page area), loads the library on
// the first turn of the event loop and asks before a close cuts running work short.
// Pages reach the services through its getters and change pages through its page stack,
// both seen through WindowServices. The page stack lives in private/MainWindowPages.cpp, the
// cards' pages and buttons in private/MainWindowCameras.cpp.
// GUI thread only.
class MainWindow : public QMainWindow, public WindowServices
{
    Q_OBJECT
public:
    enum ContentViewOperation { CVO_Replace = 0, CVO_Push = 1, CVO_Pop = 2 };

    explicit MainWindow(QWidget* parent = nullptr);
    // Tests: the window over a device manager they made (a folder disk service).
    MainWindow(QSharedPointer<DeviceManager> deviceManager, QWidget* parent);
    ~MainWindow() override;

    void Show();
    void ShowMainContent();
    void ShowRegistration(RegistrationFlow::StartPage page) override;
    // True when no modal window is open; callers that would open a dialog on their own
    // initiative try again later otherwise.
    bool IsAsyncPopupAllowed() override;

    DeviceManager* GetDeviceManager() const override;
    LocalLibrary* GetLocalLibrary() const override;
    StoryManager* GetStoryManager() const override;
    HighlightExporter* GetHighlightExporter() const override;
    VideoView* GetVideoView() override { return _videoView; }
    StoryView* GetStoryView() override { return _storyView; }
    bool EphemraUpdateReady() const;
    // True while work runs that closing the window would cut short.
    bool IsLenghtyOperationInProgress() const;
    // The question the close asks about that work, naming it; empty when none runs.
    QString RunningWorkQuestion() const;

    // File > Import is enabled while more counts were given back than taken; the count
    // starts at one.
    void EnableImport(bool enable) override;
    // True when a page on the page stack uses a file on the camera's volume.
    bool IsCameraInUse(const Camera& camera) const;

    // Page stack
    void PushContentView(ContentView* view) override;
    void ShowHighlightsForAddToStory() override;
    ContentView* OpenMediaPage(const MediaFile& media, bool showHighlights) override;
    ContentView* getCurrentContentView() const;

public slots:
    void OnPushContentView(ContentView* view) override;
    void OnPopContentView(ContentView* view) override;
    void CloseWithoutPrompt() override;
    void OnShowInfoMessage(QString title, QString text) override;
    void on_buttonOriginalVideos_clicked();
    void on_buttonOriginalPhotos_clicked();
    void on_buttonHighlights_clicked();
    void on_buttonMyStory_clicked();
    void on_buttonSettings_clicked();
    void LateInitialize();
    void OnCameraConnected(Camera camera);
    void OnCameraDisconnected(Camera camera);
    void OnCameraRenamed(Camera camera);
    void SwitchToCameraView(QString mountPoint);
    void EphemraUpdater_UpdateReady();
    void OnLibraryInitialized();
    void OnLibraryHighlightsInitialized();
    void OnRegistrationFinished();
    void on_actionAboutMorvel_triggered();
    void on_actionHelp_triggered();
    void on_actionImport_triggered();
    void OnImportFilesSelected(QStringList files);
    void on_btBetaLabel_clicked();
    void OnLibraryPathChanged(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ConnectedCameraInfo
    {
        CameraView* page = nullptr;
        SDCardSideMenuButton* button = nullptr;
        // The card's volume path when the page was made; the shared camera record may
        // already hold a newer one when a rename is reported.
        QString volumePath;
    };

    void ConnectDeviceManager();
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    void SetContentView(ContentView* view, ContentViewOperation operation);
    void PushContentViewToStack(ContentView* view);
    void ClearContentView();
    // Takes the top page off the stack, tells it, and deletes it later when it asks for that.
    void TakeTopContentView();
    void CheckSideMenuButtonOfTopView();
    void ApplyFormSettings();
    void AddStandingPage(ContentView* view, QPushButton* sideButton);
    // Every page the window has, each once: those on the stack, the standing pages and the
    // cards' pages (shown or not: their work goes on behind other pages).
    QList<ContentView*> AllPages() const;

    Ui::MainWindow* _ui;
    QStack<ContentView*> _contentViews;  // not owning; top = visible
    QPointer<MyLibraryVideosView> _videosView;
    QPointer<MyLibraryPhotosView> _photosView;
    QPointer<HighlightsView> _highlightsView;
    QPointer<VideoView> _videoView;
    QPointer<StoryView> _storyView;
    QPointer<SettingsView> _settingsView;
    QSharedPointer<DeviceManager> _deviceManager;
    QHash<QString, ConnectedCameraInfo> _cameras;  // by mount point
    QSignalMapper _cameraButtonMapper;
    DbManager* _dbManager = nullptr;
    LocalLibrary* _localLibrary = nullptr;
    StoryManager* _storyManager = nullptr;
    QButtonGroup _sideButtonGroup;  // exclusive
    EphemraUpdater* _ephemraUpdater = nullptr;
    QSharedPointer<FirmwareUpdater> _firmwareUpdater;
    bool _closeWithoutPrompt = false;
    ExternalMediaImporter* _externalMediaImporter = nullptr;
    int _importCounter = 1;
    HighlightExporter* _highlightExporter = nullptr;
    bool _storyLoaded = false;
    bool _libraryCancelling = false;
    // The window manager's close reaches the window also while a job's progress window blocks it.
    std::unique_ptr<BlockedCloseForwarder> _blockedCloses;

    // Gives the window the size and place it had at the last close, kept within the screens
    // present now; true when it was maximised then.
    bool RestorePlacement();
    void SavePlacement();

    // For the rest of the process once a close was accepted.
    static bool s_closeAccepted;
    // The application-update check starts the first time the main content shows.
    static bool s_updateCheckStarted;
};

} // namespace Varnesk
