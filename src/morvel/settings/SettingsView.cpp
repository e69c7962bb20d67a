/*
 * Runs the settings page: preferences, account, camera firmware and program updates. The
 * constructor builds the widgets before it connects the signal sources, because the slots write
 * into ui. Firmware and program updates are chains of signals: a result brings back the button,
 * shows an up-to-date text or starts the next step, while a spinner and a status label show the
 * progress. The offers to download and to install a program update wait until the main window
 * allows a pop-up. A finished installation starts the new program and closes this one.
 */
#include "SettingsView.h"
#include "ui_SettingsView.h"

#include "ConfigService.h"
#include "DeviceManager.h"
#include "FontUtils.h"
#include "LocalLibrary.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "SingleApplication.h"
#include "Skin.h"
#include "Utils.h"
#include "WindowServices.h"
#include "private/UpdateInstallJob.h"
#include "private/UpdatePackageInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

namespace Varnesk {

// These sizes, 29 and 35 MiB, stand in for the total in DownloadingText when a download reports
// none.
const qint64 SettingsView::KDefaultFirmwareSize = 30408704;
const qint64 SettingsView::KDefaultApplicationSize = 36700160;

namespace {

// Pause before asking again whether a pop-up may open.
constexpr int KPopupRetryMs = 500;

// Callers use the result without a null check, so the application object and its settings must
// exist before the page is built.
OstrelMorvelSettings* Settings()
{
    return OstrelMorvelApp::Instance()->GetSettings();
}

// The text is read as UTF-8; the locale must have the form of QLocale::name(), such as "de_DE",
// because the two are compared.
struct Language
{
    const char* text;
    const char* locale;
};

// The order is the order in the menu, and the first entry doubles as the fallback choice in
// InitUI.
const Language KLanguages[] = {
    {"English", "en_GB"},  {"Nederlands", "nl_NL"}, {"Deutsch", "de_DE"},
    {"Español", "es_ES"}, {"Italiano", "it_IT"},   {"Français", "fr_FR"},
};

// The notice that this copy cannot replace itself is shown once per run.
bool s_cannotInstallNoticeShown = false;

} // namespace

SettingsView::SettingsView(QSharedPointer<DeviceManager> deviceManager,
                           QSharedPointer<FirmwareUpdater> firmwareUpdater, MainWindow* window)
    : ContentView(true, nullptr)
    , ui(new Ui_SettingsPresenter)
    , mainWindow(window)
    , deviceManager(deviceManager)
    , firmwareUpdater(firmwareUpdater)
    , applicationUpdater(nullptr)
    , askBeforeDownload(true)
{
    setObjectName("SettingsView");
    InitUI();
    ConnectFirmwareUpdater();
    ConnectDeviceManager();
    ConnectAppUpdater();
    ConnectOstrelMorvelSettings();
}

SettingsView::~SettingsView()
{
    // Waits for an installation that is under way: it cannot be stopped halfway.
    delete installJob;
    delete applicationUpdater;
    // Goes after the job and the updater, whose signals lead to slots that write into ui.
    delete ui;
}

QString SettingsView::GetViewName()
{
    return "Settings";
}

bool SettingsView::IsWorkInProgress() const
{
    // The pointers are tested first because the page may have no firmware updater, and installJob
    // is null again once OnInstallFinished has run.
    return (firmwareUpdater && firmwareUpdater->IsRunning()) || (applicationUpdater && applicationUpdater->IsRunning()) ||
           (installJob && installJob->IsRunning());
}

// ---- Set-up ----

void SettingsView::InitUI()
{
    // The on_widget_signal slots of this class have no connect call here; setupUi connects them by
    // name, so renaming a widget or a slot breaks the link.
    ui->setupUi(this);
    FontUtils::ScaleWidgetCssFontSizes(this);

    for (OstrelMorvelButton* button : {ui->buttonLibraryPathBrowse, ui->buttonAccountSignIn, ui->buttonAccountSignOut}) {
        button->setShape(OstrelMorvelButton::BS_Regular);
        button->setGauge(OstrelMorvelButton::BG_ExtraSmall);
        button->setType(OstrelMorvelButton::BT_Secondary);
    }
    UpdateUserAccountInfo();
    for (OstrelMorvelButton* button : {ui->buttonMorvelUpdate, ui->buttonFirmwareUpdate}) {
        button->setShape(OstrelMorvelButton::BS_Regular);
        button->setGauge(OstrelMorvelButton::BG_ExtraSmall);
        button->setType(OstrelMorvelButton::BT_Primary);
        // Disabled until there is something to act on; ShowUpdateFirmwareBtn, for instance,
        // enables the firmware button after a version check.
        button->setEnabled(false);
    }
    ui->labelMorvelSpin->hide();
    ui->labelMorvelStatus->hide();
    ui->labelFirmwareSpin->hide();
    ui->labelFirmwareStatus->hide();

    ui->labelFirmwareValue->clear();
    ui->labelSerialNumberValue->clear();
    ui->buttonDontHaveAccount->setCursor(Utils::GetKVCursor(Utils::PointHand));
    ui->widgetCamera->hide();

    const QString running = QLocale().name();
    bool first = true;
    for (const Language& language : KLanguages) {
        const QString locale = QString::fromLatin1(language.locale);
        // The first entry is marked as chosen in any case, and so is the one that matches the
        // running locale. With "fr_CA" running nothing matches, and English stays the choice.
        ui->dropDownLanguage->AddItem(QString::fromUtf8(language.text), locale, first || locale == running);
        first = false;
    }
    connect(ui->dropDownLanguage, &OstrelMorvelDropDownMenu::activated, this, &SettingsView::LanguageActivated);

    ui->labelMorvelVersionValue->setText(MorvelUtils::getMorvelVersion());
    ui->lineEditLibraryPath->setText(Settings()->LibraryPath());
    ui->checkPrivacy->setChecked(Settings()->IsShareAnonInfoAccepted());

    const int unit = Settings()->GetDistanceUnit();
    QRadioButton* const units[] = {ui->radioKilometer, ui->radioMiles, ui->radioKnots};
    // The stored value indexes the array, so the order of the buttons matters: 1 checks
    // radioMiles. A value outside 0 to 2 touches neither the buttons nor the skin. setChecked
    // emits no clicked signal, so the slots for the radio buttons do not write the setting back.
    if (unit >= 0 && unit <= 2) {
        units[unit]->setChecked(true);
        KVSkinLib::Skin::SetMetricSystem(static_cast<KVSkinLib::MetricSystem>(unit));
    }
    ui->checkAutoStart->setChecked(Settings()->IsMorvelAutoStartEnabled());

    // The notice's room stays while it is hidden, so that the rows below never move under the
    // pointer when it comes and goes.
    QSizePolicy noticePolicy = ui->changeLanguageInfo->sizePolicy();
    noticePolicy.setRetainSizeWhenHidden(true);
    ui->changeLanguageInfo->setSizePolicy(noticePolicy);
    ui->changeLanguageInfo->hide();
    ui->labelChangeLanguageInfo->setFont(FontUtils::GetDefaultFont(Font::Regular, 12));
}

void SettingsView::ConnectFirmwareUpdater()
{
    // The page also works without a firmware updater; the slots that use it test the pointer
    // again.
    if (!firmwareUpdater)
        return;
    connect(firmwareUpdater.data(), &FirmwareUpdater::UpdateRequestProcessed, this,
            &SettingsView::FirmwareUpdateRequestProcessed);
    connect(firmwareUpdater.data(), &FirmwareUpdater::FirmwareDownloadProgress, this,
            &SettingsView::FirmwareUpdateDownloadProgress);
    connect(firmwareUpdater.data(),
            &FirmwareUpdater::FirmwareVersionCheckProcessed, this,
            &SettingsView::FirmwareVersionCheckProcessed);
}

void SettingsView::ConnectDeviceManager()
{
    if (!deviceManager)
        return;
    // Connected before the main window connects, so the page hears of a camera first.
    connect(deviceManager.data(), &DeviceManager::CameraConnected, this, &SettingsView::OnCameraConnected);
    connect(deviceManager.data(), &DeviceManager::CameraDisconnected, this, &SettingsView::OnCameraDisconnected);
}

void SettingsView::ConnectAppUpdater()
{
    // Without a config service the URL stays empty, but the updater is created all the same. That
    // is why the later calls on applicationUpdater need no null check.
    QString url;
    if (ConfigService* config = OstrelMorvelApp::Instance()->GetConfigService())
        url = config->GetConfigValue(CSKey::kDesktopSoftware, CSParamName::kProductName, CSParamValue::kMorvelProductName);
    applicationUpdater = new ApplicationUpdater(QUrl(url), nullptr);
    connect(applicationUpdater, &ApplicationUpdater::UpdateCheckFinished, this,
            &SettingsView::ApplicationUpdaterUpdateCheckFinished);
    connect(applicationUpdater, &ApplicationUpdater::DownloadProgress, this,
            &SettingsView::ApplicationUpdaterDownloadProgress);
    connect(applicationUpdater, &ApplicationUpdater::DownloadFinished, this, &SettingsView::ApplicationUpdaterDownloadFinished);
    connect(applicationUpdater, &ApplicationUpdater::DownloadError, this, &SettingsView::ApplicationUpdaterDownloadError);
}

void SettingsView::ConnectOstrelMorvelSettings()
{
    // Checking the box runs on_checkPrivacy_stateChanged, which stores the value again. The circle
    // ends there, since setChecked emits nothing when the state stays the same.
    connect(Settings(), &OstrelMorvelSettings::ShareAnonInfoChanged, ui->checkPrivacy, &QCheckBox::setChecked);
    // Signing out changes just the stored credentials; the account row follows through this
    // signal.
    connect(Settings(), &OstrelMorvelSettings::UserCredentialsChanged, this, &SettingsView::UpdateUserAccountInfo);
}

// ---- Preferences ----

void SettingsView::LanguageActivated(QString text, QVariant data)
{
    LOG_ACTION(QString("Language  %1 activated").arg(text));
    const QString locale = data.toString();
    // QLocale() is the locale the program runs with, not the one stored last. Choosing the running
    // language again therefore hides the notice, while the choice is stored in both cases.
    const bool changed = locale != QLocale().name();
    if (changed)
        TranslateChangeLanguageMessage(locale);
    Settings()->SetSelectedLocale(locale);
    ui->changeLanguageInfo->setVisible(changed);
}

// Shows the restart notice in the language just chosen. tr() would give it in the running
// language, so a translator for the chosen locale is loaded and asked directly.
void SettingsView::TranslateChangeLanguageMessage(QString locale)
{
    QTranslator* translator = OstrelMorvelApp::Instance()->GetTranslator(locale);
    if (!translator)
        return;
    if (!translator->isEmpty()) {
        const char* const source = "Changes will take effect when you next start Korvane Ostrel Morvel.";
        QString text = translator->translate("Varnesk::SettingsView", source, "STR_FL_CR_003_02_11a");
        // A translator without an entry for this text returns an empty string; the English source
        // is shown then.
        if (text.isEmpty())
            text = QString::fromUtf8(source);
        ui->labelChangeLanguageInfo->setText(text);
    }
    // The translator was obtained for this one lookup and is not installed, so it is released
    // here.
    translator->deleteLater();
}

void SettingsView::on_radioKilometer_clicked(bool checked)
{
    LOG_ACTION(QString("SettingsView::on_radioKilometer_clicked, %1").arg(checked ? "true" : "false"));
    if (checked)
        Settings()->SetDistanceUnit(OstrelMorvelSettings::DUKilometers);
}

void SettingsView::on_radioMiles_clicked(bool checked)
{
    LOG_ACTION(QString("SettingsView::on_radioMiles_clicked, %1").arg(checked ? "true" : "false"));
    if (checked)
        Settings()->SetDistanceUnit(OstrelMorvelSettings::DUMiles);
}

void SettingsView::on_radioKnots_clicked(bool checked)
{
    LOG_ACTION(QString("SettingsView::on_radioKnots_clicked, %1").arg(checked ? "true" : "false"));
    if (checked)
        Settings()->SetDistanceUnit(OstrelMorvelSettings::DUKnots);
}

void SettingsView::on_checkPrivacy_stateChanged(int state)
{
    LOG_ACTION(QString("Privacy checkbox value changed to %1").arg(state));
    // A partially checked box would count as not accepted.
    Settings()->SetShareAnonInfoAccepted(state == Qt::Checked);
}

void SettingsView::on_checkAutoStart_stateChanged(int state)
{
    LOG_ACTION(QString("Autostart checkbox value changed to %1").arg(state));
    Settings()->SetMorvelAutoStartEnabled(state == Qt::Checked);
}

// ---- Account ----

void SettingsView::UpdateUserAccountInfo()
{
    ui->labelAccountValue->setText(Settings()->GetUserEmail());
    const bool registered = Settings()->IsUserRegistered();
    // Holds back painting while the signed-in and signed-out widgets change places, so that no
    // state in between is drawn. Updates must be switched on again before returning, or the page
    // stays frozen.
    setUpdatesEnabled(false);
    ui->widgetAccountLogOut->setVisible(registered);
    ui->labelAccountValue->setVisible(registered);
    ui->widgetAccountSignIn->setVisible(!registered);
    setUpdatesEnabled(true);
    updateGeometry();
}

void SettingsView::on_buttonAccountSignIn_clicked()
{
    LOG_ACTION("SettingsView: button Sign In clicked.");
    if (mainWindow)
        WindowServices::Of(mainWindow)->ShowRegistration(static_cast<RegistrationStart::StartPage>(1));
}

void SettingsView::on_buttonDontHaveAccount_clicked()
{
    LOG_ACTION("SettingsView: button DontHaveAccount clicked.");
    if (mainWindow)
        WindowServices::Of(mainWindow)->ShowRegistration(static_cast<RegistrationStart::StartPage>(2));
}

void SettingsView::on_buttonAccountSignOut_clicked()
{
    LOG_ACTION("SettingsView: button Sign Out clicked.");
    // Replaces both stored values with empty strings and leaves the widgets to
    // UpdateUserAccountInfo.
    Settings()->SetUserCredentials(QString(), QString());
}

void SettingsView::OnRegistrationFinished()
{
    show();
}

void SettingsView::on_buttonLibraryPathBrowse_clicked()
{
    const QString path = QFileDialog::getExistingDirectory(this, QString(), Settings()->LibraryPath(),
                                                           QFileDialog::ShowDirsOnly);
    if (!QDir(path).exists() || !mainWindow || !WindowServices::Of(mainWindow)->GetLocalLibrary())
        return;
    // The path on the page changes after the library has accepted the folder; if it refuses, the
    // old path stays visible.
    if (WindowServices::Of(mainWindow)->GetLocalLibrary()->ChangeLibraryPath(path))
        ui->lineEditLibraryPath->setText(path);
}

// ---- Camera and firmware ----

QString SettingsView::DownloadingText(qint64 received, qint64 total, qint64 defaultTotal)
{
    const float done = static_cast<float>(received);
    // A missing length arrives as zero or a negative number, and the assumed size takes its place.
    // With 15204352 bytes received, no total and the firmware default of 30408704, the text ends
    // in 50%.
    const float all = static_cast<float>(total > 0 ? total : defaultTotal);
    // The cap matters with an assumed size: a file larger than that would otherwise show more than
    // 100%.
    const int percent = qMin(100, static_cast<int>(done / all * 100.0f));
    return tr("Downloading", "STR_FL_CR_003_02_25") + QString(" %1%").arg(percent);
}

void SettingsView::ShowCamera(const Camera& camera)
{
    ui->widgetCamera->show();
    ui->widgetCameraNoSDCard->hide();
    // Stays disabled until the version check requested below is answered in
    // FirmwareVersionCheckProcessed, so that no update can be started on an old result.
    ui->buttonFirmwareUpdate->setEnabled(false);
    ui->labelSerialNumberValue->setText(camera.GetSerialNumber());
    ui->labelFirmwareValue->setText(tr("Version", "STR_FL_CR_003_02_27") + " " +
                                    camera.getFirmwareVersion().ToString());
    if (firmwareUpdater)
        firmwareUpdater->RequestFirmwareVersionCheck(camera);
}

void SettingsView::OnCameraConnected(Camera camera)
{
    // The page shows one camera. The count already includes the new one, so a second camera leaves
    // the page as it is and may be shown later by OnCameraDisconnected.
    if (deviceManager && deviceManager->NumberOfConnectedCameras() == 1)
        ShowCamera(camera);
}

void SettingsView::OnCameraDisconnected(Camera camera)
{
    Q_UNUSED(camera);
    // What is shown next depends on the cameras still attached, not on the one that left. This
    // relies on the device manager having taken that one off its list before it signals.
    const QList<Camera> cameras = deviceManager ? deviceManager->ConnectedCameras() : QList<Camera>();
    if (!cameras.isEmpty()) {
        // Also runs when a camera other than the shown one left; the first camera is then shown
        // afresh and its firmware checked again.
        ShowCamera(cameras.first());
        return;
    }
    ui->widgetCamera->hide();
    ui->widgetCameraNoSDCard->show();
    ui->buttonFirmwareUpdate->setEnabled(false);
    ui->labelSerialNumberValue->clear();
    ui->labelFirmwareValue->clear();
}

void SettingsView::FirmwareVersionCheckProcessed(Camera camera, FirmwareUpdater::RequestStatusType status,
                                                 VersionInfo version)
{
    Q_UNUSED(version);
    const QList<Camera> cameras = deviceManager ? deviceManager->ConnectedCameras() : QList<Camera>();
    // An answer can arrive after its camera was unplugged or another became the first; it must not
    // change what is shown for the current one.
    if (cameras.isEmpty() || !(camera == cameras.first()))
        return;
    // NoResponse also leads to the button, so a failed check leaves the user a way to try.
    if (status == FirmwareUpdater::UpToDate || status == FirmwareUpdater::AlreadyOnCard)
        ShowFirmwareUpToDateMessage();
    else
        ShowUpdateFirmwareBtn();
}

void SettingsView::on_buttonFirmwareUpdate_clicked()
{
    LOG_ACTION("SettingsView: button Firmware Update clicked.");
    if (!firmwareUpdater) {
        LOG_ERROR("Can't update firmware, firmware updater is NULL.");
        return;
    }
    if (!deviceManager) {
        LOG_ERROR("Can't update firmware, device manager is NULL");
        return;
    }
    const QList<Camera> cameras = deviceManager->ConnectedCameras();
    if (cameras.isEmpty())
        return;
    // Takes the first camera, the same one the page shows. The outcome arrives in
    // FirmwareUpdateRequestProcessed.
    firmwareUpdater->RequestCameraFirmwareUpdate(cameras.first());
    ui->buttonFirmwareUpdate->hide();
    ui->labelFirmwareStatus->setText(tr("Checking", "STR_FL_CR_003_02_24"));
    ui->labelFirmwareSpin->show();
    ui->labelFirmwareSpin->StartLoop();
    ui->labelFirmwareStatus->show();
}

void SettingsView::FirmwareUpdateRequestProcessed(Camera camera, FirmwareUpdater::RequestStatusType status)
{
    LOG_TRACE("Firmware update request processed. Status code: " + FirmwareUpdater::ToString(status));
    // UpdateAvailable and Downloaded are stages on the way, so the spinner keeps running and just
    // the text changes. The other statuses listed end the request, with either the button or the
    // up-to-date text.
    switch (status) {
    case FirmwareUpdater::NoResponse:
    case FirmwareUpdater::CopyToCardFailed:
    case FirmwareUpdater::DownloadFailed:
        ShowUpdateFirmwareBtn();
        break;
    case FirmwareUpdater::UpToDate:
    case FirmwareUpdater::AlreadyOnCard:
    case FirmwareUpdater::CopiedToCard:
        ShowFirmwareUpToDateMessage();
        break;
    case FirmwareUpdater::UpdateAvailable:
        ui->labelFirmwareStatus->setText(tr("Downloading", "STR_FL_CR_003_02_25"));
        break;
    case FirmwareUpdater::Downloaded:
        ui->labelFirmwareStatus->setText(tr("Updating", "7884eac3-d04e-49fd-b438-ec648b5c7601"));
        // The file is in the data folder now, not yet on the card. The copy reports back to this
        // same slot with AlreadyOnCard, CopiedToCard or CopyToCardFailed.
        if (firmwareUpdater)
            firmwareUpdater->UpdateCamera(camera);
        break;
    }
}

void SettingsView::FirmwareUpdateDownloadProgress(Camera camera, qint64 received, qint64 total)
{
    Q_UNUSED(camera);
    ui->labelFirmwareStatus->setText(DownloadingText(received, total, KDefaultFirmwareSize));
}

void SettingsView::ShowFirmwareUpToDateMessage()
{
    ui->buttonFirmwareUpdate->setEnabled(false);
    ui->buttonFirmwareUpdate->hide();
    ui->labelFirmwareSpin->Stop();
    ui->labelFirmwareSpin->hide();
    ui->labelFirmwareStatus->setText(tr("Your Ostrel camera is up-to-date.", "STR_FL_CR_003_02_26"));
    ui->labelFirmwareStatus->show();
}

// Puts back the idle state after a failed request or when a check calls for an update: it reverses
// what on_buttonFirmwareUpdate_clicked hid and showed.
void SettingsView::ShowUpdateFirmwareBtn()
{
    ui->buttonFirmwareUpdate->setEnabled(true);
    ui->buttonFirmwareUpdate->show();
    ui->labelFirmwareSpin->Stop();
    ui->labelFirmwareSpin->hide();
    ui->labelFirmwareStatus->hide();
}

// ---- Program update ----

void SettingsView::ShowMorvelStatus(const QString& text)
{
    ui->labelMorvelStatus->setText(text);
    ui->labelMorvelStatus->show();
}

// Starts a check and puts the spinner in the button's place; ApplicationUpdaterUpdateCheckFinished
// takes over from there.
void SettingsView::CheckForAppUpdate()
{
    applicationUpdater->CheckForUpdates();
    ui->widgetMorvelUpdate->hide();
    ui->labelMorvelSpin->show();
    ui->labelMorvelSpin->StartLoop();
    ShowMorvelStatus(tr("Checking", "STR_FL_CR_003_02_24"));
}

void SettingsView::on_buttonMorvelUpdate_clicked()
{
    LOG_ACTION("SettingsView: button Morvel Update clicked.");
    CheckForAppUpdate();
}

void SettingsView::ApplicationUpdaterUpdateCheckFinished(ApplicationUpdater::UpdateCheckResult result)
{
    switch (result) {
    case ApplicationUpdater::UpdateAvailable:
        // The first offer asks the user. WaitAndAskUserToUpdateApp then clears the flag, so a
        // later check, such as one started with the button, goes straight to the download.
        if (askBeforeDownload) {
            WaitAndAskUserToUpdateApp();
        } else {
            ShowMorvelStatus(tr("Downloading", "STR_FL_CR_003_02_25"));
            applicationUpdater->DownloadUpdate();
        }
        break;
    case ApplicationUpdater::UpdateDownloaded:
        if (applicationUpdater->GetCachedUpdateFilePath().isEmpty())
            break;
        ShowMorvelStatus(tr("Installing", "50fd5562-b271-4f40-979e-01da785fadd7"));
        WaitAndInstallAppUpdate();
        break;
    case ApplicationUpdater::NoUpdate:
        ShowSoftwareUpToDateMessage();
        break;
    // CheckError ends here: the button returns instead of a status text.
    default:
        ShowAppUpdateButton();
        break;
    }
}

void SettingsView::WaitAndAskUserToUpdateApp()
{
    if (mainWindow && WindowServices::Of(mainWindow)->IsAsyncPopupAllowed()) {
        LOG_MESSAGE("Popup dialog asking for application update download is shown.");
        AskUserToUpdateApp();
        // Runs after the dialog has been answered, because AskUserToUpdateApp returns with the
        // answer. From here on the user can start a check by hand, and a found update is not asked
        // about again.
        ui->buttonMorvelUpdate->setEnabled(true);
        askBeforeDownload = false;
        return;
    }
    LOG_MESSAGE("Popup dialog asking for application update download is waiting for other dialog closure...");
    // The page is the timer's context object, so a pending retry is dropped if the page is
    // deleted.
    QTimer::singleShot(KPopupRetryMs, this, &SettingsView::WaitAndAskUserToUpdateApp);
}

void SettingsView::AskUserToUpdateApp()
{
    const QString title = tr("OSTREL MORVEL UPDATE", "STR_FL_CR_000_13_1");
    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(
        WindowServices::WidgetOf(mainWindow), title,
        tr("A newer version of Ostrel Morvel is available. Would you like to download it now?", "STR_FL_CR_000_13_2"),
        tr("Download", "STR_FL_CR_000_13_4"), tr("Later", "STR_FL_CR_000_13_3"), parentGone);
    LOG_ACTION(QString("Dialog title: '%1', response: %2").arg(title, result == 1 ? "accepted" : "rejected"));
    // A result of 1 means the download button; whatever else ends the dialog counts as "Later".
    if (result != 1) {
        ShowAppUpdateButton();
        return;
    }
    ShowMorvelStatus(tr("Downloading", "STR_FL_CR_003_02_25"));
    applicationUpdater->DownloadUpdate();
}

void SettingsView::ApplicationUpdaterDownloadProgress(qint64 received, qint64 total)
{
    ShowMorvelStatus(DownloadingText(received, total, KDefaultApplicationSize));
}

void SettingsView::ApplicationUpdaterDownloadFinished(QString path)
{
    // WaitAndInstallAppUpdate asks the updater for the path instead, which also covers a package
    // that an earlier run had downloaded.
    Q_UNUSED(path);
    WaitAndInstallAppUpdate();
}

void SettingsView::ApplicationUpdaterDownloadError(QString message)
{
    Q_UNUSED(message);
    ShowAppUpdateButton();
    ui->buttonMorvelUpdate->setEnabled(true);
}

void SettingsView::WaitAndInstallAppUpdate()
{
    if (mainWindow && WindowServices::Of(mainWindow)->IsAsyncPopupAllowed()) {
        // Read when the dialog may open, not when the waiting began, since the stored package can
        // change in the meantime.
        const QString path = applicationUpdater->GetCachedUpdateFilePath();
        if (path.isEmpty())
            return;
        LOG_MESSAGE("Popup dialog asking for application update instalation is shown.");
        // False means that no installation began, because this copy cannot be replaced or the user
        // chose to wait, and the button comes back. After true, OnInstallFinished decides what is
        // shown.
        if (!InstallUpdatePackage(path)) {
            ShowAppUpdateButton();
            ui->buttonMorvelUpdate->setEnabled(true);
        }
        return;
    }
    LOG_MESSAGE("Popup dialog asking for application update instalation is waiting for other dialog closure...");
    QTimer::singleShot(KPopupRetryMs, this, &SettingsView::WaitAndInstallAppUpdate);
}

// Leaves the enabled state alone; after a failed download or installation the callers enable the
// button themselves.
void SettingsView::ShowAppUpdateButton()
{
    ui->labelMorvelSpin->Stop();
    ui->labelMorvelSpin->hide();
    ui->labelMorvelStatus->hide();
    ui->widgetMorvelUpdate->show();
}

void SettingsView::ShowSoftwareUpToDateMessage()
{
    ui->labelMorvelSpin->Stop();
    ui->labelMorvelSpin->hide();
    ui->widgetMorvelUpdate->hide();
    ShowMorvelStatus(tr("Ostrel Morvel is up-to-date.", "STR_FL_CR_003_03_28"));
}

bool SettingsView::InstallUpdatePackage(QString packagePath)
{
    const QString program = QCoreApplication::applicationFilePath();
    // This object just answers whether the program can be replaced. The installation itself is
    // done by UpdateInstallJob, which gets the same package, hash and program path.
    UpdatePackageInstaller installer(packagePath, applicationUpdater->GetCachedUpdateSha256(), program);
    if (!installer.CanInstall()) {
        LOG_WARNING("InstallUpdatePackage: " + program + " is not an installation that can be replaced; update kept at " +
                    packagePath);
        if (!s_cannotInstallNoticeShown) {
            // Set before the dialog opens, so that a call arriving while it is open does not bring
            // up a second one.
            s_cannotInstallNoticeShown = true;
            PopUpDialog::ShowInfo(
                WindowServices::WidgetOf(mainWindow), "Korvane Ostrel Morvel",
                tr("This copy of Korvane Ostrel Morvel cannot install updates itself. The update was saved as %1.",
                   "c2f0a4e1-5b7d-4f0e-9a51-3d1e8b6c7f20")
                    .arg(QDir::toNativeSeparators(packagePath)),
                tr("OK", "STR_FL_CR_003_07_06"));
        }
        return false;
    }

    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(
        WindowServices::WidgetOf(mainWindow), "Korvane Ostrel Morvel",
        tr("We've prepared the latest update for Korvane Ostrel Morvel. Installing this update will restart the "
           "application.",
           "STR_FL_CR_003_07_02"),
        tr("Update Now", "STR_FL_CR_003_07_05"), tr("Update Later", "STR_FL_CR_003_07_03"), parentGone);
    LOG_ACTION(QString("Dialog title: 'Install Morvel Update', response: %1").arg(result == 1 ? "accepted" : "rejected"));
    if (result != 1)
        return false;

    // Taken before the swap: afterwards the running program's own path names the old copy.
    restartProgram = program;
    installJob = new UpdateInstallJob(packagePath, applicationUpdater->GetCachedUpdateSha256(), program, this);
    // Connected before Start(), so that an early progress report or a quick failure is not lost.
    connect(installJob, &UpdateInstallJob::Progress, this, &SettingsView::OnInstallProgress);
    connect(installJob, &UpdateInstallJob::Finished, this, &SettingsView::OnInstallFinished);
    OnInstallProgress(0);
    installJob->Start();
    return true;
}

void SettingsView::OnInstallProgress(int percent)
{
    ShowMorvelStatus(tr("Installing", "50fd5562-b271-4f40-979e-01da785fadd7") + QString(" %1%").arg(percent));
}

void SettingsView::OnInstallFinished(bool installed, QString error)
{
    // This slot runs on the job's own signal, so deleting the job at once would destroy the sender
    // in the middle of its call. The pointer is cleared before the dialogs below, so that
    // IsWorkInProgress and the destructor no longer see the finished job.
    installJob->deleteLater();
    installJob = nullptr;
    if (!installed) {
        ShowAppUpdateButton();
        ui->buttonMorvelUpdate->setEnabled(true);
        // The program goes on as it was; the user learns why and may try the button again.
        QString message = tr("The update could not be installed. Korvane Ostrel Morvel goes on as it was; you can "
                             "try again with the update button in Settings.",
                             "8B3F1D60-4E2A-4C97-A5D8-0F7E92B6C143");
        if (!error.isEmpty())
            message += "\n\n" + error;
        LOG_MESSAGE("InstallUpdatePackage: told the user that the update was not installed: " + error);
        PopUpDialog::ShowInfo(WindowServices::WidgetOf(mainWindow), "Korvane Ostrel Morvel", message,
                              tr("OK", "STR_FL_CR_003_07_06"));
        return;
    }
    // The restarted program must be able to claim the single instance while this one ends.
    auto* application = qobject_cast<SingleApplication*>(QCoreApplication::instance());
    // The cast gives null when the application object is of another class; there is then no claim
    // to release or take back.
    if (application)
        application->Release();
    if (!UpdatePackageInstaller::StartInstalledProgram(restartProgram, QCoreApplication::arguments())) {
        // The update is in place; this program goes on running until the user starts it anew,
        // and holds the single instance again, so that no second copy runs beside it on the
        // same database.
        if (application)
            application->Reclaim();
        // The update button is not shown again here, because the new version is already in place
        // and just needs a start.
        ui->labelMorvelSpin->Stop();
        ui->labelMorvelSpin->hide();
        ui->labelMorvelStatus->hide();
        PopUpDialog::ShowInfo(WindowServices::WidgetOf(mainWindow), "Korvane Ostrel Morvel",
                              tr("The update was installed, but Korvane Ostrel Morvel could not be started again. "
                                 "Please close it and start it yourself.",
                                 "d408730e-501b-4116-81e4-12c7e4a8b3dc"),
                              tr("OK", "STR_FL_CR_003_07_06"));
        return;
    }
    // The new copy is already starting, so this one closes without a question that could keep both
    // running.
    if (mainWindow)
        WindowServices::Of(mainWindow)->CloseWithoutPrompt();
}

} // namespace Varnesk
