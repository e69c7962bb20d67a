#pragma once

#include "ApplicationUpdater.h"
#include "Camera.h"
#include "ContentView.h"
#include "FirmwareUpdater.h"
#include "VersionInfo.h"

#include <QSharedPointer>

class Ui_SettingsPresenter;

namespace Varnesk {

class DeviceManager;
class MainWindow;
class UpdateInstallJob;

// The SETTINGS page: the attached camera with its firmware update, the program's version
// with its update, the account, the library folder and the general preferences.
class SettingsView : public ContentView
{
    Q_OBJECT
public:
    SettingsView(QSharedPointer<DeviceManager> deviceManager, QSharedPointer<FirmwareUpdater> firmwareUpdater,
                 MainWindow* window);
    ~SettingsView() override;

    QString GetViewName() override;
    bool IsWorkInProgress() const override;

    // Starts a program update check and shows the program row busy.
    void CheckForAppUpdate();

    // The status text of a download: "Downloading" and the percentage received. A total of 0
    // or less is replaced by defaultTotal.
    static QString DownloadingText(qint64 received, qint64 total, qint64 defaultTotal);

    static const qint64 KDefaultFirmwareSize;
    static const qint64 KDefaultApplicationSize;

private slots:
    void on_buttonFirmwareUpdate_clicked();
    void on_buttonMorvelUpdate_clicked();
    void on_checkPrivacy_stateChanged(int state);
    void on_checkAutoStart_stateChanged(int state);
    void on_buttonAccountSignIn_clicked();
    void on_buttonAccountSignOut_clicked();
    void on_buttonLibraryPathBrowse_clicked();
    void on_radioKilometer_clicked(bool checked);
    void on_radioMiles_clicked(bool checked);
    void on_radioKnots_clicked(bool checked);
    void FirmwareUpdateRequestProcessed(Camera camera, FirmwareUpdater::RequestStatusType status);
    void FirmwareUpdateDownloadProgress(Camera camera, qint64 received, qint64 total);
    void FirmwareVersionCheckProcessed(Camera camera, FirmwareUpdater::RequestStatusType status, VersionInfo version);
    void OnCameraConnected(Camera camera);
    void OnCameraDisconnected(Camera camera);
    void OnRegistrationFinished();
    void ApplicationUpdaterUpdateCheckFinished(ApplicationUpdater::UpdateCheckResult result);
    void ApplicationUpdaterDownloadProgress(qint64 received, qint64 total);
    void ApplicationUpdaterDownloadFinished(QString path);
    void ApplicationUpdaterDownloadError(QString message);
    void WaitAndAskUserToUpdateApp();
    void LanguageActivated(QString text, QVariant data);
    void UpdateUserAccountInfo();
    void WaitAndInstallAppUpdate();
    void on_buttonDontHaveAccount_clicked();
    void OnInstallProgress(int percent);
    void OnInstallFinished(bool installed, QString error);

private:
    void InitUI();
    void ConnectFirmwareUpdater();
    void ConnectDeviceManager();
    void ConnectAppUpdater();
    void ConnectOstrelMorvelSettings();
    void ShowCamera(const Camera& camera);
    void ShowFirmwareUpToDateMessage();
    void ShowUpdateFirmwareBtn();
    void AskUserToUpdateApp();
    void ShowAppUpdateButton();
    void ShowSoftwareUpToDateMessage();
    void ShowMorvelStatus(const QString& text);
    void TranslateChangeLanguageMessage(QString locale);
    bool InstallUpdatePackage(QString packagePath);

    Ui_SettingsPresenter* ui;
    MainWindow* mainWindow;
    QSharedPointer<DeviceManager> deviceManager;
    QSharedPointer<FirmwareUpdater> firmwareUpdater;
    ApplicationUpdater* applicationUpdater;
    bool askBeforeDownload;
    // The installation running on a worker, and the program to start when it succeeded.
    UpdateInstallJob* installJob = nullptr;
    QString restartProgram;
};

} // namespace Varnesk
