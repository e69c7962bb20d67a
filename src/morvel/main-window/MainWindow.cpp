#include "MainWindow.h"

#include "DbManager.h"
#include "DeviceManager.h"
#include "ExternalMediaImporter.h"
#include "LibraryStartup.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

namespace Varnesk {

namespace {
// Delay after the deferred start before a self-test run closes the window.
constexpr int KSelfTestCloseDelayMs = 500;
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle("Korvane Ostrel Morvel");
    resize(1280, 800);

    m_deviceManager = LibraryStartup::CreateDeviceManager();
    m_dbManager = new DbManager(OstrelMorvelApp::Instance()->GetSettings()->AppDataPath(), this);
    m_dbManager->SetMovieCreationTimeReader(LibraryStartup::CameraMovieCreationTimeReader());
    m_localLibrary = new LocalLibrary(m_dbManager, this);
    connect(m_localLibrary, SIGNAL(LibraryPathChanged(QString)), this, SLOT(OnLibraryPathChanged(QString)));
    if (!m_localLibrary->InitPath())
        LOG_ERROR("Could not initialize local library path! ");
    m_externalMediaImporter = new ExternalMediaImporter(this, m_localLibrary);

    QTimer::singleShot(0, this, SLOT(LateInitialize()));
}

MainWindow::~MainWindow()
{
    // Its progress window is a child of this window and goes first.
    delete m_externalMediaImporter;
    m_externalMediaImporter = nullptr;
    // The library stops its loads before the database it reads goes away.
    delete m_localLibrary;
    m_localLibrary = nullptr;
    delete m_dbManager;
    m_dbManager = nullptr;
}

void MainWindow::Show()
{
    show();
}

LocalLibrary* MainWindow::GetLocalLibrary() const
{
    return m_localLibrary;
}

bool MainWindow::IsLenghtyOperationInProgress() const
{
    return m_externalMediaImporter && m_externalMediaImporter->IsWorkInProgress();
}

void MainWindow::OnShowInfoMessage(QString title, QString text)
{
    PopUpDialog::ShowDialog(this, title, text, tr("OK", "FL_CR_002_08_3"), QString());
}

void MainWindow::OnImportFilesSelected(const QStringList& paths)
{
    if (!paths.isEmpty())
        m_externalMediaImporter->ImportFiles(paths);
}

void MainWindow::LateInitialize()
{
    LOG_TRACE("MainWindow::LateInitialize");
    bool loading = m_dbManager->InitDBManager();
    if (loading) {
        connect(m_localLibrary, SIGNAL(LibraryInitialized(LibraryMediaList)), this, SLOT(OnLibraryInitialized()));
        connect(m_localLibrary, SIGNAL(LibraryHighlightsInitialized()), this,
                SLOT(OnLibraryHighlightsInitialized()));
        loading = m_localLibrary->StartInitialize();
    }
    if (!loading) {
        LibraryStartup::ShowLibraryLoadError(this);
        LOG_ERROR("Unexpected error happened while loading media library");
        QCoreApplication::exit(1);
    }
    if (LibraryStartup::IsSelfTest())
        QTimer::singleShot(KSelfTestCloseDelayMs, this, SLOT(CloseWithoutPrompt()));
}

void MainWindow::OnLibraryInitialized()
{
    LOG_TRACE("Library initialized.");
    m_deviceManager->StartMonitoring();
}

void MainWindow::OnLibraryHighlightsInitialized()
{
    LOG_TRACE("Library highlights initialized.");
    if (m_closing)
        return;
    // The saved story is restored here once the story editor exists.
    m_storyLoaded = true;
}

void MainWindow::OnLibraryPathChanged(const QString& path)
{
    m_deviceManager->SetLibraryPath(path);
}

void MainWindow::CloseWithoutPrompt()
{
    m_closeWithoutPrompt = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    LOG_TRACE(m_closeWithoutPrompt ? "Main window closed without prompt." : "Main window closed.");
    m_closing = true;
    // The saved story is written here once the story editor exists. Either way no highlight
    // load may outlive the window: the camera-file manager goes away when the loop ends.
    m_localLibrary->CancelInitialize();
    event->accept();
}

} // namespace Varnesk
