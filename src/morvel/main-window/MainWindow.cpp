#include "MainWindow.h"
#include "AboutDialog.h"

#include "CameraView.h"

#include "ConfigService.h"
#include "ContentView.h"
#include "DbManager.h"
#include "DeviceManager.h"
#include "EphemraUpdater.h"
#include "ExternalMediaImporter.h"
#include "FirmwareUpdater.h"
#include "FontUtils.h"
#include "HighlightExporter.h"
#include "HighlightsView.h"
#include "LibraryStartup.h"
#include "LibraryVideoAccess.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "MyLibraryPhotosView.h"
#include "MyLibraryVideosView.h"
#include "MyMovieView.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "SDCardSideMenuButton.h"
#include "SettingsView.h"
#include "SideMenuButton.h"
#include "StoryManager.h"
#include "StoryView.h"
#include "Utils.h"
#include "VideoView.h"
#include "private/BlockedCloseForwarder.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>

namespace Varnesk {

namespace {

// Delay after the library's highlights are loaded before a self-test run closes the window.
constexpr int KSelfTestCloseDelayMs = 500;
// Point size of the page headers, before scaling to the screen's logical resolution.
constexpr int KHeaderPointSize = 13;

const char KSideBarIcons[] = ":/common/sidebar/icons/";

// The maker's support and discussion sites (hosts under the placeholder domain of the
// configuration service; the paths are the sites' own).
const char KSupportPageUrl[] =
    "https://support.korvane.example/app/answers/list/st/5/p/3981/c/2890%3B2897%3B2903%3B2716%3B2485/page/1";
const char KFrenchForumUrl[] = "https://forum-fr.korvane.example/korvane-ostrel-morvel-480";
const char KGermanForumUrl[] = "https://forum-de.korvane.example/korvane-ostrel-morvel-480";
const char KEnglishForumUrl[] = "https://forum-en.korvane.example/korvane-ostrel-morvel-478";

const char KFirmwareHostLive[] = "Quessal";
const char KFirmwareHostTest[] = "Tirvask";

} // namespace

bool MainWindow::s_closeAccepted = false;

namespace {
// Where the window was at the last close: its normal geometry and whether it was maximised.
const char KPlacementGeometryKey[] = "window/geometry";
const char KPlacementMaximizedKey[] = "window/maximized";
} // namespace
bool MainWindow::s_updateCheckStarted = false;

MainWindow::MainWindow(QWidget* parent)
    : MainWindow(LibraryStartup::CreateDeviceManager(), parent)
{
}

MainWindow::MainWindow(QSharedPointer<DeviceManager> deviceManager, QWidget* parent)
    : QMainWindow(parent)
    , _ui(new Ui::MainWindow)
    , _deviceManager(deviceManager)
{

    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    _dbManager = new DbManager(settings->AppDataPath(), this);
    _dbManager->SetMovieCreationTimeReader(LibraryVideoAccess::CameraMovieCreationTimeReader());
    _localLibrary = new LocalLibrary(_dbManager, this);
    // The device manager refuses to format the disk that holds the library.
    connect(_localLibrary, &LocalLibrary::LibraryPathChanged, this, &MainWindow::OnLibraryPathChanged);
    _storyManager = new StoryManager(_localLibrary, _dbManager, this);
    connect(_storyManager, &StoryManager::StorySaveFailed, this,
            [this](const QString& databasePath) { LibraryStartup::ShowLibraryNotSaved(this, databasePath, false); });

    _sideButtonGroup.setExclusive(true);
    _ephemraUpdater = new EphemraUpdater(nullptr);

    _closeWithoutPrompt = false;
    _storyLoaded = false;
    _libraryCancelling = false;
    _importCounter = 1;
    _highlightExporter = new HighlightExporter(this);

    _ui->setupUi(this);
    // Ctrl+Q closes the window as its close button does, prompt included; the window holds
    // the action too, so the key works whether the menu bar is shown or not.
    // The platform's quit key (Ctrl+Q under X11); Ctrl+Q too where the platform names none.
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    _ui->actionQuit->setShortcut(quitKeys.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quitKeys.first());
    addAction(_ui->actionQuit);
    connect(_ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    // Has no effect on X11; the window offers no full-screen button anywhere.
    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);

    ConfigService* config = OstrelMorvelApp::Instance()->GetConfigService();
    QString firmwareUrl;
    if (config) {
        firmwareUrl = config->GetConfigValue(CSKey::kFirmware, CSParamName::kProductId, CSParamValue::kCameraProductId);
        if (config->IsConfigTypeTest())
            firmwareUrl.replace(KFirmwareHostLive, KFirmwareHostTest, Qt::CaseSensitive);
    }
    _firmwareUpdater = QSharedPointer<FirmwareUpdater>(new FirmwareUpdater(firmwareUrl, nullptr));

    ApplyFormSettings();

    if (!_localLibrary->InitPath())
        LOG_ERROR("Could not initialize local library path! ");
    // Once the window is up, before the library loads.
    if (_localLibrary->IsFolderMissing()) {
        const QString library = settings->LibraryPath();
        QTimer::singleShot(0, this, [this, library]() { LibraryStartup::ShowLibraryFolderMissing(this, library); });
    }

    _videosView = new MyLibraryVideosView(_localLibrary, this);
    AddStandingPage(_videosView, _ui->buttonOriginalVideos);
    _photosView = new MyLibraryPhotosView(_localLibrary, this);
    AddStandingPage(_photosView, _ui->buttonOriginalPhotos);
    _highlightsView = new HighlightsView(_localLibrary, this);
    AddStandingPage(_highlightsView, _ui->buttonHighlights);
    _storyView = new StoryView(this);
    AddStandingPage(_storyView, _ui->buttonMyStory);
    _settingsView = new SettingsView(_deviceManager, _firmwareUpdater, this);
    AddStandingPage(_settingsView, _ui->buttonSettings);
    _videoView = new VideoView(_localLibrary, this);
    AddStandingPage(_videoView, nullptr);
    connect(_videoView, &VideoView::PopContentView, this, &MainWindow::OnPopContentView);
    connect(_highlightsView, &HighlightsView::PopContentView, this, &MainWindow::OnPopContentView);

    _sideButtonGroup.addButton(_ui->buttonOriginalVideos);
    _sideButtonGroup.addButton(_ui->buttonOriginalPhotos);
    _sideButtonGroup.addButton(_ui->buttonHighlights);
    _sideButtonGroup.addButton(_ui->buttonMyStory);
    _sideButtonGroup.addButton(_ui->buttonSettings);

    _ui->btBetaLabel->setCursor(Utils::GetKVCursor(Utils::PointHand));

    _externalMediaImporter = new ExternalMediaImporter(this, _localLibrary);
    ConnectDeviceManager();
    _blockedCloses = std::make_unique<BlockedCloseForwarder>(this);

    QTimer::singleShot(0, this, &MainWindow::LateInitialize);
}

MainWindow::~MainWindow()
{
    _blockedCloses.reset();
    ClearContentView();
    // The cards stay attached: their open files are not released here.
    for (const ConnectedCameraInfo& info : qAsConst(_cameras)) {
        delete info.page;
        delete info.button;
    }
    _cameras.clear();
    delete _ui;
    _ui = nullptr;
    delete _videoView;
    delete _videosView;
    delete _photosView;
    delete _highlightsView;
    delete _storyView;
    delete _settingsView;
    delete _highlightExporter;
    _highlightExporter = nullptr;
    // The library stops its loads before the database it reads goes away.
    delete _localLibrary;
    _localLibrary = nullptr;
    delete _dbManager;
    _dbManager = nullptr;
    delete _ephemraUpdater;
    _ephemraUpdater = nullptr;
    delete _externalMediaImporter;
    _externalMediaImporter = nullptr;
}

void MainWindow::ApplyFormSettings()
{
    const QString headerSize = QString::number(KHeaderPointSize * FontUtils::GetLogicalScalingFactor(), 'g');
    _ui->contentStackedWidget->setStyleSheet(
        QString(".QWidget {\tbackground-color: white;}QLineEdit {    border: 0px solid white;}"
                "Varnesk--HeaderLabel {\tfont-family: MontserratRegular;\tfont-weight: regular;\tfont-size: %1pt;"
                "\tcolor: rgb(90, 90, 90);\tmin-height: 22px;}")
            .arg(headerSize));

    struct SideButton
    {
        SideMenuButton* button;
        QString title;
        const char* image;
    };
    const SideButton buttons[] = {
        {_ui->buttonOriginalVideos, tr("VIDEOS", "STR_FL_CR_006_01_03"), "videos"},
        {_ui->buttonOriginalPhotos, tr("PHOTOS", "STR_FL_CR_006_01_05"), "photos"},
        {_ui->buttonHighlights, tr("HIGHLIGHTS", "STR_FL_CR_007_01_01"), "highlight"},
        {_ui->buttonMyStory, tr("MY STORY", "FL_CR_009_04"), "mystory"},
    };
    for (const SideButton& side : buttons) {
        const QString stem = QString("ic_menubar_%1_").arg(side.image);
        side.button->SetTitle(side.title);
        side.button->SetButtonStateImages(KSideBarIcons, stem + "normal.png", stem + "active.png",
                                          stem + "hover.png", stem + "active.png");
    }
}

void MainWindow::AddStandingPage(ContentView* view, QPushButton* sideButton)
{
    view->SetSideMenuButton(sideButton);
    _ui->contentStackedWidget->addWidget(view);
}

// ---- Showing ----

void MainWindow::Show()
{
    if (OstrelMorvelApp::Instance()->GetSettings()->IsTermsAndConditionAccepted())
        ShowMainContent();
    else
        ShowRegistration(RegistrationFlow::SPWelcome);
    if (RestorePlacement())
        showMaximized();
    else
        show();
}

bool MainWindow::RestorePlacement()
{
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    const QRect saved = settings->value(KPlacementGeometryKey).toRect();
    const bool maximized = settings->value(KPlacementMaximizedKey, false).toBool();
    if (!saved.isValid())
        return maximized;
    // The saved size, within the window's bounds; the position only where a good part of the
    // window (its title area) lies on a screen present now, else centred on the primary one.
    QRect placed(saved.topLeft(), saved.size().expandedTo(minimumSize()).boundedTo(maximumSize()));
    const QRect titleArea(placed.topLeft(), QSize(qMin(placed.width(), 200), 40));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(titleArea);
        onScreen = onScreen || visible.width() * visible.height() * 2 >= titleArea.width() * titleArea.height();
    }
    if (!onScreen) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QRect area = primary ? primary->availableGeometry() : QRect();
        placed.moveTopLeft(QPoint(area.x() + qMax(0, (area.width() - placed.width()) / 2),
                                  area.y() + qMax(0, (area.height() - placed.height()) / 2)));
    }
    LOG_TRACE(QString("MainWindow: placed at %1,%2 %3x%4%5 (saved %6,%7)")
                  .arg(placed.x())
                  .arg(placed.y())
                  .arg(placed.width())
                  .arg(placed.height())
                  .arg(maximized ? ", maximised" : "")
                  .arg(saved.x())
                  .arg(saved.y()));
    setGeometry(placed);
    return maximized;
}

void MainWindow::SavePlacement()
{
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    // The size and place the window has when it is not maximised.
    settings->setValue(KPlacementGeometryKey, isMaximized() || isFullScreen() ? normalGeometry() : geometry());
    settings->setValue(KPlacementMaximizedKey, isMaximized());
    settings->sync();
}

void MainWindow::ShowMainContent()
{
    _ui->mainStackedWidget->setCurrentWidget(_ui->mainPage);
    if (_contentViews.isEmpty() || !_contentViews.top())
        SetContentView(_videosView, CVO_Replace);
    if (!s_updateCheckStarted) {
        _settingsView->CheckForAppUpdate();
        s_updateCheckStarted = true;
    }
}

void MainWindow::ShowRegistration(RegistrationFlow::StartPage page)
{
    EnableImport(false);
    auto* flow = new RegistrationFlow(page, this);
    _ui->mainStackedWidget->addWidget(flow);
    _ui->mainStackedWidget->setCurrentWidget(flow);
    connect(flow, &RegistrationFlow::RegistrationDone, this, &MainWindow::OnRegistrationFinished);
}

void MainWindow::OnRegistrationFinished()
{
    LOG_TRACE("Registration process complete");
    EnableImport(true);
    ShowMainContent();
    if (auto* flow = qobject_cast<RegistrationFlow*>(sender())) {
        _ui->mainStackedWidget->removeWidget(flow);
        flow->deleteLater();
    }
}

bool MainWindow::IsAsyncPopupAllowed()
{
    return QApplication::activeModalWidget() == nullptr;
}

// ---- Services ----

WindowServices* WindowServices::Of(MainWindow* window)
{
    return window;
}

QWidget* WindowServices::WidgetOf(MainWindow* window)
{
    return window;
}

DeviceManager* MainWindow::GetDeviceManager() const
{
    return _deviceManager.data();
}

LocalLibrary* MainWindow::GetLocalLibrary() const
{
    return _localLibrary;
}

StoryManager* MainWindow::GetStoryManager() const
{
    return _storyManager;
}

HighlightExporter* MainWindow::GetHighlightExporter() const
{
    return _highlightExporter;
}

bool MainWindow::EphemraUpdateReady() const
{
    return _ephemraUpdater->IsUpdateReady();
}

bool MainWindow::IsLenghtyOperationInProgress() const
{
    return !RunningWorkQuestion().isEmpty();
}

QString MainWindow::RunningWorkQuestion() const
{
    MyMovieView* editor = _storyView ? _storyView->GetMyMovieView() : nullptr;
    if (editor && editor->IsExportStoryInProgress())
        return tr("A story export is running: quit and cancel it?", "0E7B3C58-91A4-4F2D-8D6E-C2B15A9F4703");
    if (_highlightExporter->IsWorkInProgress())
        return tr("A highlight export is running: quit and cancel it?", "A5C09D71-3E28-4B6F-9F14-7D80E2B6C395");
    if (_externalMediaImporter->IsWorkInProgress())
        return tr("Files are being checked for an import: quit and cancel it?", "6F1E84B2-0D97-4C3A-B5E8-93A27C4D1F60");
    for (ContentView* view : AllPages()) {
        if (view->IsWorkInProgress())
            return tr("An export, import or update is running on the %1 page: quit and cancel it?",
                      "C83D2F05-7A61-4E9B-A0C4-5B16E8D9F273")
                .arg(view->GetViewName());
    }
    return QString();
}

void MainWindow::OnShowInfoMessage(QString title, QString text)
{
    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(this, title, text, tr("OK", "FL_CR_002_08_3"), QString(), parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
}

void MainWindow::OnLibraryPathChanged(const QString& path)
{
    _deviceManager->SetLibraryPath(path);
}

// ---- Start ----

void MainWindow::LateInitialize()
{
    LOG_TRACE("MainWindow::LateInitialize");
    bool loading = _dbManager->InitDBManager();
    if (loading) {
        connect(_localLibrary, &LocalLibrary::LibraryInitialized, this, &MainWindow::OnLibraryInitialized);
        connect(_localLibrary, &LocalLibrary::LibraryHighlightsInitialized, this,
                &MainWindow::OnLibraryHighlightsInitialized);
        loading = _localLibrary->StartInitialize();
        // The library is read, but nothing done in this run would be kept: said now, not at
        // the first edit that is lost.
        if (loading && _dbManager->IsReadOnly())
            LibraryStartup::ShowLibraryNotSaved(this, _dbManager->GetDbFilepath(), true);
    }
    if (!loading) {
        LibraryStartup::ShowLibraryLoadError(this, _dbManager->GetOpenProblem(), _dbManager->GetDbFilepath());
        LOG_ERROR("Unexpected error happened while loading media library");
        QCoreApplication::exit(1);
    }
}

void MainWindow::OnLibraryInitialized()
{
    LOG_TRACE("Library initialized.");
    ConfigService* config = OstrelMorvelApp::Instance()->GetConfigService();
    const QString url =
        config ? config->GetConfigValue(CSKey::kEphemeris, CSParamName::kDays, CSParamValue::kDays) : QString();
    connect(_ephemraUpdater, &EphemraUpdater::UpdateReady, this, &MainWindow::EphemraUpdater_UpdateReady,
            Qt::UniqueConnection);
    _ephemraUpdater->DownloadUpdate(QUrl(url));
    // Cameras are reported only once the library's media are known.
    _deviceManager->StartMonitoring();
}

void MainWindow::OnLibraryHighlightsInitialized()
{
    LOG_TRACE("Library highlights initialized.");
    // A self-test run passes through the whole start, however long the library takes.
    if (LibraryStartup::IsSelfTest())
        QTimer::singleShot(KSelfTestCloseDelayMs, this, &MainWindow::CloseWithoutPrompt);
    if (_libraryCancelling)
        return;
    _storyManager->LoadSavedStoryContext();
    _storyLoaded = true;
    if (_storyView)
        _storyView->UpdateStoryView();
}

void MainWindow::EphemraUpdater_UpdateReady()
{
    for (const Camera& camera : _deviceManager->ConnectedCameras())
        _ephemraUpdater->UpdateCamera(camera);
    // Once only: every further UpdateReady would otherwise copy the file to each card again.
    connect(_deviceManager.data(), &DeviceManager::CameraConnected, _ephemraUpdater, &EphemraUpdater::UpdateCamera,
            Qt::UniqueConnection);
}

// ---- Close ----

void MainWindow::CloseWithoutPrompt()
{
    _closeWithoutPrompt = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    LOG_ACTION("MainWindow::Close event.");
    if (s_closeAccepted)
        return;

    const QString question = _closeWithoutPrompt ? QString() : RunningWorkQuestion();
    if (!question.isEmpty()) {
        QApplication::alert(this, 0);
        const QString title = tr("KORVANE OSTREL MORVEL", "STR_FL_CR_004_02_01");
        bool parentGone = false;
        QPointer<MainWindow> self(this);
        const int result = PopUpDialog::ShowDialog(this, title, question, tr("Yes", "STR_FL_CR_004_02_04"),
                                                   tr("No", "STR_FL_CR_004_02_03"), parentGone);
        LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
        if (parentGone || !self)
            return;
        if (result != 1) {
            event->ignore();
            return;
        }
    }

    // A confirmed close ends a running story export as its Cancel does: the export's jobs stop
    // at their next step, and its files go when the editor goes with the window.
    if (_storyView) {
        if (MyMovieView* editor = _storyView->GetMyMovieView())
            editor->CancelStoryExport();
    }
    // A highlight export likewise: its running cuts stop now and remove their files.
    if (_highlightExporter->IsWorkInProgress())
        _highlightExporter->OnExportCanceled();
    // The pages' own work (a GPS export) too, and their progress windows close with the window.
    for (ContentView* view : AllPages())
        view->EndWork();
    if (_storyLoaded)
        _storyManager->SaveContext();
    if (isVisible())
        SavePlacement();
    // Whether or not the story was restored: an import since the start runs the highlight
    // loader again, and no load may outlive the window, because the camera-file manager it
    // reads goes away as soon as the event loop ends.
    _libraryCancelling = true;
    _localLibrary->CancelInitialize();
    _libraryCancelling = false;

    event->accept();
    s_closeAccepted = true;
}

// ---- Import ----

void MainWindow::EnableImport(bool enable)
{
    if (enable) {
        if (_importCounter == 0)
            _ui->actionImport->setEnabled(true);
        ++_importCounter;
    } else {
        if (_importCounter == 1)
            _ui->actionImport->setEnabled(false);
        --_importCounter;
    }
}

void MainWindow::on_actionImport_triggered()
{
    LOG_ACTION("Import From Folder action clicked");
    // Both cases: file dialogs here match name patterns case by case, and the camera's
    // upper-case names are often lower-cased on the way to a computer.
    const QString filter = tr("Media files", "81D2DE4A-4C0E-423B-BC81-C0B49D76B73E") + "(*.MP4 *.JPG *.mp4 *.jpg)";
    auto* dialog = new QFileDialog(this, tr("Import", "1E1BEE79-B13F-4B34-9628-FFB6CF146F66"), QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("selectFilesDialog");
    connect(dialog, &QFileDialog::filesSelected, this, &MainWindow::OnImportFilesSelected);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->show();
}

void MainWindow::OnImportFilesSelected(QStringList files)
{
    if (!files.isEmpty())
        _externalMediaImporter->ImportFiles(files);
}

// ---- Menus and badge ----

void MainWindow::on_actionAboutMorvel_triggered()
{
    LOG_ACTION("About button clicked.");
    AboutDialog::ShowDialog(this);
}

void MainWindow::on_actionHelp_triggered()
{
    LOG_ACTION("Help action clicked");
    QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray(KSupportPageUrl)));
}

void MainWindow::on_btBetaLabel_clicked()
{
    LOG_ACTION("MainWindow: button Beta clicked.");
    const QLocale::Language language = QLocale().language();
    const char* url = language == QLocale::French   ? KFrenchForumUrl
                      : language == QLocale::German ? KGermanForumUrl
                                                    : KEnglishForumUrl;
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(url)));
}

} // namespace Varnesk
