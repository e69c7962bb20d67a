/*
 * Drives the account pages held in one stacked widget: GoTo shows a page and pushes it onto the
 * back stack, Back pops it and shows the one below. A form page checks its fields, sends a JSON
 * body through a request object and is disabled, to be enabled again by the request's Finished
 * signal. The other signals of the request lead to slots that move on, open a dialog or put a
 * bubble beside a field. Sign-up and log-in pass the sharing choice and the credentials to the
 * settings before the terms are shown, and accepting the terms emits RegistrationDone.
 */
#include "RegistrationFlow.h"

#include "ConfigService.h"
#include "LogInRestRequest.h"
#include "Logger.h"
#include "OstrelMorvelButton.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "RegistrationErrorToolTip.h"
#include "ResetPasswordRestRequest.h"
#include "SignUpRestRequest.h"
#include "Utils.h"
#include "ui_Registration.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QSpacerItem>

#include <json/value.h>

namespace Varnesk {

namespace {

const char* const KCountryListPath = ":/resources/registration/country_list.txt";
const char* const KTermsPage = "generaltermsconditions";
const char* const KPrivacyPage = "yourinformationprivacy";
// The legal pages of a locale without a translation of its own.
const char* const KFallbackLocale = "en_GB";
// The refusal message spells out this number, so the text and its translations must change with
// it.
const int KMinimumAge = 13;
// The local message and the translated one both spell out this number, so they must change with
// it.
const int KMinimumPasswordLength = 6;
const int KLegalBarWidth = 560;

// The page of the current locale, or the English one when the resources have none for it.
QUrl LegalPageUrl(const char* page)
{
    // %1 is the page and %2 the locale name: the terms for de_DE are looked up as
    // ":/resources/registration/generaltermsconditions.de_DE.html".
    const QString path = QString(":/resources/registration/%1.%2.html");
    QString file = path.arg(page, QLocale().name());
    if (!QFile::exists(file))
        file = path.arg(page, KFallbackLocale);
    // QFile understands a path that starts with ":/", while a QUrl needs the scheme, so "qrc" in
    // front gives "qrc:/resources/...".
    return QUrl("qrc" + file);
}

// Asked for at each use, so the flow keeps no settings pointer of its own.
OstrelMorvelSettings* Settings()
{
    return OstrelMorvelSettings::Current();
}

} // namespace

RegistrationFlow::RegistrationFlow(StartPage startPage, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_Registration)
{
    // Also connects the slots named on_<object>_<signal> by name. Renaming a widget in the form or
    // a slot here breaks such a link without a compile error.
    ui->setupUi(this);

    for (QWidget* link : {static_cast<QWidget*>(ui->createAccount_alreadyHaveAccount),
                          static_cast<QWidget*>(ui->logIn_dontHaveAccount),
                          static_cast<QWidget*>(ui->logIn_forgotPasswordLink)})
        link->setCursor(Utils::GetKVCursor(Utils::PointHand));

    // Each list is filled once, here; later visits to the page reset the selection and do not add
    // the items again.
    InitCreateAccountCountryList();
    InitCreateAccountGenderList();
    // Shown again by OnCreateAccountCountrySelected when the country asks for it.
    ui->createAccount_dateOfBirth->hide();
    InitTermsAndCondition();

    switch (startPage) {
    case SPCreateAccount:
        GoToCleanCreateAccountPage();
        break;
    case SPLogIn:
        ClearErrors();
        ui->stackedWidget->setCurrentWidget(ui->logInPage);
        backStack.append(ui->logInPage);
        break;
    default:
        // The form's initial page stays in view but is not on the back stack, so the first page
        // reached through GoTo becomes the bottom entry.
        break;
    }

    // When the flow opens directly on one of these pages, Cancel also ends it; otherwise Cancel
    // only leads to the join page.
    if (startPage == SPLogIn || startPage == SPCreateAccount) {
        // After the form's own connections, so that the page's Cancel slot runs first.
        connect(ui->logIn_cancelButton, &QPushButton::clicked, this, &RegistrationFlow::RegistrationDone);
        connect(ui->createAccount_cancelButton, &QPushButton::clicked, this, &RegistrationFlow::RegistrationDone);
    }
}

RegistrationFlow::~RegistrationFlow()
{
    // The widgets are children of the flow and are destroyed with it; this frees only the struct
    // that holds their pointers.
    delete ui;
}

// Navigation ------------------------------------------------------------------------------

void RegistrationFlow::GoTo(QWidget* page)
{
    // The bubbles are children of the flow and not of the page, so without this they would stay on
    // top of the next one.
    ClearErrors();
    ui->stackedWidget->setCurrentWidget(page);
    // Pushed on each visit, even when the page is already on the stack, so Back follows the real
    // order of visits.
    backStack.append(page);
}

void RegistrationFlow::Back()
{
    // Two entries are needed, the current page and the one to return to. With join, create account
    // and privacy on the stack, Back removes privacy and shows create account with its inputs as
    // they were.
    if (backStack.size() < 2) {
        LOG_ERROR("Back stack is empty.");
        return;
    }
    backStack.removeLast();
    ui->stackedWidget->setCurrentWidget(backStack.last());
}

void RegistrationFlow::keyPressEvent(QKeyEvent* event)
{
    // Other keys stop here as well: the base handler, which would ignore the event and so pass it
    // on to the parent, is not called.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QWidget* current = ui->stackedWidget->currentWidget();
    QPushButton* button = nullptr;
    if (current == ui->createAccount)
        button = ui->createAccount_createButton;
    else if (current == ui->logInPage)
        button = ui->logIn_logInButton;
    else if (current == ui->resetPassword)
        button = ui->resetPassword_send;
    // The remaining pages have no default button, so Enter does nothing there.
    if (!button)
        return;
    // click() has no effect on a disabled button, so pressing Enter while the page is disabled for
    // a request does not send another.
    button->click();
    button->setFocus(Qt::OtherFocusReason);
}

void RegistrationFlow::resizeEvent(QResizeEvent*)
{
    // Bubbles are placed by coordinates and not by a layout, so they do not follow their fields on
    // their own.
    RepositionErrorMessages();
}

// Error tool tips -------------------------------------------------------------------------

void RegistrationFlow::ShowError(QWidget* target, const QString& text)
{
    // The flow is the parent, not the field, because a child would be clipped to the field's own
    // rectangle.
    auto* toolTip = new RegistrationErrorToolTip(target, text, this);
    errorToolTips.append(toolTip);
    toolTip->Reposition();
    toolTip->show();
}

void RegistrationFlow::ClearErrors()
{
    for (RegistrationErrorToolTip* toolTip : errorToolTips) {
        // Deletion waits for the event loop, so the bubble is hidden now to vanish at once.
        toolTip->hide();
        toolTip->deleteLater();
    }
    // The pointers must leave the list here, or a later reposition would reach deleted bubbles.
    errorToolTips.clear();
}

void RegistrationFlow::RepositionErrorMessages()
{
    for (RegistrationErrorToolTip* toolTip : errorToolTips)
        toolTip->Reposition();
}

// Pages around a request ------------------------------------------------------------------

void RegistrationFlow::EnableAll(QWidget* page, bool enable)
{
    // findChildren descends the whole tree, and the page's own flag is left alone. Enabling
    // reaches each descendant, so a control that was disabled for another reason does not stay so
    // after a request.
    for (QWidget* child : page->findChildren<QWidget*>())
        child->setEnabled(enable);
}

// Enables all three request pages and not just the current one, since a success slot may have
// changed the page by the time this runs.
void RegistrationFlow::EnableAllPages()
{
    EnableAll(ui->createAccount, true);
    EnableAll(ui->logInPage, true);
    EnableAll(ui->resetPassword, true);
}

void RegistrationFlow::DisableCurrentPage()
{
    EnableAll(ui->stackedWidget->currentWidget(), false);
}

void RegistrationFlow::ShowMessage(const QString& title, const QString& text, const QString& okText)
{
    bool parentGone = false;
    PopUpDialog::ShowDialog(this, title, text, okText, tr(""), parentGone, PopUpDialog::DI_None);
}

// Shared by sign-up, log-in and password reset, so the text names no particular action.
void RegistrationFlow::OnNoNetwork()
{
    LOG_TRACE("No network. ");
    ShowMessage(tr("NO INTERNET CONNECTION", "STR_FL_CR_000_12_1"),
                tr("Please make sure you have an internet connection then try again.", "STR_FL_CR_000_12_2"),
                tr("OK", "STR_FL_CR_000_12_3"));
}

// Welcome and join pages ------------------------------------------------------------------

void RegistrationFlow::on_welcomePage_NextButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Welcome page next button clicked. ");
    GoTo(ui->joinPage);
}

void RegistrationFlow::on_joinPage_createAccountButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Join page create account button clicked. ");
    GoToCleanCreateAccountPage();
}

void RegistrationFlow::on_joinPage_noThanksButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Join page No Thanks button clicked. ");
    bool parentGone = false;
    const int result = PopUpDialog::ShowDialog(
        this, tr("KORVANE OSTREL MORVEL", "STR_FL_CR_000_08_01"),
        tr("Do you want to share anonymous crash logs and app info to help us improve the app?", "STR_FL_CR_000_08_02"),
        tr("Yes", "STR_FL_CR_000_08_04"), tr("No", "STR_FL_CR_000_08_03"), parentGone, PopUpDialog::DI_None);
    // Only a result of 1 stores consent; any other result stores a refusal.
    Settings()->SetShareAnonInfoAccepted(result == 1);
    // Declining an account still leads through the terms, and accepting them ends the flow without
    // credentials having been stored on this path.
    GoToTermsAndCondition();
}

// Legal pages -----------------------------------------------------------------------------

void RegistrationFlow::InitTermsAndCondition()
{
    // The bar is put inside the terms text and built after setupUi has connected slots by name, so
    // both buttons are connected by hand below.
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* back = new OstrelMorvelButton(bar);
    back->setObjectName("termsAndCondition_back");
    back->setType(OstrelMorvelButton::BT_Secondary);
    back->setText(tr("Back", "STR_FL_CR_000_07a_02a"));
    connect(back, &QPushButton::clicked, this, &RegistrationFlow::Back);
    auto* accept = new OstrelMorvelButton(bar);
    accept->setObjectName("termsAndCondition_accept");
    accept->setText(tr("Accept", "STR_FL_CR_000_07a_02b"));
    connect(accept, &QPushButton::clicked, this, &RegistrationFlow::OnTermsAndConditionAccepted);
    layout->addWidget(back);
    // The expanding spacer takes up the free width and pushes Back and Accept to opposite ends of
    // the bar.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(accept);
    bar->setFixedWidth(KLegalBarWidth);
    ui->termsAndConditionText->Insert(bar);
}

void RegistrationFlow::GoToTermsAndCondition()
{
    // Loaded on each visit, so the text fits the locale in force at that moment, and before GoTo,
    // so the page is not switched to first.
    ui->termsAndConditionText->Load(LegalPageUrl(KTermsPage));
    GoTo(ui->termsAndCondition);
}

void RegistrationFlow::GoToPrivacyInfo()
{
    ui->textBrowser->Load(LegalPageUrl(KPrivacyPage));
    // Create account and log in both lead here; the back stack remembers which one, so Back needs
    // no case of its own.
    GoTo(ui->informationAndPrivacy);
}

void RegistrationFlow::on_informationAndPrivacy_back_clicked()
{
    LOG_ACTION("RegistrationFlow: Information and privacy Back button clicked. ");
    Back();
}

void RegistrationFlow::OnTermsAndConditionAccepted()
{
    LOG_ACTION("RegistrationFlow: Terms and condition accepted. ");
    // Stored before the signal, because the owner may remove the flow in response to it.
    Settings()->SetTermsAndConditionAccepted(true);
    emit RegistrationDone();
}

// Create-account page ---------------------------------------------------------------------

void RegistrationFlow::InitCreateAccountCountryList()
{
    ui->createAccount_countryList->setText(tr("Country", "STR_FL_CR_000_02a_04e"));
    QFile file(KCountryListPath);
    // Without the file the list gets no countries, and the connection below is not made either.
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // A line "us: United States" becomes the item "United States" with the data "US". Blank
        // lines and lines with no colon or more than one do not give two parts and are skipped, so
        // a name must not contain a colon. The bytes are read as Latin-1.
        const QStringList parts = QString::fromLatin1(line.constData()).split(':', Qt::KeepEmptyParts);
        if (parts.size() != 2)
            continue;
        // Upper case matters: the checks for the United States compare the data with "US" exactly.
        ui->createAccount_countryList->AddItem(parts[1].trimmed(), parts[0].trimmed().toUpper(), false);
    }
    connect(ui->createAccount_countryList, &OstrelMorvelDropDownMenu::activated, this,
            &RegistrationFlow::OnCreateAccountCountrySelected);
}

void RegistrationFlow::InitCreateAccountGenderList()
{
    // The label is translated, while "M" or "F" is the data that goes into the sign-up request.
    ui->createAccount_GenderList->AddItem(tr("Male", "STR_FL_CR_000_02c_02"), "M", false);
    ui->createAccount_GenderList->AddItem(tr("Female", "STR_FL_CR_000_02c_03"), "F", false);
}

void RegistrationFlow::OnCreateAccountCountrySelected(const QString&, const QVariant& data)
{
    // Tests the item's data and not its text, so the result does not depend on how the country
    // name is written.
    ui->createAccount_dateOfBirth->setVisible(data.toString() == "US");
    // Showing or hiding the field can shift its neighbours, and open bubbles have to move with
    // them.
    RepositionErrorMessages();
}

bool RegistrationFlow::IsCountryUS() const
{
    return ui->createAccount_countryList->GetSelectedUserData().toString() == "US";
}

bool RegistrationFlow::CreateAccountCheckInputsValid()
{
    bool valid = ui->createAccount_firstName->ValidateMinTextLength(1);
    // The call stands before "&& valid" on purpose: each validator runs and can mark its field
    // even after an earlier one has failed. The other way round, checking would stop at the first
    // bad field.
    valid = ui->createAccount_lastName->ValidateMinTextLength(1) && valid;
    valid = ui->createAccount_email->ValidateInput() && valid;
    if (!ui->createAccount_password->ValidateMinTextLength(KMinimumPasswordLength)) {
        // Checked here before the service sees it; the service's own refusal is translated.
        ShowError(ui->createAccount_password, "Your password must be at least 6 characters long.");
        valid = false;
    }
    valid = ui->createAccount_countryList->ValidateItemSelected() && valid;
    // Hidden for other countries, where no date is demanded. isVisible is also false while the
    // whole page is hidden, so this check counts on the page being the current one.
    if (ui->createAccount_dateOfBirth->isVisible())
        valid = ui->createAccount_dateOfBirth->ValidateInput() && valid;
    valid = ui->createAccount_GenderList->ValidateItemSelected() && valid;
    return valid;
}

// The way in for a fresh start. Returning through Back does not pass here and so keeps what was
// typed.
void RegistrationFlow::GoToCleanCreateAccountPage()
{
    ui->createAccount_firstName->Clear();
    ui->createAccount_lastName->Clear();
    ui->createAccount_email->Clear();
    ui->createAccount_password->Clear();
    ui->createAccount_countryList->Clear();
    ui->createAccount_dateOfBirth->Clear();
    ui->createAccount_GenderList->Clear();
    // Both choices start ticked on each fresh entry, whatever was chosen before.
    ui->createAccount_helpImprove->setChecked(true);
    ui->createAccount_news->setChecked(true);
    GoTo(ui->createAccount);
}

void RegistrationFlow::on_createAccount_createButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Create account Create button clicked. ");
    // Removes the bubbles of the previous attempt, including those raised by an answer of the
    // service.
    ClearErrors();
    if (!CreateAccountCheckInputsValid())
        return;

    // An invalid date, as from an empty field, skips the age rule and leaves the birth date out of
    // the request.
    const QDate birthDate = ui->createAccount_dateOfBirth->GetDate();
    const QDate today = fixedToday.isValid() ? fixedToday : QDate::currentDate();
    if (birthDate.isValid() && birthDate.addYears(KMinimumAge) >= today && IsCountryUS()) {
        ShowMessage(tr("CAN'T CREATE ACCOUNT", "STR_FL_CR_000_03_01"),
                    tr("You must be 13 or older to create a Korvane Fenwix account.", "STR_FL_CR_000_03_02"),
                    tr("OK", "STR_FL_CR_000_03_03a"));
        return;
    }

    Json::Value user(Json::objectValue);
    // Outer spaces are cut from the address and the names, but the password below is sent exactly
    // as typed, as a space may belong to it.
    user["email"] = ui->createAccount_email->text().trimmed().toStdString();
    user["first_name"] = ui->createAccount_firstName->text().trimmed().toStdString();
    user["last_name"] = ui->createAccount_lastName->text().trimmed().toStdString();
    user["country_code"] = ui->createAccount_countryList->GetSelectedUserData().toString().toStdString();
    // A locale "en_GB" is sent as "en_gb".
    user["locale"] = QLocale().name().toLower().toStdString();
    user["gender"] = ui->createAccount_GenderList->GetSelectedUserData().toString().toStdString();
    // Sent as a string, not as a JSON boolean.
    user["newsletter"] = ui->createAccount_news->isChecked() ? "true" : "false";
    // Without a valid date the key is left out altogether and not sent empty.
    if (birthDate.isValid())
        user["birthdate"] = birthDate.toString("yyyy-MM-dd").toStdString();
    Json::Value body(Json::objectValue);
    body["user"] = user;
    body["password"] = ui->createAccount_password->text().toStdString();

    // As a child of the flow, the request does not outlive it.
    auto* request = new SignUpRestRequest(this);
    connect(request, &SignUpRestRequest::Success, this, &RegistrationFlow::OnCreateAccountSuccess);
    connect(request, &SignUpRestRequest::Failed, this, &RegistrationFlow::OnCreateAccountNetworkError);
    connect(request, &SignUpRestRequest::EmailAlreadyInUse, this, &RegistrationFlow::OnCreateAccountEmailAlreadyInUse);
    connect(request, &SignUpRestRequest::WeakPassword, this, &RegistrationFlow::OnCreateAccountWeakPassword);
    connect(request, &SignUpRestRequest::NoNetwork, this, &RegistrationFlow::OnNoNetwork);
    // Independent of the slots for the single outcomes, none of which enables the page itself.
    connect(request, &SignUpRestRequest::Finished, this, &RegistrationFlow::EnableAllPages);
    request->SendRequest(body);
    // Keeps the user from changing the fields, which the success slot reads again, and from
    // sending twice.
    EnableAll(ui->stackedWidget->currentWidget(), false);
}

void RegistrationFlow::OnCreateAccountSuccess()
{
    LOG_TRACE("Sign up success");
    // The choice is stored only once the account exists; a failed attempt leaves the setting as it
    // was.
    Settings()->SetShareAnonInfoAccepted(ui->createAccount_helpImprove->isChecked());
    Settings()->SetUserCredentials(ui->createAccount_email->text(), ui->createAccount_password->text());
    GoToTermsAndCondition();
}

void RegistrationFlow::OnCreateAccountNetworkError(QNetworkReply::NetworkError error)
{
    // The code goes to the log only; the user gets a general text. No single field is to blame, so
    // a dialog is used and not a bubble.
    LOG_ERROR("Create account network error: " + QString::number(static_cast<int>(error)));
    ShowMessage(tr("OOPS, SOMETHING WENT WRONG", "FL_CR_000_10_1"),
                tr("Something went wrong while we were trying to create your account. Please try again.",
                   "FL_CR_000_10_2"),
                tr("OK", "FL_CR_000_10_3"));
}

void RegistrationFlow::OnCreateAccountEmailAlreadyInUse()
{
    LOG_TRACE("Failed to create account. Email address already in use.");
    // The bubble stays until the next press on Create or a change of page through GoTo.
    ShowError(ui->createAccount_email,
              tr("A Korvane Fenwix account that uses this email address already exists.", "STR_FL_CR_000_02a_8a"));
}

void RegistrationFlow::OnCreateAccountWeakPassword()
{
    LOG_TRACE("Failed to create account. Week password.");
    // Reached when the service refuses a password that the local length check let through.
    ShowError(ui->createAccount_password,
              tr("Your password must be at least 6 characters long.", "STR_FL_CR_000_02a_8b"));
}

void RegistrationFlow::on_createAccount_cancelButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Create account Cancel button clicked.");
    // The inputs are left in place; GoToCleanCreateAccountPage empties them on the next entry.
    GoTo(ui->joinPage);
}

void RegistrationFlow::on_createAccount_privacyInfoLinkButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Create account Privacy info button clicked");
    GoToPrivacyInfo();
}

void RegistrationFlow::on_createAccount_alreadyHaveAccount_clicked()
{
    LOG_ACTION("RegistrationFlow: Create account Already have account clicked. ");
    GoToCleanLogInPage();
}

// Log-in, reset-password and e-mail-sent pages --------------------------------------------

void RegistrationFlow::GoToCleanLogInPage()
{
    ui->logIn_email->clear();
    ui->logIn_password->clear();
    ui->logIn_helpUsImprove->setChecked(true);
    GoTo(ui->logInPage);
}

void RegistrationFlow::on_logIn_logInButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Log in button clicked. ");
    // Both validators run before the results are combined, so one press checks both fields.
    const bool emailValid = ui->logIn_email->ValidateInput();
    const bool passwordValid = ui->logIn_password->ValidateNotEmpty();
    if (!emailValid || !passwordValid) {
        LOG_MESSAGE("Field validation failed. ");
        return;
    }

    Json::Value body(Json::objectValue);
    // The address is trimmed and put in lower case, while the password goes out unchanged.
    body["email"] = ui->logIn_email->text().trimmed().toLower().toStdString();
    body["password"] = ui->logIn_password->text().toStdString();
    // A string, like the newsletter value of the sign-up request.
    body["remember_me"] = "true";

    auto* request = new LogInRestRequest(this);
    connect(request, &LogInRestRequest::Success, this, &RegistrationFlow::OnLogInSuccess);
    connect(request, &LogInRestRequest::NoNetwork, this, &RegistrationFlow::OnNoNetwork);
    connect(request, &LogInRestRequest::InvalidCredentials, this, &RegistrationFlow::OnLogInInvalidCredentials);
    connect(request, &LogInRestRequest::Failed, this, &RegistrationFlow::OnLogInNetworkError);
    connect(request, &LogInRestRequest::Finished, this, &RegistrationFlow::EnableAllPages);
    request->SendRequest(body);
    // The success slot reads the address and password from the page again, so they must not change
    // until the answer is there.
    EnableAll(ui->stackedWidget->currentWidget(), false);
}

void RegistrationFlow::OnLogInSuccess()
{
    LOG_TRACE("Log in success. ");
    // From the log-in page's own check box, which is separate from the one for creating an
    // account.
    Settings()->SetShareAnonInfoAccepted(ui->logIn_helpUsImprove->isChecked());
    Settings()->SetUserCredentials(ui->logIn_email->text(), ui->logIn_password->text());
    GoToTermsAndCondition();
}

void RegistrationFlow::OnLogInInvalidCredentials()
{
    LOG_TRACE("Log in invalid credentials. ");
    // The message is about the pair and does not say which of the two is wrong; the e-mail field
    // merely anchors the bubble.
    ShowError(ui->logIn_email, tr("Your Korvane Fenwix email and password don't match.", "STR_FL_CR_000_06_01"));
}

void RegistrationFlow::OnLogInNetworkError(QNetworkReply::NetworkError error)
{
    LOG_TRACE("Log in Network error: " + QString::number(static_cast<int>(error)));
    ShowMessage(tr("UNABLE TO LOG IN", "STR_FL_CR_000_16_1"),
                tr("Something went wrong while you were logging in. Please try again.", "STR_FL_CR_000_16_2"),
                tr("OK", "STR_FL_CR_000_16_3"));
}

void RegistrationFlow::on_logIn_cancelButton_clicked()
{
    LOG_ACTION("RegistrationFlow: Log in Cancel button clicked. ");
    GoTo(ui->joinPage);
}

void RegistrationFlow::on_logIn_dontHaveAccount_clicked()
{
    LOG_ACTION("RegistrationFlow: Log in Dont have account clicked. ");
    // Starts with empty fields; nothing typed for logging in is carried over.
    GoToCleanCreateAccountPage();
}

void RegistrationFlow::on_logIn_privacyInfoLink_clicked()
{
    LOG_ACTION("RegistrationFlow: Log in privacy info link clicked. ");
    GoToPrivacyInfo();
}

void RegistrationFlow::on_logIn_forgotPasswordLink_clicked()
{
    LOG_ACTION("RegistrationFlow: Log in Forgot password link clicked. ");
    // The address typed on the log-in page is not copied to the reset page.
    GoTo(ui->resetPassword);
}

void RegistrationFlow::on_resetPassword_send_clicked()
{
    LOG_ACTION("RegistrationFlow: Reset password button pressed");
    // A refused address ends here, before a request is created.
    if (!ui->resetPassword_email->ValidateInput())
        return;

    Json::Value body(Json::objectValue);
    body["email"] = ui->resetPassword_email->text().toStdString();

    auto* request = new ResetPasswordRestRequest(this);
    connect(request, &ResetPasswordRestRequest::Success, this, &RegistrationFlow::OnResetPasswordSuccess);
    connect(request, &ResetPasswordRestRequest::UnknownEmail, this, &RegistrationFlow::OnResetPasswordUnknownEmail);
    connect(request, &ResetPasswordRestRequest::Failed, this, &RegistrationFlow::OnResetPasswordNetworkError);
    connect(request, &ResetPasswordRestRequest::NoNetwork, this, &RegistrationFlow::OnNoNetwork);
    connect(request, &ResetPasswordRestRequest::Finished, this, &RegistrationFlow::EnableAllPages);
    // Unlike the sign-up and log-in requests, this one takes a key along with the body.
    request->SendRequest(CSKey::kResetPassword, body);
    EnableAll(ui->stackedWidget->currentWidget(), false);
}

void RegistrationFlow::OnResetPasswordSuccess()
{
    LOG_TRACE("Reset password success. ");
    QString text = tr("We've sent an email to #emailAddress$ with instructions for resetting your password.",
                      "STR_FL_CR_000_05c_02");
    // Filled in after translation, so the lookup uses a constant source text. Each translation
    // must keep "#emailAddress$" unchanged, or the address will not appear.
    text.replace("#emailAddress$", ui->resetPassword_email->text(), Qt::CaseSensitive);
    ui->emailSentPage_description->setText(text);
    GoTo(ui->emailSentPage);
}

void RegistrationFlow::OnResetPasswordUnknownEmail()
{
    LOG_TRACE("Reset password unknown email. ");
    // The page stays as it is, so the address can be corrected and sent again.
    ShowError(ui->resetPassword_email, tr("Invalid email address.", "STR_FL_CR_000_05b_01"));
}

void RegistrationFlow::OnResetPasswordNetworkError(QNetworkReply::NetworkError error)
{
    LOG_TRACE("Reset password Network error: " + QString::number(static_cast<int>(error)));
    ShowMessage(tr("UNABLE TO RESET PASSWORD", "STR_FL_CR_000_17_1"),
                tr("Something went wrong while you were resetting your password.", "STR_FL_CR_000_17_2"),
                tr("OK", "STR_FL_CR_000_17_3"));
}

void RegistrationFlow::on_resetPassword_back_clicked()
{
    LOG_ACTION("RegistrationFlow: Reset password Back button clicked. ");
    // Leaving by this button forgets the address, so the next visit starts with an empty field.
    ui->resetPassword_email->clear();
    // Goes forward to the log-in page and does not pop the stack, which also clears any bubble.
    GoTo(ui->logInPage);
}

void RegistrationFlow::on_emailSentPage_ok_clicked()
{
    LOG_ACTION("RegistrationFlow: Reset email sent page ok button clikced. ");
    // The log-in page comes back as it was left, with the fields still filled in.
    GoTo(ui->logInPage);
}

} // namespace Varnesk
