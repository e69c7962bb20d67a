/*
 * Side bar button for one SD card, with a context menu to eject it, format it or show its folder.
 * Ejecting and formatting share one path: refuse while the card is in use, disable the card's
 * page, release its movies, mark the button busy and hand the work to the device manager. The
 * result comes back later as a signal that carries the camera, and the matching button then
 * restores its title and clears the busy mark. The page's import signals drive the title and
 * progress bar in the meantime.
 */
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
const char KProgramName[] = "Korvane Ostrel Morvel";
} // namespace

SDCardSideMenuButton::SDCardSideMenuButton(const Camera& camera, QSharedPointer<DeviceManager> deviceManager,
                                           CameraView* page, MainWindow* window, QWidget* parent)
    : SideMenuButton(parent)
    , _camera(camera)
    , _deviceManager(deviceManager)
    , _contextMenu(nullptr)
    , _cameraView(page)
    , _mainWindow(window)
    , _busy(false)
    , _ejectAction(nullptr)
    , _formatAction(nullptr)
{
    SetButtonStateImages(":/common/sidebar/icons/", "ic_menubar_sdcard_normal.png", "ic_menubar_sdcard_active.png",
                         "ic_menubar_sdcard_hover.png", "ic_menubar_sdcard_pressed.png");
    SetTitle(_camera.getDisplayName());

    _contextMenu = new OstrelMorvelContextMenu(this);
    _ejectAction = _contextMenu->addAction(ContextMenuIcon::KEject, tr("Eject", "STR_FL_CR_005_03_01"));
    _formatAction = _contextMenu->addAction(ContextMenuIcon::KFormat, tr("Format", "STR_FL_CR_005_03_02"));
    QAction* show = _contextMenu->addAction(
        ContextMenuIcon::KShowInFolder, MorvelUtils::GetShowFileInGraphicalShellString());
    // Both actions stay off until the page reports Initialized; a button made without a page never
    // gets that signal, so only showing the folder remains usable.
    _ejectAction->setEnabled(false);
    _formatAction->setEnabled(false);

    connect(_ejectAction, &QAction::triggered, this, &SDCardSideMenuButton::OnEjectRequested);
    connect(_formatAction, &QAction::triggered, this, &SDCardSideMenuButton::OnFormatRequested);
    connect(show, &QAction::triggered, this, &SDCardSideMenuButton::OnShowInFileSystemRequested);
    if (page) {
        connect(page, &CameraView::ImportStarted, this, &SDCardSideMenuButton::OnImportStarted);
        connect(page, &CameraView::ImportFinished, this, &SDCardSideMenuButton::OnImportFinished);
        connect(page, &CameraView::ImportPercentProgress, this, &SDCardSideMenuButton::SetProgressBarValue);
        connect(page, &CameraView::Initialized, this, &SDCardSideMenuButton::OnCameraViewInitialized);
    }
    if (_deviceManager) {
        // The device manager reports results for whichever card was worked on, so both slots
        // compare the camera with their own before acting.
        connect(_deviceManager.data(), &DeviceManager::CameraFormatted, this,
                &SDCardSideMenuButton::OnFormatComplete);
        connect(_deviceManager.data(), &DeviceManager::CameraEjected, this,
                &SDCardSideMenuButton::OnCameraEjectComplete);
    }
}

void SDCardSideMenuButton::contextMenuEvent(QContextMenuEvent* event)
{
    // While an eject or format is running the menu does not open, which keeps a second request
    // from being started from it.
    LOG_ACTION("Context menu event.");
    // Not exec(): the card may go while the menu is open, and with it this button.
    if (!_busy)
        _contextMenu->popup(event->globalPos());
}

void SDCardSideMenuButton::OnCameraViewInitialized()
{
    _ejectAction->setEnabled(true);
    _formatAction->setEnabled(true);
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
    // The name is asked of the camera again, replacing the importing text set when the import
    // began.
    SetTitle(_camera.getDisplayName());
}

// Checks the card's own page for a running import first, then asks the window whether an open page
// uses a file on the card. A missing page or window counts as not using it. Eject and format both
// ask this before changing anything, so a refusal has no state to undo.
bool SDCardSideMenuButton::IsCameraInUse() const
{
    if (_cameraView && _cameraView->IsImportInProgress()) {
        LOG_MESSAGE("Video import in progres.");
        return true;
    }
    if (_mainWindow && _mainWindow->IsCameraInUse(_camera)) {
        LOG_MESSAGE("One of the file on the camera is in the use currently. ");
        return true;
    }
    return false;
}

void SDCardSideMenuButton::ShowInfo(const QString& title, const QString& text, const QString& button)
{
    // Nothing of this button is touched once the dialog returns, only the arguments and the
    // answer, because the card may have gone while it was open. Callers likewise make this their
    // last step.
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(_mainWindow, title, text, button, QString(), parentGone);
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
    if (_cameraView)
        _cameraView->setEnabled(false);
    // Movies from this volume are let go before the device manager is called, since files held
    // open can keep a volume from being unmounted.
    VideoFilesManager::Instance()->ReleaseMoviesFromVolume(_camera.getVolumePath());
    // Set ahead of the call, so that a result delivered during the call still has the last word
    // and leaves the button not busy.
    _busy = true;
    _deviceManager->Eject(_camera);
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
    // Becomes null if the button is destroyed during the question; it is tested before any member
    // is used again.
    QPointer<SDCardSideMenuButton> self(this);
    bool parentGone = false;
    const int answer = PopUpDialog::ShowDialog(
        _mainWindow, KProgramName,
        tr("Are you sure you want to format your SD card? This will erase all contents that are stored on it.",
           "STR_FL_CR_005_05_02"),
        tr("Format", "STR_FL_CR_005_05_04"), tr("Cancel", "STR_FL_CR_005_05_03"), parentGone);
    LOG_ACTION(QString("Dialog title: 'Format SD card', response: %1").arg(answer == 1 ? "accepted" : "rejected"));
    // The card may have gone while the question was open, and this button with it.
    if (!self || parentGone || answer != 1)
        return;
    SetTitle(tr("Formatting...", "FL_CR_005_08_1"));
    if (_cameraView)
        _cameraView->setEnabled(false);
    // From here the steps match those of an eject: the page is already disabled, the movies are
    // released and the busy mark precedes the request.
    VideoFilesManager::Instance()->ReleaseMoviesFromVolume(_camera.getVolumePath());
    _busy = true;
    _deviceManager->FormatCameraDrive(_camera);
}

void SDCardSideMenuButton::OnFormatComplete(Camera camera, bool success)
{
    if (camera != _camera)
        return;
    LOG_TRACE(QString("Format complete, success: %1").arg(success ? "true" : "false"));
    SetTitle(_camera.getDisplayName());
    _busy = false;
    // Unlike after an eject, the card stays in place, so its page becomes usable again whether or
    // not the format succeeded. Success is shown only by the title going back to the card's name.
    if (_cameraView)
        _cameraView->setEnabled(true);
    if (!success)
        ShowInfo(tr("PROBLEM FORMATTING SD CARD", "STR_FL_CR_005_06_01"),
                 tr("Something went wrong while formatting your SD card. Please make sure the SD card is inserted "
                    "and try again.",
                    "STR_FL_CR_005_06_02"),
                 tr("OK", "STR_FL_CR_005_06_03"));
}

void SDCardSideMenuButton::OnCameraEjectComplete(Camera camera, bool success)
{
    if (camera != _camera)
        return;
    LOG_TRACE(QString("Camera eject complete, success: %1").arg(success ? "true" : "false"));
    SetTitle(_camera.getDisplayName());
    _busy = false;
    // After a successful eject the page stays disabled, as its card is no longer available; only a
    // failure enables it again and tells the user.
    if (success)
        return;
    if (_cameraView)
        _cameraView->setEnabled(true);
    ShowInfo(KProgramName, tr("SD card eject failed.", "18a02eb6-d9d2-42b3-8bb6-e2fc64946a2a"),
             tr("OK", "f8089f97-09f0-4138-9e92-f361640d8825"));
}

void SDCardSideMenuButton::OnShowInFileSystemRequested()
{
    LOG_ACTION("Show sd card in file system requested");
    const QString volume = _camera.getVolumePath();
    // Opens the DCIM folder if the card has one, otherwise the volume's root. With the volume
    // "/media/card/" the joined path "/media/card//DCIM" is cleaned to "/media/card/DCIM"; if that
    // is missing or is a plain file, "/media/card/" is opened instead.
    const QString dcim = QDir::cleanPath(volume + QDir::separator() + "DCIM");
    const QString target = QFileInfo(dcim).isDir() ? dcim : volume;
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

} // namespace Varnesk
