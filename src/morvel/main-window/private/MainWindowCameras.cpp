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
    if (!m_deviceManager)
        return;
    connect(m_deviceManager.data(), &DeviceManager::CameraConnected, this, &MainWindow::OnCameraConnected);
    connect(m_deviceManager.data(), &DeviceManager::CameraDisconnected, this, &MainWindow::OnCameraDisconnected);
    connect(m_deviceManager.data(), &DeviceManager::CameraRenamed, this, &MainWindow::OnCameraRenamed);
    connect(&m_cameraButtonMapper, &QSignalMapper::mappedString, this, &MainWindow::SwitchToCameraView);
}

void MainWindow::OnCameraConnected(Camera camera)
{
    LOG_TRACE("Camera connected.");
    if (ConfigService* config = OstrelMorvelApp::Instance()->GetConfigService())
        config->TrackCameraUsage(camera.GetSerialNumber(), camera.getFirmwareVersion().ToString(),
                                 camera.GetProductId());
    AddCamera(camera);
    // The user is watching a video or a photo, or answering a question: the card waits
    // behind its button.
    if (!m_contentViews.isEmpty() && m_contentViews.top() && !m_contentViews.top()->IsInterruptAllowed())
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
    if (!m_cameras.contains(camera.getMountPoint()))
        return;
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
    if (m_cameras.contains(mountPoint)) {
        LOG_WARNING("Camera alerady added.");
        return;
    }
    LOG_TRACE("Adding new camera");
    ConnectedCameraInfo info;
    info.page = new CameraView(this, m_localLibrary, camera);
    info.button = new SDCardSideMenuButton(camera, m_deviceManager, info.page, this, m_ui->sideBarWidget);
    info.button->setMinimumSize(m_ui->buttonMyStory->minimumSize());
    info.button->setMaximumSize(m_ui->buttonMyStory->maximumSize());
    info.volumePath = camera.getVolumePath();
    info.page->SetSideMenuButton(info.button);
    m_sideButtonGroup.addButton(info.button);
    m_cameras.insert(mountPoint, info);

    auto* layout = qobject_cast<QBoxLayout*>(m_ui->sideBarWidget->layout());
    int index = -1;
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (layout->itemAt(i) == m_ui->placeholderSpacer) {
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

    connect(info.button, &QAbstractButton::clicked, &m_cameraButtonMapper, QOverload<>::of(&QSignalMapper::map));
    m_cameraButtonMapper.setMapping(info.button, mountPoint);
    m_ui->contentStackedWidget->addWidget(info.page);
}

void MainWindow::SwitchToCameraView(QString mountPoint)
{
    const auto it = m_cameras.constFind(mountPoint);
    if (it == m_cameras.constEnd())
        return;
    SetContentView(it->page, CVO_Replace);
    it->button->setChecked(true);
}

void MainWindow::RemoveCamera(const Camera& camera)
{
    QStringList volumes;
    volumes << camera.getVolumePath();
    const auto it = m_cameras.find(camera.getMountPoint());
    if (it != m_cameras.end()) {
        const ConnectedCameraInfo info = it.value();
        if (!info.volumePath.isEmpty() && !volumes.contains(info.volumePath))
            volumes << info.volumePath;
        if (!m_contentViews.isEmpty() && m_contentViews.first() == info.page)
            SetContentView(m_videosView, CVO_Replace);
        if (m_ui->sideBarWidget->layout())
            m_ui->sideBarWidget->layout()->removeWidget(info.button);
        info.button->setParent(nullptr);
        m_sideButtonGroup.removeButton(info.button);
        m_cameraButtonMapper.removeMappings(info.button);
        m_ui->contentStackedWidget->removeWidget(info.page);
        m_cameras.erase(it);
        delete info.page;
        delete info.button;
    }
    for (const QString& volume : qAsConst(volumes)) {
        if (!volume.isEmpty())
            VideoFilesManager::Instance()->ReleaseMoviesFromVolume(volume);
    }
}

bool MainWindow::IsCameraInUse(const Camera& camera) const
{
    const QString volume = camera.getVolumePath();
    for (ContentView* view : m_contentViews) {
        if (!view)
            continue;
        const QString file = view->GetFileInUse();
        if (!file.isEmpty() && Camera::IsPathOnVolume(volume, file))
            return true;
    }
    return false;
}

} // namespace Varnesk
