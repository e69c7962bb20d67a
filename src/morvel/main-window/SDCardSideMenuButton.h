#pragma once

#include "Camera.h"
#include "SideMenuButton.h"

#include <QPointer>
#include <QSharedPointer>

class QAction;

namespace Varnesk {

class CameraView;
class DeviceManager;
class MainWindow;
class OstrelMorvelContextMenu;

// The side-bar button of one attached camera card: shows the card's name and the import
// progress of its page, and carries the card's menu (Eject, Format, Show in file manager).
// Eject and format are refused while the card's files are in use. Main thread only.
class SDCardSideMenuButton : public SideMenuButton
{
    Q_OBJECT
public:
    // The page and the window are not owned; the window deletes page and button together.
    SDCardSideMenuButton(const Camera& camera, QSharedPointer<DeviceManager> deviceManager, CameraView* page,
                         MainWindow* window, QWidget* parent);

    const Camera& GetCamera() const { return _camera; }
    QAction* GetEjectAction() const { return _ejectAction; }
    QAction* GetFormatAction() const { return _formatAction; }
    OstrelMorvelContextMenu* GetContextMenu() const { return _contextMenu; }

public slots:
    void OnImportStarted();
    void OnImportFinished();
    void OnEjectRequested();
    void OnFormatRequested();
    void OnShowInFileSystemRequested();
    void OnFormatComplete(Camera camera, bool success);
    void OnCameraEjectComplete(Camera camera, bool success);
    void OnCameraViewInitialized();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool IsCameraInUse() const;
    void ShowInfo(const QString& title, const QString& text, const QString& button);

    Camera _camera;
    QSharedPointer<DeviceManager> _deviceManager;
    OstrelMorvelContextMenu* _contextMenu;
    QPointer<CameraView> _cameraView;
    MainWindow* _mainWindow;
    bool _busy;
    QAction* _ejectAction;
    QAction* _formatAction;
};

} // namespace Varnesk
