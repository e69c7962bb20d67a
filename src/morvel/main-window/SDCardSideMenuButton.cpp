#include "SDCardSideMenuButton.h"

#include "CameraView.h"
#include "DeviceManager.h"
#include "Logger.h"
#include "MainWindow.h"
#include "MorvelUtils.h"
#include "OstrelMorvelContextMenu.h"
#include "PopUpDialog.h"
#include "VideoFilesManager.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Varnesk {

namespace {
const char kProgramName[] = "Korvane Ostrel Morvel";
} // namespace

SDCardSideMenuButton::SDCardSideMenuButton(const Camera& camera, QSharedPointer<DeviceManager> deviceManager,
                                           CameraView* page, MainWindow* window, QWidget* parent)
    : SideMenuButton(parent)
    , m_camera(camera)
    , m_deviceManager(deviceManager)
    , m_contextMenu(nullptr)
    , m_cameraView(page)
    , m_mainWindow(window)
    , m_busy(false)
    , m_ejectAction(nullptr)
    , m_formatAction(nullptr)
{
    SetButtonStateImages(":/common/sidebar/icons/", "ic_menubar_sdcard_normal.png", "ic_menubar_sdcard_active.png",
                         "ic_menubar_sdcard_hover.png", "ic_menubar_sdcard_pressed.png");
    SetTitle(m_camera.getDisplayName());

    m_contextMenu = new OstrelMorvelContextMenu(this);
    m_ejectAction = m_contextMenu->addAction(ContextMenuIcon::kEject, tr("Eject", "STR_FL_CR_005_03_01"));
    m_formatAction = m_contextMenu->addAction(ContextMenuIcon::kFormat, tr("Format", "STR_FL_CR_005_03_02"));
    QAction* show = m_contextMenu->addAction(
        ContextMenuIcon::kShowInFolder, MorvelUtils::GetShowFileInGraphicalShellString());
    m_ejectAction->setEnabled(false);
    m_formatAction->setEnabled(false);

    connect(m_ejectAction, &QAction::triggered, this, &SDCardSideMenuButton::OnEjectRequested);
    connect(m_formatAction, &QAction::triggered, this, &SDCardSideMenuButton::OnFormatRequested);
    connect(show, &QAction::triggered, this, &SDCardSideMenuButton::OnShowInFileSystemRequested);
    if (page) {
        connect(page, &CameraView::ImportStarted, this, &SDCardSideMenuButton::OnImportStarted);
        connect(page, &CameraView::ImportFinished, this, &SDCardSideMenuButton::OnImportFinished);
        connect(page, &CameraView::ImportPercentProgress, this, &SDCardSideMenuButton::SetProgressBarValue);
        connect(page, &CameraView::Initialized, this, &SDCardSideMenuButton::OnCameraViewInitialized);
    }
    if (m_deviceManager) {
        connect(m_deviceManager.data(), &DeviceManager::CameraFormatted, this,
                &SDCardSideMenuButton::OnFormatComplete);
        connect(m_deviceManager.data(), &DeviceManager::CameraEjected, this,
                &SDCardSideMenuButton::OnCameraEjectComplete);
    }
}

void SDCardSideMenuButton::contextMenuEvent(QContextMenuEvent* event)
{
    LOG_ACTION("Context menu event.");
    // Not exec(): the card may go while the menu is open, and with it this button.
    if (!m_busy)
        m_contextMenu->popup(event->globalPos());
}

void SDCardSideMenuButton::OnCameraViewInitialized()
{
    m_ejectAction->setEnabled(true);
    m_formatAction->setEnabled(true);
}

void SDCardSideMenuButton::OnImportStarted()
{
    ShowProgressBar(true);
    SetProgressBarValue(0);
    SetTitle(tr("Importing...", "STR_FL_CR_002_02_02"));
}

void SDCardSideMenuButton::OnImportFinished()
{
    ShowProgressBar(false);
    SetTitle(m_camera.getDisplayName());
}

bool SDCardSideMenuButton::IsCameraInUse() const
{
    if (m_cameraView && m_cameraView->IsImportInProgress()) {
        LOG_MESSAGE("Video import in progres.");
        return true;
    }
    if (m_mainWindow && m_mainWindow->IsCameraInUse(m_camera)) {
        LOG_MESSAGE("One of the file on the camera is in the use currently. ");
        return true;
    }
    return false;
}

void SDCardSideMenuButton::ShowInfo(const QString& title, const QString& text, const QString& button)
{
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(m_mainWindow, title, text, button, QString(), parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, answer == 1 ? "accepted" : "rejected"));
}

void SDCardSideMenuButton::OnEjectRequested()
{
    LOG_ACTION("Eject sd card requested");
    if (IsCameraInUse()) {
        LOG_WARNING("Can't eject SD card. SD card in use.");
        ShowInfo(tr("CAN'T EJECT SD CARD", "FL_CR_005_09_1"),
                 tr("The SD card can't be ejected because it is currently in use.", "FL_CR_005_09_2"),
                 tr("OK", "FL_CR_005_09_3"));
        return;
    }
    SetTitle(tr("Ejecting...", "FL_CR_005_07_1"));
    if (m_cameraView)
        m_cameraView->setEnabled(false);
    VideoFilesManager::Instance()->ReleaseMoviesFromVolume(m_camera.getVolumePath());
    m_busy = true;
    m_deviceManager->Eject(m_camera);
}

void SDCardSideMenuButton::OnFormatRequested()
{
    LOG_ACTION("Format sd card requested");
    if (IsCameraInUse()) {
        LOG_WARNING("Can't format SD card. SD card in use.");
        ShowInfo(tr("CAN'T FORMAT SD CARD", "FL_CR_005_10_1"),
                 tr("The SD card can't be formatted because it is currently in use.", "FL_CR_005_10_2"),
                 tr("OK", "FL_CR_005_10_3"));
        return;
    }
    QPointer<SDCardSideMenuButton> self(this);
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(
        m_mainWindow, kProgramName,
        tr("Are you sure you want to format your SD card? This will erase all contents that are stored on it.",
           "STR_FL_CR_005_05_02"),
        tr("Format", "STR_FL_CR_005_05_04"), tr("Cancel", "STR_FL_CR_005_05_03"), parentGone);
    LOG_ACTION(QString("Dialog title: 'Format SD card', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    // The card may have gone while the question was open, and this button with it.
    if (!self || parentGone || answer != 1)
        return;
    SetTitle(tr("Formatting...", "FL_CR_005_08_1"));
    if (m_cameraView)
        m_cameraView->setEnabled(false);
    VideoFilesManager::Instance()->ReleaseMoviesFromVolume(m_camera.getVolumePath());
    m_busy = true;
    m_deviceManager->FormatCameraDrive(m_camera);
}

void SDCardSideMenuButton::OnFormatComplete(Camera camera, bool success)
{
    if (camera != m_camera)
        return;
    LOG_TRACE(QString("Format complete, success: %1").arg(success ? "true" : "false"));
    SetTitle(m_camera.getDisplayName());
    m_busy = false;
    if (m_cameraView)
        m_cameraView->setEnabled(true);
    if (!success)
        ShowInfo(tr("PROBLEM FORMATTING SD CARD", "STR_FL_CR_005_06_01"),
                 tr("Something went wrong while formatting your SD card. Please make sure the SD card is inserted "
                    "and try again.",
                    "STR_FL_CR_005_06_02"),
                 tr("OK", "STR_FL_CR_005_06_03"));
}

void SDCardSideMenuButton::OnCameraEjectComplete(Camera camera, bool success)
{
    if (camera != m_camera)
        return;
    LOG_TRACE(QString("Camera eject complete, success: %1").arg(success ? "true" : "false"));
    SetTitle(m_camera.getDisplayName());
    m_busy = false;
    if (success)
        return;
    if (m_cameraView)
        m_cameraView->setEnabled(true);
    ShowInfo(kProgramName, tr("SD card eject failed.", "18a02eb6-d9d2-42b3-8bb6-e2fc64946a2a"),
             tr("OK", "f8089f97-09f0-4138-9e92-f361640d8825"));
}

void SDCardSideMenuButton::OnShowInFileSystemRequested()
{
    LOG_ACTION("Show sd card in file system requested");
    const QString volume = m_camera.getVolumePath();
    const QString dcim = QDir::cleanPath(volume + QDir::separator() + "DCIM");
    const QString target = QFileInfo(dcim).isDir() ? dcim : volume;
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

} // namespace Varnesk
