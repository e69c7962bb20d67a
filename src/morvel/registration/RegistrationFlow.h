#pragma once

#include <QDate>
#include <QList>
#include <QNetworkReply>
#include <QVariant>
#include <QWidget>

#include "RegistrationStart.h"

class Ui_Registration;

namespace Varnesk {

class RegistrationErrorToolTip;

// The account pages shown over the whole main window: welcome, join, create account, log in,
// password reset, the terms and the privacy information. The user joins or signs in to the
// online account, says whether anonymous crash logs and usage information may be shared and
// accepts the terms; RegistrationDone() tells the owner to remove the flow. Only a presence
// marker of the typed password is stored (by the settings), never the password itself.
// Main thread only.
class RegistrationFlow : public QWidget, public RegistrationStart
{
    Q_OBJECT
public:
    RegistrationFlow(StartPage startPage, QWidget* parent);
    ~RegistrationFlow() override;

    // The day the age rule of account creation counts from; an invalid date (the default)
    // means today's local date.
    void SetToday(const QDate& today) { fixedToday = today; }

signals:
    void RegistrationDone();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_welcomePage_NextButton_clicked();
    void on_joinPage_noThanksButton_clicked();
    void on_joinPage_createAccountButton_clicked();
    void on_createAccount_cancelButton_clicked();
    void on_createAccount_createButton_clicked();
    void on_createAccount_privacyInfoLinkButton_clicked();
    void on_createAccount_alreadyHaveAccount_clicked();
    void OnCreateAccountCountrySelected(const QString& text, const QVariant& data);
    void OnCreateAccountSuccess();
    void OnCreateAccountNetworkError(QNetworkReply::NetworkError error);
    void OnCreateAccountEmailAlreadyInUse();
    void OnCreateAccountWeakPassword();
    void on_logIn_cancelButton_clicked();
    void on_logIn_dontHaveAccount_clicked();
    void on_logIn_privacyInfoLink_clicked();
    void on_logIn_logInButton_clicked();
    void on_logIn_forgotPasswordLink_clicked();
    void OnLogInSuccess();
    void OnLogInInvalidCredentials();
    void OnLogInNetworkError(QNetworkReply::NetworkError error);
    void on_resetPassword_back_clicked();
    void on_resetPassword_send_clicked();
    void on_emailSentPage_ok_clicked();
    void OnResetPasswordSuccess();
    void OnResetPasswordUnknownEmail();
    void OnResetPasswordNetworkError(QNetworkReply::NetworkError error);
    void on_informationAndPrivacy_back_clicked();
    void OnTermsAndConditionAccepted();
    void OnNoNetwork();
    void Back();
    void EnableAllPages();
    void DisableCurrentPage();

private:
    void GoTo(QWidget* page);
    void ShowError(QWidget* target, const QString& text);
    void ClearErrors();
    void RepositionErrorMessages();
    void EnableAll(QWidget* page, bool enable);
    void GoToTermsAndCondition();
    void GoToPrivacyInfo();
    void InitTermsAndCondition();
    void InitCreateAccountCountryList();
    void InitCreateAccountGenderList();
    void GoToCleanCreateAccountPage();
    bool IsCountryUS() const;
    bool CreateAccountCheckInputsValid();
    void GoToCleanLogInPage();
    // A modal message with an OK button only.
    void ShowMessage(const QString& title, const QString& text, const QString& okText);

    Ui_Registration* ui;
    QList<RegistrationErrorToolTip*> errorToolTips;
    QList<QWidget*> backStack;
    QDate fixedToday;
};

} // namespace Varnesk
