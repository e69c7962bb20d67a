// The main window's cards: a page and a side-bar button for each attached camera card.
#include "MainWindow.h"

#include "CameraView.h"
#include "ConfigService.h"
#include "DeviceManager.h"
#include "Logger.h"
#include "MyLibraryVideosView.h"
#include "OstrelMorvelApp.h"
#include "SDCardSideMenuButton.h"
#include "VideoFilesManager.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QBoxLayout>

namespace Varnesk {

void MainWindow::ConnectDeviceManager()
{
    if (!_deviceManager)
        return;
    connect(_deviceManager.data(), &DeviceManager::CameraConnected, this, &MainWindow::OnCameraConnected);
    connect(_deviceManager.data(), &DeviceManager::CameraDisconnected, this, &MainWindow::OnCameraDisconnected);
    connect(_deviceManager.data(), &DeviceManager::CameraRenamed, this, &MainWindow::OnCameraRenamed);
    // The mapper turns a click on a card's button into the mount point that AddCamera() mapped to
    // it.
    connect(&_cameraButtonMapper, &QSignalMapper::mappedString, this, &MainWindow::SwitchToCameraView);
}

void MainWindow::OnCameraConnected(Camera camera)
{
    LOG_TRACE("Camera connected.");
    if (ConfigService* config = OstrelMorvelApp::Instance()->GetConfigService())
        config->TrackCameraUsage(camera.GetSerialNumber(), camera.getFirmwareVersion().ToString(),
                                 camera.GetProductId());
    // Added before the checks below, so the card has its button even when the window does not
    // switch to it.
    AddCamera(camera);
    // The user is watching a video or a photo, or answering a question: the card waits
    // behind its button.
    if (!_contentViews.isEmpty() && _contentViews.top() && !_contentViews.top()->IsInterruptAllowed())
        return;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    // During the registration flow the page goes on the stack and shows with the main content.
    SwitchToCameraView(camera.getMountPoint());
}

void MainWindow::OnCameraDisconnected(Camera camera)
{
    LOG_TRACE("Camera disconected");
    RemoveCamera(camera);
}

void MainWindow::OnCameraRenamed(Camera camera)
{
    LOG_TRACE("Camera renamed");
    if (!_cameras.contains(camera.getMountPoint()))
        return;
    // Page and button were given the camera when they were built, so both are built anew. If the
    // card's page was at the bottom of the stack, the window moves to the videos page and stays
    // there.
    RemoveCamera(camera);
    AddCamera(camera);
}

void MainWindow::AddCamera(const Camera& camera)
{
    const QString mountPoint = camera.getMountPoint();
    if (mountPoint.isEmpty()) {
        LOG_ERROR("Can't add camera mount point is empty");
        return;
    }
    if (_cameras.contains(mountPoint)) {
        LOG_WARNING("Camera alerady added.");
        return;
    }
    LOG_TRACE("Adding new camera");
    ConnectedCameraInfo info;
    info.page = new CameraView(this, _localLibrary, camera);
    info.button = new SDCardSideMenuButton(camera, _deviceManager, info.page, this, _ui->sideBarWidget);
    info.button->setMinimumSize(_ui->buttonMyStory->minimumSize());
    info.button->setMaximumSize(_ui->buttonMyStory->maximumSize());
    // Kept so that RemoveCamera() can release this path too when the camera it is given names
    // another one.
    info.volumePath = camera.getVolumePath();
    info.page->SetSideMenuButton(info.button);
    _sideButtonGroup.addButton(info.button);
    _cameras.insert(mountPoint, info);

    auto* layout = qobject_cast<QBoxLayout*>(_ui->sideBarWidget->layout());
    // The new button goes in just before the spacer, so cards stay in the order they came: with
    // cards at 0 and 1 and the spacer at 2, it takes 2 and the spacer moves to 3. If the spacer is
    // not found, it goes to the front.
    int index = -1;
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (layout->itemAt(i) == _ui->placeholderSpacer) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        LOG_ERROR("Cannot find index of placeholder.");
        index = 0;
    }
    if (layout)
        layout->insertWidget(index, info.button, 0, Qt::AlignHCenter);

    connect(info.button, &QAbstractButton::clicked, &_cameraButtonMapper, QOverload<>::of(&QSignalMapper::map));
    _cameraButtonMapper.setMapping(info.button, mountPoint);
    // With the page in the stacked widget from now on, PushContentViewToStack() treats it as a
    // standing page, not as one to delete after its pop.
    _ui->contentStackedWidget->addWidget(info.page);
}

void MainWindow::SwitchToCameraView(QString mountPoint)
{
    const auto it = _cameras.constFind(mountPoint);
    if (it == _cameras.constEnd())
        return;
    SetContentView(it->page, CVO_Replace);
    // SetContentView() returns early when the page is already on top, so the button is checked
    // here in any case.
    it->button->setChecked(true);
}

void MainWindow::RemoveCamera(const Camera& camera)
{
    QStringList volumes;
    volumes << camera.getVolumePath();
    const auto it = _cameras.find(camera.getMountPoint());
    if (it != _cameras.end()) {
        // A copy, since the map entry is erased before the page and the button are deleted.
        const ConnectedCameraInfo info = it.value();
        if (!info.volumePath.isEmpty() && !volumes.contains(info.volumePath))
            volumes << info.volumePath;
        // SwitchToCameraView() shows the page with CVO_Replace, which puts it at the bottom, below
        // whatever was opened from it. Replacing clears them all while the page still lives;
        // otherwise the stack would keep a pointer to a deleted page.
        if (!_contentViews.isEmpty() && _contentViews.first() == info.page)
            SetContentView(_videosView, CVO_Replace);
        if (_ui->sideBarWidget->layout())
            _ui->sideBarWidget->layout()->removeWidget(info.button);
        info.button->setParent(nullptr);
        _sideButtonGroup.removeButton(info.button);
        _cameraButtonMapper.removeMappings(info.button);
        _ui->contentStackedWidget->removeWidget(info.page);
        _cameras.erase(it);
        delete info.page;
        delete info.button;
    }
    // Also reached for a camera that has no page here: its own volume path is still released.
    for (const QString& volume : qAsConst(volumes)) {
        if (!volume.isEmpty())
            VideoFilesManager::Instance()->ReleaseMoviesFromVolume(volume);
    }
}

bool MainWindow::IsCameraInUse(const Camera& camera) const
{
    const QString volume = camera.getVolumePath();
    // The whole stack counts, not just the top, as a page further down may hold a file of the
    // card. An empty name means that the page uses none.
    for (ContentView* view : _contentViews) {
        if (!view)
            continue;
        const QString file = view->GetFileInUse();
        if (!file.isEmpty() && Camera::IsPathOnVolume(volume, file))
            return true;
    }
    return false;
}

} // namespace Varnesk
