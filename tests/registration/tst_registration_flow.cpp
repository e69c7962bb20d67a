// The account pages against a local HTTPS server standing in for the account service (the
// cached configuration document points the service keys at it). Pop-ups are answered by the
// test as they come up.
#include "ConfigService.h"
#include "DateLineEdit.h"
#include "EmailLineEdit.h"
#include "LocalHttpsServer.h"
#include "LogCapture.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "PasswordLineEdit.h"
#include "PopUpDialog.h"
#include "RegistrationCalendar.h"
#include "RegistrationCheckBox.h"
#include "RegistrationDescription.h"
#include "RegistrationDropDown.h"
#include "RegistrationErrorToolTip.h"
#include "RegistrationFlow.h"
#include "RegistrationHtmlView.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QStandardPaths>
#include <QTranslator>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QTcpServer>
#include <QtTest>

#include <json/reader.h>

#include <memory>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;

namespace {

// Drives the registration flow as a user would, by filling fields and clicking buttons, and
// compares the page shown, the stored settings and the JSON that reaches the server. For each
// test, init() starts a fresh server, points the service addresses at it and resets the settings,
// and Open() then builds a flow in its own window. Widgets are found by object name. Requests are
// counted from 0 within a test, and a page's button being enabled again is the sign that its
// request has finished. A timer answers pop-ups meanwhile, so the choice must be set before the
// click that raises one.
const char* const kSignUpPath = "/service/webapi/v2/user";
const char* const kLogInPath = "/service/webapi/v2/auth/user/login";
const char* const kResetPath = "/service/webapi/v2/auth/user/start_password_reset";
// The tests also search the log and the settings file for this text, so it must be one that would
// not turn up there by chance.
const char* const KPassword = "Zq7#secret-Wk";

// Text that does not parse, such as the empty body of a request that never came, gives a null
// value, and reading fields from it yields empty strings.
Json::Value ParseJson(const QByteArray& bytes)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &value, &errors);
    return value;
}

// asString() also turns numbers and booleans into text. Where the JSON type matters, the tests
// therefore check isString() as well.
QString Str(const Json::Value& value)
{
    return QString::fromStdString(value.asString());
}

// Marks every text the flow's own code translates, so that a test can tell translated texts
// from fixed English ones.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The context is the class name with its namespace, as tr() passes it. Texts of other
        // classes are left unmarked, and so are empty ones.
        if (QByteArray(context) == "Varnesk::RegistrationFlow" && sourceText && *sourceText)
            return QString("[t] ") + QString::fromUtf8(sourceText);
        // A null string tells Qt that there is no translation here, and it goes on to the source
        // text.
        return QString();
    }
    // QTranslator counts itself as empty until a file is loaded, and this one makes its texts in
    // code.
    bool isEmpty() const override { return false; }
};

// Records the URLs that reach the desktop's URL handler.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by name: legalPageLinks() passes "Open" as a string, so a rename here must be made
    // there too.
    void Open(const QUrl& url) { opened << url; }
};

} // namespace

class TestRegistrationFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startPages_data();
    void startPages();
    void noThanksStoresShareFlagThenTerms_data();
    void noThanksStoresShareFlagThenTerms();
    void cancelOnLogIn_data();
    void cancelOnLogIn();
    void returnKey_data();
    void returnKey();
    void returnWhileRequestRuns();

    void createAccountChecks_data();
    void createAccountChecks();
    void ageRule_data();
    void ageRule();
    void createAccountBody();
    void createAccountRefusals_data();
    void createAccountRefusals();
    void createAccountSuccess();

    void logInSuccess();
    void logInEmptyPassword();
    void logInRefusals();
    void logInUnreachableOrInsecure_data();
    void logInUnreachableOrInsecure();
    void resetPassword();
    void toolTipsFollowTheirFields();

    void legalPageLocale_data();
    void legalPageLocale();
    void legalPageLinks();

    void calendar();
    void toolTipShape();
    void toolTipHiddenTarget();
    void countryList();

private:
    // A flow at that start page in a shown window of the form's size.
    RegistrationFlow* Open(int startPage);
    // Looks a widget up by object name and type below the flow. A wrong name or a type that does
    // not match gives null, with a warning that names the widget. It needs a flow, so Open() has
    // to come first.
    template <class T = QWidget>
    T* W(const char* name) const
    {
        T* widget = m_flow->findChild<T*>(name);
        if (!widget)
            qWarning("No widget %s", name);
        return widget;
    }
    QString CurrentPage() const { return W<QStackedWidget>("stackedWidget")->currentWidget()->objectName(); }
    QList<RegistrationErrorToolTip*> ToolTips() const;
    // Answers every pop-up as it comes up: accept or reject, noting its title.
    void AnswerPopUps(bool accept);
    void FillCreateAccount(const QString& country = "GB");
    void SelectCountry(const QString& code);
    // Waits for the next request the server receives and returns it.
    LocalHttpsServer::Request WaitForRequest(int before);
    void WaitUntilEnabled(const char* button);
    QString ConfText() const;

    // Made once in initTestCase() and used by the server of each test.
    VarneskTest::TestCertificates m_certificates;
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through the widget tree, hence a plain pointer that cleanup() clears.
    RegistrationFlow* m_flow = nullptr;
    QTimer m_answerer;
    bool m_accept = true;
    // Titles of the pop-ups answered in the current test, in order. Comparing the whole list also
    // proves that no further one came up.
    QStringList m_popUps;
};

void TestRegistrationFlow::initTestCase()
{
    QVERIFY(m_certificates.Make());
    // The authority that signed the server's certificate has to be trusted before any page
    // connects, or the HTTPS requests would fail before a reply arrives.
    QVERIFY(m_certificates.TrustCa());
    m_answerer.setInterval(20);
    // The timer also fires inside the event loop a modal pop-up runs, so a click that opens one
    // can return without anybody at the screen.
    connect(&m_answerer, &QTimer::timeout, this, [this]() {
        if (PopUpDialog* popUp = PopUpDialog::ActivePopUp()) {
            // A pop-up can be the active one without being on the screen. Skipping it until it
            // shows keeps its title from being noted too early.
            if (!popUp->isVisible())
                return;
            m_popUps << popUp->GetDialogTitle();
            if (m_accept)
                popUp->accept();
            else
                popUp->reject();
        }
    });
}

void TestRegistrationFlow::init()
{
    // Set again for each test because some of them change the default locale and do not put it
    // back.
    QLocale::setDefault(QLocale("en_GB"));
    m_popUps.clear();
    m_accept = true;
    m_answerer.start();
    // A new server per test starts with no requests and no prepared replies, which is why the
    // tests can count from 0.
    m_server = std::make_unique<LocalHttpsServer>(m_certificates);
    QVERIFY(m_server->Start());
    QVERIFY(VarneskTest::UseServiceAddresses(OstrelMorvelApp::Instance()->GetConfigService(),
                                             {{CSKey::kUserCreate, m_server->Url(kSignUpPath)},
                                              {CSKey::kAuthenticateUser, m_server->Url(kLogInPath)},
                                              {CSKey::kResetPassword, m_server->Url(kResetPath)}}));
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    // The settings belong to the application object and outlive a test, so what the last one
    // accepted or logged in with is wiped here.
    settings->SetTermsAndConditionAccepted(false);
    settings->SetShareAnonInfoAccepted(false);
    settings->SetUserCredentials(QString(), QString());
}

void TestRegistrationFlow::cleanup()
{
    // Stopped first, so no pop-up is answered while the window is being taken down. The window
    // goes before the server, so no page is left when the server closes its connections.
    m_answerer.stop();
    m_flow = nullptr;
    m_window.reset();
    m_server.reset();
}

// Builds a flow in a new window and remembers it for W() and the other helpers. It returns without
// waiting for the window to be exposed.
RegistrationFlow* TestRegistrationFlow::Open(int startPage)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(1007, 657);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The number is cast without a check, which lets startPages() pass 7, a start page the flow
    // does not know.
    m_flow = new RegistrationFlow(RegistrationFlow::StartPage(startPage), m_window.get());
    layout->addWidget(m_flow);
    m_window->show();
    return m_flow;
}

QList<RegistrationErrorToolTip*> TestRegistrationFlow::ToolTips() const
{
    QList<RegistrationErrorToolTip*> shown;
    // Tool tips that have been hidden are still children of the flow, so visibility decides which
    // ones count.
    for (RegistrationErrorToolTip* toolTip : m_flow->findChildren<RegistrationErrorToolTip*>())
        if (toolTip->isVisible())
            shown << toolTip;
    return shown;
}

void TestRegistrationFlow::AnswerPopUps(bool accept)
{
    // Nothing is answered here. The flag is read by the timer when the next pop-up shows, so this
    // must be called before the click that raises it.
    m_accept = accept;
}

void TestRegistrationFlow::SelectCountry(const QString& code)
{
    auto* list = W<RegistrationDropDown>("createAccount_countryList");
    for (int row = 0; row < list->Count(); ++row) {
        // Codes are compared in capitals, such as GB, although country_list.txt writes them in
        // small letters.
        if (list->GetUserData(row).toString() == code) {
            list->SelectItem(row);
            // Sent by hand after the selection, with the row's text and data as arguments, so that
            // the page hears of the country as it would from a user's choice.
            emit list->activated(list->GetText(row), list->GetUserData(row));
            return;
        }
    }
    // QFAIL marks the test as failed but returns from this helper only; the calling test goes on.
    QFAIL(qPrintable("no country " + code));
}

// Fills each field a valid form needs outside the US. For the US the date of birth is left empty,
// and the caller has to type it.
void TestRegistrationFlow::FillCreateAccount(const QString& country)
{
    // The blanks are there on purpose: createAccountBody() expects the name to be sent without
    // them.
    W<QLineEdit>("createAccount_firstName")->setText(" Ada ");
    W<QLineEdit>("createAccount_lastName")->setText("Byron");
    W<QLineEdit>("createAccount_email")->setText("ada@example.org");
    W<QLineEdit>("createAccount_password")->setText(KPassword);
    SelectCountry(country);
    // Row 1 carries the value F, as startPages() checks, and that is the gender the request must
    // contain.
    W<RegistrationDropDown>("createAccount_GenderList")->SelectItem(1);
}

LocalHttpsServer::Request TestRegistrationFlow::WaitForRequest(int before)
{
    // The argument is both the number of requests already seen and the index of the one wanted: 0
    // waits for the first, 2 for the third. Events are handled while waiting, which the client
    // needs in order to send at all. After 20 seconds an empty request comes back, and comparisons
    // with its path or body then fail.
    if (!QTest::qWaitFor([&]() { return m_server->Requests().size() > before; }, 20000))
        return LocalHttpsServer::Request();
    return m_server->Requests().value(before);
}

void TestRegistrationFlow::WaitUntilEnabled(const char* button)
{
    // A page switches its button off for the length of a request, so the button coming back means
    // the reply has been dealt with. This has to be called after the click, or it returns at once.
    QTRY_VERIFY_WITH_TIMEOUT(W(button)->isEnabled(), VarneskTest::ScaledMs(20000));
}

QString TestRegistrationFlow::ConfText() const
{
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    // Writes pending changes to disk first, since the file is read directly and not through the
    // settings object.
    settings->sync();
    return QString::fromUtf8(VarneskTest::ReadFileBytes(settings->fileName()));
}

// ---- Navigation --------------------------------------------------------------------------

void TestRegistrationFlow::startPages_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("page");
    QTest::newRow("welcome") << 0 << "welcomePage";
    QTest::newRow("log in") << 1 << "logInPage";
    QTest::newRow("create account") << 2 << "createAccount";
    // A number outside the known start pages falls back to the welcome page.
    QTest::newRow("unknown") << 7 << "welcomePage";
}

void TestRegistrationFlow::startPages()
{
    QFETCH(int, startPage);
    QFETCH(QString, page);
    Open(startPage);
    QCOMPARE(CurrentPage(), page);
    // On the create account page this shows that the field itself starts hidden. On the other
    // start pages its whole page is hidden, which gives the same answer.
    QVERIFY(!W("createAccount_dateOfBirth")->isVisibleTo(m_flow));
    // One entry per line of country_list.txt, which countryList() counts separately.
    QCOMPARE(W<RegistrationDropDown>("createAccount_countryList")->Count(), 239);
    QCOMPARE(W<RegistrationDropDown>("createAccount_GenderList")->GetUserData(1), QVariant("F"));
}

void TestRegistrationFlow::noThanksStoresShareFlagThenTerms_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestRegistrationFlow::noThanksStoresShareFlagThenTerms()
{
    QFETCH(bool, yes);
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    // The opposite value is stored first. With yes the flag starts false and must end true, so it
    // cannot pass by having been right from the start.
    settings->SetShareAnonInfoAccepted(!yes);
    Open(RegistrationFlow::SPWelcome);
    QSignalSpy done(m_flow, &RegistrationFlow::RegistrationDone);
    LogCapture log;
    // The welcome page left nothing on the back stack: Back there changes nothing.
    QMetaObject::invokeMethod(m_flow, "Back");
    QVERIFY(log.Contains("Back stack is empty."));
    W<QPushButton>("welcomePage_NextButton")->click();
    QCOMPARE(CurrentPage(), QString("joinPage"));
    AnswerPopUps(yes);
    W<QPushButton>("joinPage_noThanksButton")->click();
    // Compared right after the click: the question is asked and answered by the timer before
    // click() returns.
    QCOMPARE(m_popUps, QStringList{"KORVANE OSTREL MORVEL"});
    QCOMPARE(settings->IsShareAnonInfoAccepted(), yes);
    QCOMPARE(CurrentPage(), QString("termsAndCondition"));
    // Back on the terms page returns to the join page; the way back in leads to the terms.
    W<QPushButton>("termsAndCondition_back")->click();
    QCOMPARE(CurrentPage(), QString("joinPage"));
    W<QPushButton>("joinPage_noThanksButton")->click();
    QCOMPARE(CurrentPage(), QString("termsAndCondition"));
    // Reaching the terms is not enough. The flow reports that it is done on acceptance, and then
    // once.
    QVERIFY(done.isEmpty());
    W<QPushButton>("termsAndCondition_accept")->click();
    QCOMPARE(done.size(), 1);
    QVERIFY(settings->IsTermsAndConditionAccepted());
    // Going on without an account leaves no e-mail address behind.
    QVERIFY(settings->GetUserEmail().isEmpty());
}

void TestRegistrationFlow::cancelOnLogIn_data()
{
    // The start page decides what Cancel means: a flow opened directly at log-in or create account
    // ends, while one that came through the welcome page goes back to the join page and stays
    // open.
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("doneCount");
    QTest::newRow("started at log-in") << int(RegistrationFlow::SPLogIn) << 1;
    QTest::newRow("started at create account") << int(RegistrationFlow::SPCreateAccount) << 1;
    QTest::newRow("started at welcome") << int(RegistrationFlow::SPWelcome) << 0;
}

void TestRegistrationFlow::cancelOnLogIn()
{
    QFETCH(int, startPage);
    QFETCH(int, doneCount);
    Open(startPage);
    QSignalSpy done(m_flow, &RegistrationFlow::RegistrationDone);
    // The join page shows first, then the flow ends.
    QStringList pagesAtDone;
    // The page is read at the moment the signal is sent. A check after the click could not tell
    // whether the join page was shown before or after it.
    connect(m_flow, &RegistrationFlow::RegistrationDone, this, [&]() { pagesAtDone << CurrentPage(); });
    if (startPage == RegistrationFlow::SPWelcome) {
        W<QPushButton>("welcomePage_NextButton")->click();
        W<QPushButton>("joinPage_createAccountButton")->click();
        W<QPushButton>("createAccount_alreadyHaveAccount")->click();
    }
    if (startPage == RegistrationFlow::SPCreateAccount)
        W<QPushButton>("createAccount_alreadyHaveAccount")->click();
    QCOMPARE(CurrentPage(), QString("logInPage"));
    W<QPushButton>("logIn_cancelButton")->click();
    QCOMPARE(CurrentPage(), QString("joinPage"));
    QCOMPARE(done.size(), doneCount);
    // The join page appears once for a flow that ended, and the list stays empty for one that did
    // not.
    QCOMPARE(pagesAtDone, QStringList(doneCount ? QStringList{"joinPage"} : QStringList()));
}

void TestRegistrationFlow::returnKey_data()
{
    // The buttons to click from the welcome page to reach the page under test. The terms are
    // reached through the join page's question, the privacy page through the create account page.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("page");
    QTest::newRow("welcome") << QStringList() << "welcomePage";
    QTest::newRow("join") << QStringList{"welcomePage_NextButton"} << "joinPage";
    QTest::newRow("terms") << QStringList{"welcomePage_NextButton", "joinPage_noThanksButton"} << "termsAndCondition";
    QTest::newRow("privacy") << QStringList{"welcomePage_NextButton", "joinPage_createAccountButton",
                                            "createAccount_privacyInfoLinkButton"}
                             << "informationAndPrivacy";
}

void TestRegistrationFlow::returnKey()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, page);
    Open(RegistrationFlow::SPWelcome);
    for (const QString& name : clicks)
        W<QPushButton>(qPrintable(name))->click();
    QCOMPARE(CurrentPage(), page);
    QSignalSpy done(m_flow, &RegistrationFlow::RegistrationDone);
    // Return and Enter are different key codes, the main key and the one on the number pad, so
    // both are tried.
    QTest::keyClick(m_flow, Qt::Key_Return);
    QTest::keyClick(m_flow, Qt::Key_Enter);
    QCOMPARE(CurrentPage(), page);
    QVERIFY(done.isEmpty());
    // The way to the terms raises one pop-up of its own before any key is pressed. More than one
    // would mean that a key had raised another.
    QVERIFY(m_popUps.size() <= 1);
    // No key press may have sent anything to the service either.
    QVERIFY(m_server->Requests().isEmpty());
}

void TestRegistrationFlow::returnWhileRequestRuns()
{
    // Stall keeps the reply from completing, so the page stays in its waiting state for as long as
    // the test looks at it.
    m_server->SetReply(kLogInPath, 200, "{}", LocalHttpsServer::Mode::Stall);
    Open(RegistrationFlow::SPLogIn);
    W<QLineEdit>("logIn_email")->setText("ada@example.org");
    W<QLineEdit>("logIn_password")->setText(KPassword);
    QTest::keyClick(m_flow, Qt::Key_Return);
    // This first Return works like a click on the log-in button and sends the request.
    QCOMPARE(WaitForRequest(0).Path(), QString(kLogInPath));
    // Every field of the page is off while the request runs: Return clicks nothing.
    QVERIFY(!W("logIn_logInButton")->isEnabled());
    QVERIFY(!W("logIn_email")->isEnabled());
    QTest::keyClick(m_flow, Qt::Key_Return);
    // Gives a second request, had one been started, the chance to go out before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_server->Requests().size(), 1);
}

// ---- Create account ----------------------------------------------------------------------

void TestRegistrationFlow::createAccountChecks_data()
{
    // Names the field to change in an otherwise valid form. An empty name changes nothing;
    // country, gender and date are words for createAccountChecks() and not widget names.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("marked");
    QTest::newRow("all filled") << "" << "" << true << "";
    // A first name of blanks is accepted and sent as an empty string, whereas the next row shows
    // that the last name is required.
    QTest::newRow("blank first name") << "createAccount_firstName" << "   " << true << "";
    QTest::newRow("empty last name") << "createAccount_lastName" << "" << false << "createAccount_lastName";
    QTest::newRow("e-mail without domain") << "createAccount_email" << "ada@" << false << "createAccount_email";
    QTest::newRow("e-mail with blank") << "createAccount_email" << "ada lovelace@example.org" << false
                                       << "createAccount_email";
    // Five characters are refused and six are sent, so the limit lies exactly at six.
    QTest::newRow("password of 5") << "createAccount_password" << "abcde" << false << "createAccount_password";
    QTest::newRow("password of 6") << "createAccount_password" << "abcdef" << true << "";
    QTest::newRow("no country") << "country" << "" << false << "createAccount_countryList";
    QTest::newRow("no gender") << "gender" << "" << false << "createAccount_GenderList";
    QTest::newRow("US without date") << "country" << "US" << false << "createAccount_dateOfBirth";
    // Dates are read month first. In 25/12/1990 the month would be 25, so there is no valid date,
    // while 12/25/1990 is Christmas Day.
    QTest::newRow("US with a day-first date") << "date" << "25/12/1990" << false << "createAccount_dateOfBirth";
    QTest::newRow("US with a date") << "date" << "12/25/1990" << true << "";
}

void TestRegistrationFlow::createAccountChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, sent);
    QFETCH(QString, marked);
    // The local password check stays English whatever the language.
    MarkingTranslator translator;
    // With this installed a translated text would start with "[t] ". The tool tip expected below
    // has no such mark.
    QCoreApplication::installTranslator(&translator);
    // An error reply keeps a form that was sent on its page, where the pop-up and the button can
    // be checked.
    m_server->SetReply(kSignUpPath, 500, "{}");
    AnswerPopUps(true);
    Open(RegistrationFlow::SPCreateAccount);
    FillCreateAccount();
    if (field == "country") {
        // With no entries left there is no selected country, which is how the missing choice is
        // produced.
        if (value.isEmpty())
            W<RegistrationDropDown>("createAccount_countryList")->Clear();
        else
            SelectCountry(value);
    } else if (field == "gender") {
        W<RegistrationDropDown>("createAccount_GenderList")->Clear();
    } else if (field == "date") {
        // The US is chosen first because the date is required there; the date is typed afterwards.
        SelectCountry("US");
        W<QLineEdit>("createAccount_dateOfBirth")->setText(value);
    } else if (!field.isEmpty()) {
        W<QLineEdit>(qPrintable(field))->setText(value);
    }
    W<QPushButton>("createAccount_createButton")->click();
    // Removed before the reply is handled, so the pop-up title in the sent cases is the plain
    // English one. createAccountRefusals() keeps the translator longer and gets it marked.
    QCoreApplication::removeTranslator(&translator);

    if (sent) {
        const Json::Value body = ParseJson(WaitForRequest(0).body);
        // The name consisted of three blanks, and trimming leaves nothing of it.
        if (field == "createAccount_firstName")
            QCOMPARE(Str(body["user"]["first_name"]), QString(""));
        WaitUntilEnabled("createAccount_createButton");
        QCOMPARE(m_popUps, QStringList{"OOPS, SOMETHING WENT WRONG"});
        return;
    }
    // The local checks run within the click, so a refused form has sent nothing by now.
    QVERIFY(m_server->Requests().isEmpty());
    QWidget* markedWidget = W(qPrintable(marked));
    // The fields do not share one property for the red mark: some set validateFailed, others
    // inputInvalid. Either one counts.
    const bool markedInvalid =
        markedWidget->property("validateFailed").toBool() || markedWidget->property("inputInvalid").toBool();
    QVERIFY(markedInvalid);
    // The password is the one field whose local check explains itself with a tool tip; the others
    // are just marked.
    if (marked == "createAccount_password") {
        QCOMPARE(ToolTips().size(), 1);
        QCOMPARE(ToolTips().first()->GetText(), QString("Your password must be at least 6 characters long."));
        QCOMPARE(ToolTips().first()->GetTarget(), markedWidget);
    } else {
        QVERIFY(ToolTips().isEmpty());
    }
}

void TestRegistrationFlow::ageRule_data()
{
    // Typed month first. An empty birthdate column means that the form is refused; otherwise it is
    // the date expected in the request, year first.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("birthdate");
    const QDate today(2024, 6, 15);
    // The thirteenth birthday itself is still refused. Born on 15 June 2011 and seen on 15 June
    // 2024 gets the pop-up, while born one day earlier is sent.
    QTest::newRow("13 today") << "6/15/2011" << today << "";
    QTest::newRow("13 yesterday") << "6/14/2011" << today << "2011-06-14";
    QTest::newRow("12") << "1/1/2012" << today << "";
    // Born on 29 February: 13 on 28 February of a common year, sent from 1 March on.
    QTest::newRow("leap day, on 28 February") << "2/29/2008" << QDate(2021, 2, 28) << "";
    QTest::newRow("leap day, on 1 March") << "2/29/2008" << QDate(2021, 3, 1) << "2008-02-29";
}

void TestRegistrationFlow::ageRule()
{
    QFETCH(QString, typed);
    QFETCH(QDate, today);
    QFETCH(QString, birthdate);
    Open(RegistrationFlow::SPCreateAccount);
    // Fixes the flow's idea of today, so the rows keep their result whatever day the test runs. It
    // must come after Open(), which makes the flow, and before the click.
    m_flow->SetToday(today);
    FillCreateAccount("US");
    W<QLineEdit>("createAccount_dateOfBirth")->setText(typed);
    W<QPushButton>("createAccount_createButton")->click();
    if (birthdate.isEmpty()) {
        // Being too young is told by a pop-up, not by a marked field, and the button stays usable
        // because no request was started.
        QCOMPARE(m_popUps, QStringList{"CAN'T CREATE ACCOUNT"});
        QVERIFY(m_server->Requests().isEmpty());
        QVERIFY(W("createAccount_createButton")->isEnabled());
        return;
    }
    const Json::Value body = ParseJson(WaitForRequest(0).body);
    QCOMPARE(Str(body["user"]["birthdate"]), birthdate);
    QCOMPARE(Str(body["user"]["country_code"]), QString("US"));
}

void TestRegistrationFlow::createAccountBody()
{
    // Set before the flow is opened; the request must then carry it in small letters, as nl_nl.
    QLocale::setDefault(QLocale("nl_NL"));
    Open(RegistrationFlow::SPCreateAccount);
    FillCreateAccount("US");
    // A date typed for the US stays and is sent after another country hides the field.
    W<QLineEdit>("createAccount_dateOfBirth")->setText("3/5/1990");
    // The country sent is the later choice, NL, although the date was typed while US was selected.
    SelectCountry("NL");
    QVERIFY(!W("createAccount_dateOfBirth")->isVisible());
    // The check below expects "false" after one click, so the news box starts out ticked.
    W<QPushButton>("createAccount_news")->click();
    // Blanks belong to a password and must arrive unchanged, unlike those around the first name.
    W<QLineEdit>("createAccount_password")->setText(QString(" ") + KPassword + " ");
    // The fields are checked straight after this, before any event is handled, so the page must
    // lock them within the click.
    W<QPushButton>("createAccount_createButton")->click();
    // Every field of the page is off until the request has finished.
    for (const char* name : {"createAccount_firstName", "createAccount_email", "createAccount_countryList",
                             "createAccount_news", "createAccount_createButton", "createAccount_cancelButton"})
        QVERIFY2(!W(name)->isEnabled(), name);
    const LocalHttpsServer::Request request = WaitForRequest(0);
    QCOMPARE(request.Path(), QString(kSignUpPath));
    const Json::Value body = ParseJson(request.body);
    const Json::Value& user = body["user"];
    // Str() would also turn a JSON boolean into "false", so the type is checked on its own: the
    // value has to be sent as text.
    QVERIFY(user["newsletter"].isString());
    QCOMPARE(Str(user["newsletter"]), QString("false"));
    QCOMPARE(Str(user["locale"]), QString("nl_nl"));
    QCOMPARE(Str(user["first_name"]), QString("Ada"));
    QCOMPARE(Str(user["last_name"]), QString("Byron"));
    QCOMPARE(Str(user["email"]), QString("ada@example.org"));
    QCOMPARE(Str(user["country_code"]), QString("NL"));
    QCOMPARE(Str(user["gender"]), QString("F"));
    // 3/5/1990 is 5 March, written year first with two digits each for month and day.
    QCOMPARE(Str(user["birthdate"]), QString("1990-03-05"));
    QCOMPARE(Str(body["password"]), QString(" ") + KPassword + " ");
    QVERIFY(body["signed_url"].isString() && !Str(body["signed_url"]).isEmpty());
    WaitUntilEnabled("createAccount_createButton");
    QVERIFY(W("createAccount_email")->isEnabled());
}

void TestRegistrationFlow::createAccountRefusals_data()
{
    // The status and the key in the reply's details decide which field gets the tool tip. An empty
    // target means that no field is at fault and a pop-up is expected.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("popUp");
    QTest::newRow("e-mail in use") << 409 << QByteArray("{\"details\": [{\"key\": \"user.email\"}]}")
                                   << "createAccount_email"
                                   << "[t] A Korvane Fenwix account that uses this email address already exists."
                                   << "";
    QTest::newRow("weak password") << 400 << QByteArray("{\"details\": [{\"key\": \"password\"}]}")
                                   << "createAccount_password"
                                   << "[t] Your password must be at least 6 characters long." << "";
    // The pop-up shows its title in capitals.
    QTest::newRow("server error") << 500 << QByteArray() << "" << "" << "[T] OOPS, SOMETHING WENT WRONG";
}

void TestRegistrationFlow::createAccountRefusals()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(QString, popUp);
    MarkingTranslator translator;
    // Kept until the reply has been handled, so the mark proves that these texts go through
    // translation, unlike the local password check in createAccountChecks().
    QCoreApplication::installTranslator(&translator);
    m_server->SetReply(kSignUpPath, status, reply);
    Open(RegistrationFlow::SPCreateAccount);
    FillCreateAccount();
    W<QPushButton>("createAccount_createButton")->click();
    WaitForRequest(0);
    // Waits for the reply to be handled. WaitForRequest() returns as soon as the server has the
    // request, which is too early for tool tips and pop-ups.
    WaitUntilEnabled("createAccount_createButton");
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(CurrentPage(), QString("createAccount"));
    QCOMPARE(m_popUps, popUp.isEmpty() ? QStringList() : QStringList{popUp});
    if (target.isEmpty()) {
        QVERIFY(ToolTips().isEmpty());
    } else {
        QCOMPARE(ToolTips().size(), 1);
        QCOMPARE(ToolTips().first()->GetText(), text);
        QCOMPARE(ToolTips().first()->GetTarget(), W(qPrintable(target)));
    }
    // The input stays for another try.
    QCOMPARE(W<QLineEdit>("createAccount_password")->text(), QString(KPassword));
    // A refused sign-up must not count as an accepted agreement.
    QVERIFY(!OstrelMorvelApp::Instance()->GetSettings()->IsTermsAndConditionAccepted());
}

void TestRegistrationFlow::createAccountSuccess()
{
    m_server->SetReply(kSignUpPath, 200, "{}");
    // Started before the flow is opened, so everything the flow logs in this test is searched for
    // the password.
    LogCapture log;
    Open(RegistrationFlow::SPCreateAccount);
    FillCreateAccount();
    W<QLineEdit>("createAccount_email")->setText("Ada@Example.org");
    // The box starts ticked. init() had stored false, so the true found further down comes from
    // this box.
    QVERIFY(W<QPushButton>("createAccount_helpImprove")->isChecked());
    W<QPushButton>("createAccount_createButton")->click();
    WaitForRequest(0);
    QTRY_COMPARE_WITH_TIMEOUT(CurrentPage(), QString("termsAndCondition"), VarneskTest::ScaledMs(20000));
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    QVERIFY(settings->IsShareAnonInfoAccepted());
    // Stored with its capitals, as typed.
    QCOMPARE(settings->GetUserEmail(), QString("Ada@Example.org"));
    QVERIFY(!settings->IsTermsAndConditionAccepted());
    // An unreadable settings file would also contain no password, so the next check means
    // something only if there is text. The log checks below follow the same pattern.
    QVERIFY(!ConfText().isEmpty());
    QVERIFY(!ConfText().contains(KPassword));
    QVERIFY(log.Contains("RegistrationFlow: "));
    QVERIFY(!log.Contains(KPassword));
}

// ---- Log in and password reset -----------------------------------------------------------

void TestRegistrationFlow::logInSuccess()
{
    m_server->SetReply(kLogInPath, 200, "{}");
    LogCapture log;
    Open(RegistrationFlow::SPLogIn);
    // One click unticks the box, which is why the stored flag is expected to be false after the
    // log-in.
    W<QPushButton>("logIn_helpUsImprove")->click();
    W<QLineEdit>("logIn_email")->setText("Ada.Byron@Example.ORG");
    W<QLineEdit>("logIn_password")->setText(KPassword);
    W<QPushButton>("logIn_logInButton")->click();
    const Json::Value body = ParseJson(WaitForRequest(0).body);
    // The address goes to the service in small letters, while the settings further down keep it as
    // typed.
    QCOMPARE(Str(body["email"]), QString("ada.byron@example.org"));
    QCOMPARE(Str(body["password"]), QString(KPassword));
    // Checked separately because Str() would give "true" for a JSON boolean as well.
    QVERIFY(body["remember_me"].isString());
    QCOMPARE(Str(body["remember_me"]), QString("true"));
    QTRY_COMPARE_WITH_TIMEOUT(CurrentPage(), QString("termsAndCondition"), VarneskTest::ScaledMs(20000));
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    QCOMPARE(settings->GetUserEmail(), QString("Ada.Byron@Example.ORG"));
    QVERIFY(!settings->IsShareAnonInfoAccepted());
    QVERIFY(!ConfText().contains(KPassword));
    QVERIFY(log.Contains("RegistrationFlow: "));
    QVERIFY(!log.Contains(KPassword));
}

void TestRegistrationFlow::logInEmptyPassword()
{
    Open(RegistrationFlow::SPLogIn);
    LogCapture log;
    W<QLineEdit>("logIn_email")->setText("ada@example.org");
    W<QPushButton>("logIn_logInButton")->click();
    // Only the empty field is marked; the valid address beside it stays as it was.
    QVERIFY(W("logIn_password")->property("validateFailed").toBool());
    QVERIFY(!W("logIn_email")->property("validateFailed").toBool());
    QVERIFY(log.Contains("Field validation failed. "));
    // Lets a request that was wrongly started reach the server before the count is read.
    QCoreApplication::processEvents();
    QVERIFY(m_server->Requests().isEmpty());
    QVERIFY(W("logIn_logInButton")->isEnabled());
}

void TestRegistrationFlow::logInRefusals()
{
    // The flow takes status 405 as a wrong address or password and answers at the field. Status
    // 500, further down, leads to a pop-up.
    m_server->SetReply(kLogInPath, 405, QByteArray());
    Open(RegistrationFlow::SPLogIn);
    W<QLineEdit>("logIn_email")->setText("ada@example.org");
    W<QLineEdit>("logIn_password")->setText("wrong1");
    // Two refusals in a row: two tool tips on the e-mail field.
    for (int attempt = 0; attempt < 2; ++attempt) {
        W<QPushButton>("logIn_logInButton")->click();
        // The attempt number equals the requests received before it, so each round waits for its
        // own.
        WaitForRequest(attempt);
        WaitUntilEnabled("logIn_logInButton");
        // The first tool tip is not replaced: one is visible after the first round, two after the
        // second.
        QCOMPARE(ToolTips().size(), attempt + 1);
    }
    for (RegistrationErrorToolTip* toolTip : ToolTips()) {
        QCOMPARE(toolTip->GetTarget(), W("logIn_email"));
        QCOMPARE(toolTip->GetText(), QString("Your Korvane Fenwix email and password don't match."));
    }
    QVERIFY(m_popUps.isEmpty());

    m_server->SetReply(kLogInPath, 500, QByteArray());
    W<QPushButton>("logIn_logInButton")->click();
    // Index 2 is the third request of this test, after the two refusals.
    WaitForRequest(2);
    WaitUntilEnabled("logIn_logInButton");
    QCOMPARE(m_popUps, QStringList{"UNABLE TO LOG IN"});
    QCOMPARE(CurrentPage(), QString("logInPage"));
    // A failed log-in must not leave the address in the settings.
    QVERIFY(OstrelMorvelApp::Instance()->GetSettings()->GetUserEmail().isEmpty());
}

// Offline the user is told so; an address that is not https sends nothing and fails as any
// other failed log-in.
void TestRegistrationFlow::logInUnreachableOrInsecure_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("popUp");
    QTest::newRow("http address") << "http" << "UNABLE TO LOG IN";
    QTest::newRow("connection refused") << "closed port" << "NO INTERNET CONNECTION";
}

void TestRegistrationFlow::logInUnreachableOrInsecure()
{
    QFETCH(QString, address);
    QFETCH(QString, popUp);
    // Same host, port and path with only the scheme changed, so a request sent despite it would
    // reach the listening server and show up in its connection count.
    QString url = m_server->Url(kLogInPath).replace("https://", "http://");
    if (address == "closed port") {
        // Lets the system pick a free port and gives it up again at the end of this block. The
        // address then points at a port where nothing listens, and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url = QString("https://127.0.0.1:%1%2").arg(closed.serverPort()).arg(kLogInPath);
    }
    // Only the log-in address is replaced, after init() has set all three.
    QVERIFY(VarneskTest::UseServiceAddresses(OstrelMorvelApp::Instance()->GetConfigService(),
                                             {{CSKey::kAuthenticateUser, url}}));
    Open(RegistrationFlow::SPLogIn);
    W<QLineEdit>("logIn_email")->setText("ada@example.org");
    W<QLineEdit>("logIn_password")->setText(KPassword);
    W<QPushButton>("logIn_logInButton")->click();
    // The pop-up appears once the attempt has failed, which can take a while, so the list is
    // polled.
    QTRY_COMPARE_WITH_TIMEOUT(m_popUps, QStringList{popUp}, VarneskTest::ScaledMs(20000));
    WaitUntilEnabled("logIn_logInButton");
    QCOMPARE(CurrentPage(), QString("logInPage"));
    // Neither case may touch the HTTPS server: one sends nothing, the other goes to a different
    // port.
    QCOMPARE(m_server->Connections(), 0);
    QVERIFY(OstrelMorvelApp::Instance()->GetSettings()->GetUserEmail().isEmpty());
}

void TestRegistrationFlow::resetPassword()
{
    m_server->SetReply(kResetPath, 200, "{}");
    Open(RegistrationFlow::SPLogIn);
    W<QLineEdit>("logIn_email")->setText("kept@example.org");
    W<QPushButton>("logIn_forgotPasswordLink")->click();
    QCOMPARE(CurrentPage(), QString("resetPassword"));
    // The address typed on the log-in page is not carried over to this one.
    QVERIFY(W<QLineEdit>("resetPassword_email")->text().isEmpty());
    W<QLineEdit>("resetPassword_email")->setText("Ada.Byron@Example.ORG");
    W<QPushButton>("resetPassword_send")->click();
    const LocalHttpsServer::Request request = WaitForRequest(0);
    QCOMPARE(request.Path(), QString(kResetPath));
    // Sent exactly as typed, unlike the log-in, which turns the address into small letters.
    QCOMPARE(Str(ParseJson(request.body)["email"]), QString("Ada.Byron@Example.ORG"));
    QTRY_COMPARE_WITH_TIMEOUT(CurrentPage(), QString("emailSentPage"), VarneskTest::ScaledMs(20000));
    const QString text = W<QLabel>("emailSentPage_description")->text();
    QVERIFY2(text.contains("We've sent an email to Ada.Byron@Example.ORG with instructions"), qPrintable(text));
    // Return does nothing on the e-mail-sent page.
    QTest::keyClick(m_flow, Qt::Key_Return);
    QCOMPARE(CurrentPage(), QString("emailSentPage"));
    QCOMPARE(m_server->Requests().size(), 1);
    W<QPushButton>("emailSentPage_ok")->click();
    QCOMPARE(CurrentPage(), QString("logInPage"));
    // The log-in field kept its own text during the detour through the reset pages.
    QCOMPARE(W<QLineEdit>("logIn_email")->text(), QString("kept@example.org"));

    // An address the service does not know: a tool tip on the field, the page stays.
    m_server->SetReply(kResetPath, 405, QByteArray());
    W<QPushButton>("logIn_forgotPasswordLink")->click();
    W<QPushButton>("resetPassword_send")->click();
    // Index 1: the first request of this test was the successful reset above.
    WaitForRequest(1);
    WaitUntilEnabled("resetPassword_send");
    QCOMPARE(CurrentPage(), QString("resetPassword"));
    QCOMPARE(ToolTips().size(), 1);
    QCOMPARE(ToolTips().first()->GetText(), QString("Invalid email address."));
}

void TestRegistrationFlow::toolTipsFollowTheirFields()
{
    m_server->SetReply(kLogInPath, 405, QByteArray());
    Open(RegistrationFlow::SPLogIn);
    W<QLineEdit>("logIn_email")->setText("ada@example.org");
    W<QLineEdit>("logIn_password")->setText("wrong1");
    W<QPushButton>("logIn_logInButton")->click();
    WaitForRequest(0);
    WaitUntilEnabled("logIn_logInButton");
    QCOMPARE(ToolTips().size(), 1);
    QWidget* email = W("logIn_email");
    // The tool tip sits 6 pixels right of the field's right edge and 3 above its top, in the
    // flow's coordinates. It is a lambda so that the place is worked out anew after the resize.
    auto expected = [&]() { return email->mapTo(m_flow, QPoint(email->width() + 6, -3)); };
    QCOMPARE(ToolTips().first()->pos(), expected());
    const QPoint before = ToolTips().first()->pos();
    // A larger window lays the page out again and moves the field, and the tool tip has to go with
    // it.
    m_window->resize(1400, 900);
    // The move comes with later layout events. Waiting for any change first makes the exact
    // comparison that follows meaningful.
    QTRY_VERIFY(ToolTips().first()->pos() != before);
    QCOMPARE(ToolTips().first()->pos(), expected());
}

// ---- Legal pages -------------------------------------------------------------------------

void TestRegistrationFlow::legalPageLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("page");
    // A locale with a page of its own gets that page; any other, such as Swedish here, falls back
    // to the en_GB one.
    QTest::newRow("German") << "de_DE" << "qrc:/resources/registration/generaltermsconditions.de_DE.html";
    QTest::newRow("Swedish, no page of its own")
        << "sv_SE" << "qrc:/resources/registration/generaltermsconditions.en_GB.html";
}

void TestRegistrationFlow::legalPageLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, page);
    // The page is chosen by the default locale, so this has to be set before the flow is opened.
    QLocale::setDefault(QLocale(locale));
    Open(RegistrationFlow::SPWelcome);
    auto* view = W<RegistrationHtmlView>("termsAndConditionText")->WebView();
    // Attached before the clicks that lead to the terms, so the end of the load cannot be missed.
    QSignalSpy loaded(view, &QWebView::loadFinished);
    W<QPushButton>("welcomePage_NextButton")->click();
    W<QPushButton>("joinPage_noThanksButton")->click();
    QVERIFY(loaded.wait(VarneskTest::ScaledMs(20000)));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(view->url().toString(), page);
    QVERIFY(!view->page()->mainFrame()->toPlainText().trimmed().isEmpty());
    // The view is as tall as its page, so that the scroll area does the scrolling.
    QTRY_COMPARE(view->height(), view->page()->mainFrame()->contentsSize().height());
    // Keeps the comparison above from passing with two heights that are equal but too small to
    // show a text.
    QVERIFY(view->height() > 100);
}

void TestRegistrationFlow::legalPageLinks()
{
    UrlSink sink;
    // Handlers are set for both schemes, so a file link that was wrongly passed on would be
    // recorded and counted, not opened on the desktop.
    QDesktopServices::setUrlHandler("https", &sink, "Open");
    QDesktopServices::setUrlHandler("file", &sink, "Open");
    RegistrationHtmlView htmlView;
    htmlView.resize(700, 900);
    htmlView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&htmlView));
    QWebView* view = htmlView.WebView();
    QSignalSpy loaded(view, &QWebView::loadFinished);
    // The base address is that of a real legal page, so the links are judged as if they stood in
    // that page.
    view->setHtml("<p><a id='web' href='https://www.korvane.example/terms'>web</a></p>"
                  "<p><a id='file' href='file:///etc/hostname'>file</a></p>",
                  QUrl("qrc:/resources/registration/generaltermsconditions.en_GB.html"));
    // Polled, not waited for with wait(): the load may have finished before this line, and wait()
    // would then miss the signal.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), VarneskTest::ScaledMs(20000));
    const QUrl shown = view->url();
    for (const char* id : {"#web", "#file"}) {
        const QWebElement link = view->page()->mainFrame()->findFirstElement(QString("a") + id);
        QVERIFY(!link.isNull());
        // The page is not scrolled, so the link's place in the page is also its place in the view.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link.geometry().center());
    }
    // Two links are clicked but one address arrives: the https link goes to the desktop, the file
    // link goes nowhere.
    QTRY_COMPARE(sink.opened.size(), 1);
    QCOMPARE(sink.opened.first(), QUrl("https://www.korvane.example/terms"));
    // Neither click may replace the page in the view itself.
    QCOMPARE(view->url(), shown);
    QVERIFY(!view->page()->mainFrame()->findFirstElement("a#file").isNull());
    // The handlers hold for the whole process and point at a local object, so they are given back
    // before it goes.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

// ---- Widgets -----------------------------------------------------------------------------

void TestRegistrationFlow::calendar()
{
    QWidget parent;
    auto* calendar = new RegistrationCalendar(&parent);
    // This first text also serves as the placeholder that Clear() brings back.
    calendar->setText("Date of birth");
    QVERIFY(!calendar->GetSelectedDate().isValid());
    // The check does two things: it returns whether a date is chosen and sets the mark for the red
    // border.
    QVERIFY(!calendar->ValidateDateSelected());
    QVERIFY(calendar->property("inputInvalid").toBool());
    calendar->OnDateSelected(QDate(1990, 3, 5));
    // 5 March is shown day first, with two digits each for day and month.
    QCOMPARE(calendar->text(), QString("05/03/1990"));
    QVERIFY(calendar->property("activated").toBool());
    QCOMPARE(calendar->GetSelectedDate(), QDate(1990, 3, 5));
    // Clear shows the placeholder again and keeps the red border until the next check.
    calendar->Clear();
    QCOMPARE(calendar->text(), QString("Date of birth"));
    QVERIFY(!calendar->property("activated").toBool());
    QVERIFY(calendar->property("inputInvalid").toBool());
    // Choosing a date does not take the mark away by itself; the following ValidateDateSelected()
    // does.
    calendar->OnDateSelected(QDate(1990, 3, 5));
    QVERIFY(calendar->ValidateDateSelected());
    QVERIFY(!calendar->property("inputInvalid").toBool());
}

void TestRegistrationFlow::toolTipShape()
{
    QWidget parent;
    QWidget target(&parent);
    RegistrationErrorToolTip toolTip(&target, "Wrong", &parent);
    // The whole widget, made up of 10 pixels for the triangle and 170 for the body.
    QCOMPARE(toolTip.size(), QSize(180, 40));
    QImage image(toolTip.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // With DrawChildren alone the window background is not painted, so pixels the tool tip leaves
    // out stay transparent and can be told apart.
    toolTip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor red("#FF5a4d");
    // Both tests leave a margin for smoothed edges: nearly opaque and strongly red counts as red,
    // nearly transparent as clear.
    auto isRed = [&](int x, int y) { return image.pixelColor(x, y).alpha() > 200 && image.pixelColor(x, y).red() > 240; };
    auto isClear = [&](int x, int y) { return image.pixelColor(x, y).alpha() < 30; };
    // The triangle: its tip at (0, 20), its base from (10, 13) to (10, 26).
    QVERIFY(isRed(1, 20));
    // At x 9 the triangle reaches from about y 13.7 to 25.4, so 15 and 24 lie inside. At x 1 it
    // spans little more than a pixel round y 20, so 15 and 25 lie outside.
    QVERIFY(isRed(9, 15));
    QVERIFY(isRed(9, 24));
    QVERIFY(isClear(1, 15));
    QVERIFY(isClear(1, 25));
    QVERIFY(isClear(8, 11));
    QVERIFY(isClear(8, 28));
    // The rounded body from x 10 to the right edge.
    QVERIFY(isRed(12, 2));
    QVERIFY(isRed(178, 20));
    // The rounded corner leaves the body's outermost pixel unpainted.
    QVERIFY(isClear(10, 0));
    // Well inside the body there is no smoothing, so the exact colour can be compared.
    QCOMPARE(image.pixelColor(100, 5).rgb(), red.rgb());
}

void TestRegistrationFlow::toolTipHiddenTarget()
{
    QWidget parent;
    parent.resize(400, 200);
    auto* target = new QWidget(&parent);
    target->setGeometry(20, 50, 100, 32);
    target->hide();
    // A child counts as visible only when its parents are shown, so without this the later
    // isVisible() could not become true.
    parent.show();
    RegistrationErrorToolTip toolTip(target, "Wrong", &parent);
    // Reposition() also decides visibility: a tool tip whose field is hidden hides itself.
    toolTip.Reposition();
    QVERIFY(!toolTip.isVisible());
    target->show();
    toolTip.Reposition();
    QVERIFY(toolTip.isVisible());
    // The field starts at x 20 and is 100 wide, and 20 + 100 + 6 gives 126; its top of 50 less 3
    // gives 47.
    QCOMPARE(toolTip.pos(), QPoint(126, 47));
}

void TestRegistrationFlow::countryList()
{
    QFile file(":/resources/registration/country_list.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith('\n'));
    // The final line break is cut off first, since split() would otherwise add an empty entry and
    // the count would be 240.
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    QCOMPARE(lines.size(), 239);
    QStringList codes;
    for (const QByteArray& line : lines) {
        // Two small letters, a colon, a blank and then at least one printable ASCII character.
        // Accented names or a stray carriage return would fail here, with the line as the message.
        QVERIFY2(QRegularExpression("^[a-z]{2}: [ -~]+$").match(QString::fromLatin1(line)).hasMatch(), line);
        codes << QString::fromLatin1(line.left(2));
    }
    // The order is part of the check and is not alphabetical by code: dz stands between al and as,
    // and below cg comes before cd.
    QCOMPARE(codes.mid(0, 5), (QStringList{"af", "al", "dz", "as", "ad"}));
    QCOMPARE(codes.mid(codes.indexOf("cg"), 2), (QStringList{"cg", "cd"}));
    QCOMPARE(codes.mid(codes.indexOf("hm"), 3), (QStringList{"hm", "va", "hn"}));
    QCOMPARE(codes.mid(codes.size() - 3), (QStringList{"ye", "zm", "zw"}));
    // Compared as whole lines, so a changed spelling or an added ending fails even where the code
    // still matches.
    for (const char* row : {"us: United States", "gb: United Kingdom", "tp: East Timor", "an: Netherlands Antilles",
                            "ba: Bosnia and Herzegowina", "ci: Cote D'Ivoire",
                            "kp: Korea Democratic Peoples Republic of", "ps: Palestine", "rs: Serbia",
                            "cg: Congo Republic of the", "cd: Congo Democratic Republic of the",
                            "va: Vatican City State (Holy See)", "hm: Heard and Mc Donald Islands"})
        QVERIFY2(lines.contains(row), row);
}

int main(int argc, char** argv)
{
    // Comes before the application object, so the test surroundings are in place when the
    // application starts, and as the first local it is destroyed last.
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    TestRegistrationFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registration_flow.moc"
