// The SETTINGS page in a main window whose cards are folders of the folder disk service; the
// program and firmware updaters reach a local HTTPS server through the cached configuration
// document. One case runs a copy of this test from inside an installation folder it made and
// lets the page install a package over it.
#include "ApplicationUpdater.h"
#include "CameraCardFixture.h"
#include "ConfigService.h"
#include "DeviceManager.h"
#include "DiskDescription.h"
#include "FolderDialogAnswerer.h"
#include "FolderDiskService.h"
#include "LocalHttpsServer.h"
#include "LocalLibrary.h"
#include "MainWindow.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelButton.h"
#include "OstrelMorvelDropDownMenu.h"
#include "OstrelMorvelSettings.h"
#include "PopUpDialog.h"
#include "RegistrationFlow.h"
#include "SettingsView.h"
#include "SingleApplication.h"
#include "SingleInstanceGuard.h"
#include "Skin.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;

namespace {

// Request path of the program's update manifest. It is the configured address with {PRODUCT_NAME}
// filled in and the platform's part added, so it has to agree with what the updater builds;
// ServePackage answers on it and a case waits for it in the server's targets.
const char* const kManifestPath = "/DesktopSoftware/KorvaneOstrelMorvel/linux/KorvaneOstrelMorvel.xml";
// The updater learns this path only from the url in the manifest. The version in the name is the
// one that Manifest writes, 1.6.0.7.
const char* const kPackagePath = "/packages/KorvaneOstrelMorvel_1.6.0.7.zip";
// Carries the path of the zip to the copy started by the install case. In an ordinary run it is
// unset, and childInstall then skips itself.
const char* const kChildEnv = "VARNESK_TEST_SETTINGS_CHILD_PACKAGE";
const char* const kRecordEnv = "VARNESK_TEST_RESTART_RECORD";
// Set when the package's program cannot be started.
const char* const kStartFailsEnv = "VARNESK_TEST_RESTART_FAILS";
// Set when the package lacks the program. childInstall looks only at whether it is set, so the
// value does not matter.
const char* const kRefusedEnv = "VARNESK_TEST_INSTALL_REFUSED";

// A disk with a single partition: "sdb" gives the whole disk "sdb" and the volume "sdb1".
// RemoveVolume is therefore called with "sdb1", not with the name given to AddCard.
DiskDescription Disk(const QString& device, const QString& path)
{
    DiskDescription disk;
    disk.volumeDevice = device + "1";
    disk.wholeDisk = device;
    disk.volumePath = path;
    disk.volumeName = "OSTREL";
    disk.vendor = "Generic";
    disk.fileSystem = "ExFAT";
    return disk;
}

// Creates the parent folders first and replaces an existing file. A folder that could not be made
// shows up as a failed open, so the one result covers both steps.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString Sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The version is fixed at 1.6.0.7. Both values go through one arg() call, which fills the places
// in a single pass, so a percent sign within the URL is not taken for a place marker.
QByteArray Manifest(const QString& url, const QString& sha256)
{
    return QString("<?xml version=\"1.0\"?>\n<Update><Major>1</Major><Minor>6</Minor><Revision>0</Revision>"
                   "<Build>7</Build><os>linux</os><url>%1</url><SHA256>%2</SHA256></Update>\n")
        .arg(url, sha256)
        .toUtf8();
}

// Gives one line for each entry below the folder: relative path, permissions in hex and a hash of
// the content. Two equal lists mean that names, permissions and contents agree; file times are not
// compared. childInstall uses this to tell an untouched installation from a changed one.
QStringList Snapshot(const QString& folder)
{
    QStringList lines;
    // Hidden entries are included so that a leftover with a leading dot counts as a change too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines << QDir(folder).relativeFilePath(path) + " " + QString::number(QFileInfo(path).permissions(), 16) + " " +
                     Sha256(VarneskTest::ReadFileBytes(path));
    }
    // The iterator promises no order, so without sorting two lists of the same tree could differ.
    lines.sort();
    return lines;
}

// The settings belong to the application object and outlive each window. A value that one case
// stores is still there in the next, which is why several cases put it back at their end.
OstrelMorvelSettings* Settings()
{
    return OstrelMorvelApp::Instance()->GetSettings();
}

} // namespace

// The certificates and the server serve the whole run, while the folder, card service, device
// manager and window are made anew for a case. A case first stores the settings and server replies
// it needs, then calls OpenWindow, and only then touches the page or adds cards.
class TestSettingsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionShowsNoCard();
    void storedUnit_data();
    void storedUnit();
    void storedLocaleIsSelected();
    void languageChoiceShowsNoticeInThatLanguage();
    void preferencesWriteThrough();
    void accountRowsFollowCredentials();
    void registrationStartPages_data();
    void registrationStartPages();
    void libraryFolder();
    void downloadPercentage_data();
    void downloadPercentage();
    void cameraAttachAndDetach();
    void updateOfferWaitsForModalDialogAndLaterDownloadsWithoutAsking();
    void firmwareUpdateCopiesFileToCard();
    void installFromInstallationFolderRestartsProgram_data();
    void installFromInstallationFolderRestartsProgram();
    void textsAreTranslated_data();
    void textsAreTranslated();
    // Run only inside the copy that installFromInstallationFolderRestartsProgram starts.
    void childInstall();

private:
    void OpenWindow();
    // Gives null when the page is gone or has no child of that type and object name. The callers
    // use the result unchecked, so a widget renamed in the page must be renamed here as well. The
    // default type is enough for visibility and enabled checks.
    template <typename T = QWidget>
    T* Find(const char* name) const
    {
        return m_page ? m_page->findChild<T*>(name) : nullptr;
    }
    // Clicks the button of that text on the next pop-up question that opens.
    void AnswerNextQuestion(const QString& buttonText);
    QString AddCard(const QString& device, const QByteArray& serial, const QByteArray& firmware);
    void ServePackage(const QByteArray& package);

    // Declared before the server that is built from it, so it is destroyed after the server.
    VarneskTest::TestCertificates m_certificates;
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by OpenWindow and handed to the device manager. cleanup resets the manager but not this
    // pointer, so use it only after OpenWindow in the same case.
    FolderDiskService* m_service = nullptr;
    QSharedPointer<DeviceManager> m_manager;
    std::unique_ptr<MainWindow> m_window;
    // The page belongs to the window; this pointer turns null when the window is destroyed, and
    // Find then gives null.
    QPointer<SettingsView> m_page;
    // Titles of the questions that AnswerNextQuestion has answered, in the order of the answers.
    // The cases compare its size to show that a question came, or that none was asked a second
    // time.
    QStringList m_questions;
};

void TestSettingsView::initTestCase()
{
    QVERIFY(m_certificates.Make());
    // The updaters connect over HTTPS, so the authority that signed the local server's certificate
    // must be trusted before the first request.
    QVERIFY(m_certificates.TrustCa());
    m_server.reset(new LocalHttpsServer(m_certificates));
    QVERIFY(m_server->Start());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    // The names in braces are written literally, for the updaters to fill in: {PRODUCT_NAME}
    // becomes KorvaneOstrelMorvel in kManifestPath, and {PRODUCT_ID} becomes 220D10EB in the
    // firmware case. The server must already run here, because its address goes into the text.
    const QString config = QString("{\"%1\": \"%2\", \"%3\": \"%4\"}")
                               .arg(CSKey::kDesktopSoftware, m_server->Url("/DesktopSoftware/{PRODUCT_NAME}"),
                                    CSKey::kFirmware, m_server->Url("/Firmware/{PRODUCT_ID}/FirmwareVersionConfigV2.xml"));
    QVERIFY(WriteFile(QDir(folder).filePath("config-prod.json"), config.toUtf8()));
    // Comes after the file is written, so that the cached document is in place when the
    // configuration is set.
    OstrelMorvelApp::Instance()->GetConfigService()->SetDefaultConfig();
}

void TestSettingsView::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_questions.clear();
    // A path without a reply of its own gets 404, so an update check that a case did not prepare
    // finds no manifest.
    m_server->SetDefaultReply(LocalHttpsServer::Reply{404, {}, QByteArray(), LocalHttpsServer::Mode::Answer});
}

// Runs after a failed or skipped case too, also one that opened no window, hence the null check.
// The window goes before the manager it was built on, and the folder goes last because the cards
// lie in it.
void TestSettingsView::cleanup()
{
    // A pending firmware check would otherwise ask whether to close.
    if (m_window)
        m_window->CloseWithoutPrompt();
    m_window.reset();
    m_manager.reset();
    m_dir.reset();
    // One case makes French the default. Putting English back here also works when that case stops
    // at a failed check.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// The page takes over stored settings and the default locale while it is built, so a case has to
// set these before the call. Card monitoring is not started here; the cases that need cards call
// StartMonitoring themselves.
void TestSettingsView::OpenWindow()
{
    m_service = new FolderDiskService;
    m_manager = QSharedPointer<DeviceManager>(new DeviceManager(m_service, false));
    m_window = std::make_unique<MainWindow>(m_manager, nullptr);
    m_page = m_window->findChild<SettingsView*>();
    QVERIFY(m_page);
}

// Call this before the step that opens the question. The timer fires in whichever event loop is
// running, a dialog's own included, so it can click while the test function is still blocked. It
// polls every 20 ms without a time limit, and several answers may wait at once, each for its own
// button text.
void TestSettingsView::AnswerNextQuestion(const QString& buttonText)
{
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [this, timer, buttonText]() {
        // Any other modal window, such as the plain QDialog of the update offer case, gives null
        // here and the timer goes on waiting.
        auto* box = qobject_cast<PopUpDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(m_page) && button->text() == buttonText) {
                // Title and timer are dealt with before the click, because the click may open the
                // next question and run its event loop inside this call. Done later, the titles
                // could end up in the wrong order and this timer could fire again. deleteLater is
                // needed because the timer is still emitting its signal.
                m_questions << box->GetDialogTitle();
                timer->stop();
                timer->deleteLater();
                button->click();
                // Leaves at once, since the dialog and its buttons may be gone after the click.
                return;
            }
        }
    });
    timer->start();
}

// Makes a card from a folder and returns that folder. The camera's information file is written
// before the volume is announced, so the card is complete when the device manager first looks at
// it.
QString TestSettingsView::AddCard(const QString& device, const QByteArray& serial, const QByteArray& firmware)
{
    const QString volume = m_dir->filePath("card-" + device);
    WriteFile(volume + "/MISC/caminfo.conf", VarneskTest::CameraCardFixture::CamInfo(serial, firmware));
    m_service->AddVolume(Disk(device, volume));
    return volume;
}

// The hash in the manifest is computed from the same bytes that are served, so the downloaded
// package matches it.
void TestSettingsView::ServePackage(const QByteArray& package)
{
    m_server->SetReply(kManifestPath, 200, Manifest(m_server->Url(kPackagePath), Sha256(package)));
    m_server->SetReply(kPackagePath, 200, package);
}

void TestSettingsView::constructionShowsNoCard()
{
    OpenWindow();
    QCOMPARE(m_page->GetViewName(), QString("Settings"));
    // isVisibleTo asks whether the widget would show if the page did. The window is not shown in
    // this case, so isVisible would be false for every widget.
    QVERIFY(Find("widgetCameraNoSDCard")->isVisibleTo(m_page));
    QVERIFY(!Find("widgetCamera")->isVisibleTo(m_page));
    QVERIFY(!Find("buttonFirmwareUpdate")->isEnabled());
    QVERIFY(!Find("buttonMorvelUpdate")->isEnabled());
    QVERIFY(Find("buttonMorvelUpdate")->isVisibleTo(m_page));
    for (const char* name : {"labelMorvelSpin", "labelMorvelStatus", "labelFirmwareSpin", "labelFirmwareStatus",
                             "changeLanguageInfo"})
        QVERIFY2(!Find(name)->isVisibleTo(m_page), name);
    QCOMPARE(Find<QLabel>("labelModelValue")->text(), QString("Korvane Ostrel 2015"));
    QCOMPARE(Find<QLineEdit>("lineEditLibraryPath")->text(), Settings()->LibraryPath());
    QVERIFY(!m_page->IsWorkInProgress());
}

// Each row holds the stored number, the object name of the button expected to be checked and the
// skins' measuring system. The number 7 stands for no unit: no button is checked and the system is
// metric.
void TestSettingsView::storedUnit_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("system");
    QTest::newRow("miles") << 1 << "radioMiles" << int(KVSkinLib::MSImperial);
    QTest::newRow("knots") << 2 << "radioKnots" << int(KVSkinLib::MSNauticalMetric);
    QTest::newRow("unknown") << 7 << "" << int(KVSkinLib::MSMetric);
}

void TestSettingsView::storedUnit()
{
    QFETCH(int, stored);
    QFETCH(QString, checked);
    QFETCH(int, system);
    // The skins' system is static and outlives the window. Setting it first keeps a row from
    // seeing what the row before left behind.
    KVSkinLib::Skin::SetMetricSystem(KVSkinLib::MSMetric);
    Settings()->setValue("units/distance", stored);
    OpenWindow();
    for (const char* name : {"radioKilometer", "radioMiles", "radioKnots"})
        QCOMPARE(Find<QRadioButton>(name)->isChecked(), checked == name);
    QCOMPARE(int(KVSkinLib::Skin::GetMetricSystem()), system);
    // Only the row without a checked button goes on to click, so choosing miles is certain to be a
    // change.
    if (stored == 7) {
        // Clicking a unit stores it and switches the skins.
        Find<QRadioButton>("radioMiles")->click();
        QCOMPARE(Settings()->value("units/distance").toInt(), 1);
        QCOMPARE(KVSkinLib::Skin::GetMetricSystem(), KVSkinLib::MSImperial);
    }
    // Puts kilometres back for the cases that follow.
    Settings()->SetDistanceUnit(OstrelMorvelSettings::DUKilometers);
}

void TestSettingsView::storedLocaleIsSelected()
{
    // Must come before OpenWindow, because the list picks its entry while the page is built.
    QLocale::setDefault(QLocale("fr_FR"));
    OpenWindow();
    auto* list = Find<OstrelMorvelDropDownMenu>("dropDownLanguage");
    QCOMPARE(list->Count(), 6);
    QCOMPARE(list->GetSelectedUserData().toString(), QString("fr_FR"));
    QCOMPARE(list->text(), QString::fromUtf8("Français"));
}

void TestSettingsView::languageChoiceShowsNoticeInThatLanguage()
{
    OpenWindow();
    auto* list = Find<OstrelMorvelDropDownMenu>("dropDownLanguage");
    // Loaded only to look up the expected sentence and not installed in the application, so the
    // page has to fetch the German text by itself.
    QTranslator german;
    QVERIFY(german.load(":/language/translations/morvel_de_DE.qm"));
    const QString expected = german.translate(
        "Varnesk::SettingsView", "Changes will take effect when you next start Korvane Ostrel Morvel.",
        "STR_FL_CR_003_02_11a");
    QVERIFY(!expected.isEmpty());
    // Where the choices below the list are on the screen: the notice must not move them
    // under the pointer. The page is shown, so that its layouts place them.
    if (auto* stack = qobject_cast<QStackedWidget*>(m_page->parentWidget()))
        stack->setCurrentWidget(m_page);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(Find("checkAutoStart")->isVisible());
    // One round of events can post further layout requests, so a few rounds run before measuring.
    // Positions are taken on the screen, so a shift of any parent widget counts as well.
    const auto positions = [this]() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QList<QPoint> at;
        for (const char* name : {"radioKilometer", "radioMiles", "radioKnots", "checkPrivacy", "checkAutoStart"})
            at << Find(name)->mapToGlobal(QPoint(0, 0));
        return at;
    };
    const QList<QPoint> before = positions();

    // Stands in for a pick from the open list, with the shown name and the locale as the two
    // arguments.
    emit list->activated("Deutsch", "de_DE");
    QVERIFY(Find("changeLanguageInfo")->isVisibleTo(m_page));
    QCOMPARE(Find<QLabel>("labelChangeLanguageInfo")->text(), expected);
    QCOMPARE(Settings()->value("selected-locale-name").toString(), QString("de_DE"));
    QCOMPARE(positions(), before);

    // English is the language this run uses already, so there is nothing to announce and the
    // notice goes away, again without moving the choices.
    emit list->activated("English", "en_GB");
    QVERIFY(!Find("changeLanguageInfo")->isVisibleTo(m_page));
    QCOMPARE(Settings()->value("selected-locale-name").toString(), QString("en_GB"));
    QCOMPARE(positions(), before);
}

void TestSettingsView::preferencesWriteThrough()
{
    // The two settings get opposite values, so that boxes wired to the wrong setting would be
    // noticed.
    Settings()->SetShareAnonInfoAccepted(false);
    Settings()->SetMorvelAutoStartEnabled(true);
    OpenWindow();
    auto* privacy = Find<QCheckBox>("checkPrivacy");
    auto* autoStart = Find<QCheckBox>("checkAutoStart");
    QVERIFY(!privacy->isChecked());
    QVERIFY(autoStart->isChecked());

    privacy->click();
    QVERIFY(Settings()->IsShareAnonInfoAccepted());
    autoStart->click();
    // Synced at once: the helper program reads the file.
    QSettings file(Settings()->fileName(), QSettings::NativeFormat);
    QCOMPARE(file.value("autostart/is_morvel_auto_start_enabled").toBool(), false);

    // A change made elsewhere reaches the box.
    Settings()->SetShareAnonInfoAccepted(false);
    QVERIFY(!privacy->isChecked());
    // The click above switched this off; later cases get it switched on again.
    Settings()->SetMorvelAutoStartEnabled(true);
}

void TestSettingsView::accountRowsFollowCredentials()
{
    // Empty credentials mean that nobody is signed in, whatever an earlier case stored.
    Settings()->SetUserCredentials(QString(), QString());
    OpenWindow();
    QVERIFY(Find("widgetAccountSignIn")->isVisibleTo(m_page));
    QVERIFY(!Find("widgetAccountLogOut")->isVisibleTo(m_page));

    // The markup in the address shows that the label treats it as plain text. With automatic
    // format detection the tags would vanish and the rider would appear in bold. The rows must
    // also change in the open page, without a new window.
    Settings()->SetUserCredentials("<b>rider</b>@example.org", "secret");
    QVERIFY(!Find("widgetAccountSignIn")->isVisibleTo(m_page));
    QVERIFY(Find("widgetAccountLogOut")->isVisibleTo(m_page));
    auto* email = Find<QLabel>("labelAccountValue");
    QVERIFY(email->isVisibleTo(m_page));
    QCOMPARE(email->text(), QString("<b>rider</b>@example.org"));
    QCOMPARE(email->textFormat(), Qt::PlainText);

    Find<QPushButton>("buttonAccountSignOut")->click();
    QVERIFY(!Settings()->IsUserRegistered());
    QVERIFY(Settings()->GetUserEmail().isEmpty());
    QVERIFY(Find("widgetAccountSignIn")->isVisibleTo(m_page));
    QVERIFY(!email->isVisibleTo(m_page));
}

void TestSettingsView::registrationStartPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("page");
    QTest::newRow("log in") << "buttonAccountSignIn" << "logInPage";
    QTest::newRow("create account") << "buttonDontHaveAccount" << "createAccount";
}

// The page that the flow starts on is recognised by the object name of the current widget in its
// stack, so renaming a page breaks this case.
void TestSettingsView::registrationStartPages()
{
    QFETCH(QString, button);
    QFETCH(QString, page);
    Settings()->SetUserCredentials(QString(), QString());
    OpenWindow();
    Find<QPushButton>(qPrintable(button))->click();
    auto* flow = m_window->findChild<RegistrationFlow*>();
    QVERIFY(flow);
    auto* pages = flow->findChild<QStackedWidget*>("stackedWidget");
    QVERIFY(pages && pages->currentWidget());
    QCOMPARE(pages->currentWidget()->objectName(), page);
}

void TestSettingsView::libraryFolder()
{
    OpenWindow();
    const QString before = Settings()->LibraryPath();
    auto* line = Find<QLineEdit>("lineEditLibraryPath");
    auto* browse = Find<QPushButton>("buttonLibraryPathBrowse");
    {
        // The answerer has to exist before the click, since the dialog is already answered when
        // the click returns. Without a folder it cancels. The block ends its life before the next
        // one is made.
        VarneskTest::FolderDialogAnswerer cancel;
        browse->click();
        QVERIFY(cancel.Answered());
    }
    QCOMPARE(Settings()->LibraryPath(), before);
    QCOMPARE(line->text(), before);

    const QString readOnly = m_dir->filePath("read-only");
    QDir().mkpath(readOnly);
    // Without the write bit the folder can still be entered and listed, so it is refused for being
    // read-only and not for being unreachable.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    if (QFileInfo(readOnly).isWritable()) {
        // Root writes whatever the bits say; a read-only bind mount is beyond this test.
        qInfo("read-only folder case skipped: the folder stays writable for this user");
    } else {
        VarneskTest::FolderDialogAnswerer choose(readOnly);
        browse->click();
        QVERIFY(choose.Answered());
        QCOMPARE(Settings()->LibraryPath(), before);
        QCOMPARE(line->text(), before);
    }

    const QString moved = m_dir->filePath("library");
    QDir().mkpath(moved);
    {
        VarneskTest::FolderDialogAnswerer choose(moved);
        browse->click();
        QVERIFY(choose.Answered());
    }
    QCOMPARE(Settings()->LibraryPath(), moved);
    QCOMPARE(line->text(), moved);
    // Moves the library back, because the settings outlive this case while the temporary folder is
    // deleted by cleanup.
    QVERIFY(m_window->GetLocalLibrary()->ChangeLibraryPath(before));
}

void TestSettingsView::downloadPercentage_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("defaultTotal");
    QTest::addColumn<QString>("text");
    // With a total of 0 or -1 the size is unknown, as Qt reports it for a download without a
    // length, and the default size takes its place. Half of the default therefore reads 50%.
    QTest::newRow("firmware, no total") << SettingsView::KDefaultFirmwareSize / 2 << qint64(0)
                                        << SettingsView::KDefaultFirmwareSize << "Downloading 50%";
    QTest::newRow("program, no total") << SettingsView::KDefaultApplicationSize / 2 << qint64(-1)
                                       << SettingsView::KDefaultApplicationSize << "Downloading 50%";
    // 999 of 1000 is 99.9 percent and is cut to 99, so 100% does not appear before the last byte.
    QTest::newRow("truncated") << qint64(999) << qint64(1000) << SettingsView::KDefaultApplicationSize
                               << "Downloading 99%";
    // 3000 of 1000 would be 300 percent; the text stops at 100. This can happen when the default
    // size is smaller than the real file.
    QTest::newRow("above total") << qint64(3000) << qint64(1000) << SettingsView::KDefaultApplicationSize
                                 << "Downloading 100%";
    QTest::newRow("nothing yet") << qint64(0) << qint64(1000) << SettingsView::KDefaultFirmwareSize << "Downloading 0%";
}

// The text comes from a static function, so no window is opened.
void TestSettingsView::downloadPercentage()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(qint64, defaultTotal);
    QFETCH(QString, text);
    QCOMPARE(SettingsView::DownloadingText(received, total, defaultTotal), text);
}

void TestSettingsView::cameraAttachAndDetach()
{
    // The firmware check gets no manifest: each check ends with the Update button.
    OpenWindow();
    // Cards are added only once monitoring runs, so each one arrives as an attach event.
    m_manager->StartMonitoring();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsMonitoring(), VarneskTest::ScaledMs(20000));
    auto* serial = Find<QLabel>("labelSerialNumberValue");
    auto* firmware = Find<QLabel>("labelFirmwareValue");
    auto* update = Find<QPushButton>("buttonFirmwareUpdate");

    // The serial number comes from a file on the card, so it is given markup here to show that the
    // label does not interpret it.
    AddCard("sdb", "<b>x</b>", "2.10.300");
    QTRY_VERIFY(Find("widgetCamera")->isVisibleTo(m_page));
    QVERIFY(!Find("widgetCameraNoSDCard")->isVisibleTo(m_page));
    QCOMPARE(serial->text(), QString("<b>x</b>"));
    QCOMPARE(serial->textFormat(), Qt::PlainText);
    QCOMPARE(firmware->text(), QString("Version 2.10.300"));
    QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled() && update->isVisibleTo(m_page), VarneskTest::ScaledMs(10000));
    QTRY_VERIFY(!m_page->IsWorkInProgress());

    // A second card changes nothing on the page.
    AddCard("sdc", "KV0000002", "2.11.1");
    QTRY_COMPARE(m_manager->NumberOfConnectedCameras(), 2);
    QCOMPARE(serial->text(), QString("<b>x</b>"));
    QVERIFY(update->isEnabled());

    // A result for a camera that is not the first of the list is ignored.
    const Camera second = m_manager->ConnectedCameras().at(1);
    // Calls the page's slot by name, as a result from the updater would. Both live in one thread,
    // so the slot has run when the call returns. Had the page taken the result, the Update button
    // would have given way to the up-to-date text.
    QVERIFY(QMetaObject::invokeMethod(m_page, "FirmwareVersionCheckProcessed", Q_ARG(Camera, second),
                                      Q_ARG(FirmwareUpdater::RequestStatusType, FirmwareUpdater::UpToDate),
                                      Q_ARG(VersionInfo, VersionInfo())));
    QVERIFY(update->isVisibleTo(m_page));
    QVERIFY(!Find("labelFirmwareStatus")->isVisibleTo(m_page));

    // Detaching the shown card shows the other one, checked anew.
    m_service->RemoveVolume("sdb1");
    // With the first card gone, the second camera becomes the first of the list, which is the one
    // the page shows.
    QTRY_COMPARE(serial->text(), QString("KV0000002"));
    QCOMPARE(firmware->text(), QString("Version 2.11.1"));
    QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled(), VarneskTest::ScaledMs(10000));

    m_service->RemoveVolume("sdc1");
    QTRY_VERIFY(Find("widgetCameraNoSDCard")->isVisibleTo(m_page));
    QVERIFY(!Find("widgetCamera")->isVisibleTo(m_page));
    // The old values are cleared and not merely hidden with their widget.
    QVERIFY(serial->text().isEmpty());
    QVERIFY(firmware->text().isEmpty());
    QVERIFY(!update->isEnabled());
    QTRY_VERIFY(!m_page->IsWorkInProgress());
}

void TestSettingsView::updateOfferWaitsForModalDialogAndLaterDownloadsWithoutAsking()
{
    // The bytes need not be a zip, because a program outside an installation folder does not
    // unpack the package.
    const QByteArray package("not a real package, only bytes to download");
    ServePackage(package);
    OpenWindow();
    auto* update = Find<QPushButton>("buttonMorvelUpdate");
    auto* status = Find<QLabel>("labelMorvelStatus");

    // An offer found while another dialog is modal waits for it.
    QDialog other(m_window.get());
    other.setModal(true);
    other.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &other);
    m_page->CheckForAppUpdate();
    QVERIFY(status->isVisibleTo(m_page));
    QCOMPARE(status->text(), QString("Checking"));
    QVERIFY(!Find("widgetMorvelUpdate")->isVisibleTo(m_page));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Targets().contains(kManifestPath), VarneskTest::ScaledMs(10000));
    // A request seen by the server does not mean that the page has handled the reply. The pause
    // gives it time to do so while the other dialog is still modal.
    QTest::qWait(700);
    QVERIFY(m_questions.isEmpty());
    AnswerNextQuestion("Later");
    QElapsedTimer closed;
    other.close();
    // The time runs from the closing of the dialog and includes up to 20 ms of polling by the
    // answer timer. It limits how long the page may take to notice that the way is free.
    closed.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 1, VarneskTest::ScaledMs(5000));
    QVERIFY2(closed.elapsed() <= VarneskTest::ScaledMs(600), qPrintable(QString::number(closed.elapsed())));
    QCOMPARE(m_questions.first().toUpper(), QString("OSTREL MORVEL UPDATE"));
    QVERIFY(update->isEnabled() && update->isVisibleTo(m_page));
    QVERIFY(!status->isVisibleTo(m_page));
    // Choosing Later must not fetch anything; the download starts only with the click below.
    QVERIFY(!m_server->Targets().contains(kPackagePath));

    // The next click downloads without asking; this copy is no installation, so the page
    // says once where the update is and offers the button again.
    update->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->Targets().contains(kPackagePath), VarneskTest::ScaledMs(10000));
    QPointer<PopUpDialog> notice;
    // The assignment inside the condition keeps the dialog found by the last attempt. The guarded
    // pointer turns null if the dialog is deleted elsewhere.
    QTRY_VERIFY_WITH_TIMEOUT((notice = m_window->findChild<PopUpDialog*>()) != nullptr, VarneskTest::ScaledMs(10000));
    QCOMPARE(m_questions.size(), 1);
    bool mentionsPath = false;
    for (QLabel* label : notice->findChildren<QLabel*>())
        mentionsPath = mentionsPath || label->text().contains("cannot install updates itself");
    QVERIFY(mentionsPath);
    QTRY_VERIFY(update->isEnabled() && update->isVisibleTo(m_page));
    // Removed by hand, so that a pop-up found after the next click could only be a new one.
    delete notice;

    // Once per run: the next attempt finds the package cached and says nothing.
    update->click();
    QTRY_VERIFY_WITH_TIMEOUT(update->isVisibleTo(m_page) && !status->isVisibleTo(m_page), VarneskTest::ScaledMs(10000));
    QVERIFY(m_window->findChild<PopUpDialog*>() == nullptr);
    QCOMPARE(m_questions.size(), 1);
}

void TestSettingsView::firmwareUpdateCopiesFileToCard()
{
    const QByteArray firmware(4096, 'f');
    const QString name = "korvaneostrel_update_2.20.1_123456789.updt";
    // The manifest offers 2.20.1 for a card with 2.10.300: the minor number 20 against 10 decides,
    // although the last number is lower. The checksum is taken from the very bytes served under
    // the file's address.
    m_server->SetReply("/Firmware/220D10EB/FirmwareVersionConfigV2.xml", 200,
                       QString("<?xml version=\"1.0\"?>\n<Firmware><Major>2</Major><Minor>20</Minor><Revision>1"
                               "</Revision><MD5>%1</MD5><URL>%2</URL></Firmware>\n")
                           .arg(QString::fromLatin1(QCryptographicHash::hash(firmware, QCryptographicHash::Md5).toHex()),
                                m_server->Url("/fw/" + name))
                           .toUtf8());
    m_server->SetReply("/fw/" + name, 200, firmware);
    OpenWindow();
    m_manager->StartMonitoring();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsMonitoring(), VarneskTest::ScaledMs(20000));
    // Attaching the card starts the firmware check, so the replies have to be set before this.
    const QString volume = AddCard("sdd", "KV0000004", "2.10.300");
    auto* update = Find<QPushButton>("buttonFirmwareUpdate");
    QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled() && update->isVisibleTo(m_page), VarneskTest::ScaledMs(10000));
    update->click();
    // The button gives way to the spinner within the click itself, before any reply from the
    // server.
    QVERIFY(!update->isVisibleTo(m_page));
    QVERIFY(Find("labelFirmwareSpin")->isVisibleTo(m_page));
    auto* status = Find<QLabel>("labelFirmwareStatus");
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Your Ostrel camera is up-to-date."), VarneskTest::ScaledMs(20000));
    // The file lies at the top of the card under the name it had on the server.
    QCOMPARE(VarneskTest::ReadFileBytes(QDir(volume).filePath(name)), firmware);
    QVERIFY(!Find("labelFirmwareSpin")->isVisibleTo(m_page));
    QTRY_VERIFY(!m_page->IsWorkInProgress());
}

void TestSettingsView::installFromInstallationFolderRestartsProgram_data()
{
    QTest::addColumn<bool>("startable");
    QTest::addColumn<bool>("refused"); // the package holds no program: nothing is installed
    QTest::newRow("restarts") << true << false;
    QTest::newRow("new program cannot start") << false << false;
    QTest::newRow("package without the program") << true << true;
}

// Three programs take part: this process prepares the folders and checks the result, a copy of
// this test runs childInstall as the installed program, and a shell script is the new program. The
// copy is needed because the page installs over the folder that its own program runs from.
void TestSettingsView::installFromInstallationFolderRestartsProgram()
{
    QFETCH(bool, startable);
    QFETCH(bool, refused);
    // The installation: a copy of this test as the program, a stand-in helper beside it.
    const QString root = m_dir->filePath("opt/Korvane Ostrel Morvel");
    const QString program = root + "/bin/korvane-ostrel-morvel";
    QDir().mkpath(root + "/bin");
    // The copy keeps the permissions of the original, so it can be started as it is.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(WriteFile(root + "/bin/korvane-ostrel-tandrel", "#!/bin/sh\n"));
    QFile::setPermissions(root + "/bin/korvane-ostrel-tandrel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The package: a stand-in program that records how it was started.
    const QString source = m_dir->filePath("source/Korvane Ostrel Morvel/bin");
    // An interpreter that does not exist makes the start fail although the file is there and
    // executable. The same first line later identifies the new program.
    const QByteArray interpreter = startable ? "#!/bin/sh\n" : "#!/nonexistent/shell\n";
    // The script writes its own path and then each argument on a line of its own into the file
    // named by kRecordEnv. The install check below compares these lines.
    QVERIFY(WriteFile(source + "/korvane-ostrel-morvel",
                      interpreter + "printf '%s\\n' \"$0\" \"$@\" > \"$" + kRecordEnv + "\"\n"));
    QVERIFY(WriteFile(source + "/korvane-ostrel-tandrel", "#!/bin/sh\n"));
    for (const char* name : {"/korvane-ostrel-morvel", "/korvane-ostrel-tandrel"})
        QFile::setPermissions(source + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The helper stays, so the zip is still a valid package with the right folders and lacks only
    // the program.
    if (refused)
        QVERIFY(QFile::remove(source + "/korvane-ostrel-morvel"));
    const QString package = m_dir->filePath("update.zip");
    QProcess zip;
    // Packing from within this folder makes the entries start with "Korvane Ostrel Morvel/" and
    // not with the path of the temporary folder.
    zip.setWorkingDirectory(m_dir->filePath("source"));
    zip.start("zip", {"-qr", package, "Korvane Ostrel Morvel"});
    QVERIFY(zip.waitForFinished(VarneskTest::ScaledMs(30000)) && zip.exitCode() == 0);

    const QString record = m_dir->filePath("record.txt");
    QProcess child;
    // Starts from this process's own environment, so that the copy finds the same display and
    // libraries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildEnv, package);
    environment.insert(kRecordEnv, record);
    if (!startable)
        environment.insert(kStartFailsEnv, "1");
    if (refused)
        environment.insert(kRefusedEnv, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The first argument makes Qt Test run only childInstall; the other two lift its limit on
    // messages. The record is compared with exactly these arguments, so change both places
    // together.
    child.start(program, {"childInstall", "-maxwarnings", "0"});
    const bool ended = child.waitForFinished(VarneskTest::ScaledMs(90000));
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    // Output and errors arrive together and become the failure message, so a check that failed in
    // the copy can be read here.
    const QByteArray output = child.readAll();
    QVERIFY2(ended, output.constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());

    if (refused) {
        // The installation is as it was; nothing was started.
        QCOMPARE(VarneskTest::ReadFileBytes(program), VarneskTest::ReadFileBytes(QCoreApplication::applicationFilePath()));
        QVERIFY(!QFile::exists(record));
        return;
    }
    // The tree holds the new program, which was started with the old process's arguments.
    QCOMPARE(VarneskTest::ReadFileBytes(program).left(interpreter.size()), interpreter);
    if (startable) {
        // The new program runs on its own and may finish after the copy has ended. The shell
        // creates the record empty before writing to it, so its mere existence is not enough. The
        // result is four lines: the program's path, childInstall, -maxwarnings and 0.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, VarneskTest::ScaledMs(10000));
        QTRY_COMPARE(VarneskTest::ReadFileBytes(record),
                     (QStringList{program, "childInstall", "-maxwarnings", "0"}.join('\n') + '\n').toUtf8());
    } else {
        QVERIFY(!QFile::exists(record));
    }
    // Nothing may stay beside the installation, neither unpacked files nor a saved old tree,
    // hidden ones included.
    QCOMPARE(QDir(m_dir->filePath("opt")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Korvane Ostrel Morvel"});
}

void TestSettingsView::textsAreTranslated_data()
{
    QTest::addColumn<QString>("locale");
    // English is the language of the source texts, so it has no row.
    for (const char* locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"})
        QTest::newRow(locale) << locale;
}

void TestSettingsView::textsAreTranslated()
{
    QFETCH(QString, locale);
    QTranslator translator;
    QVERIFY(translator.load(":/language/translations/morvel_" + locale + ".qm"));
    // Each entry is context, source text and identifier, the three parts a lookup needs. If one
    // changes in the program or in the translation file alone, the lookup gives an empty string
    // and the case fails.
    const QList<QStringList> texts = {
        {"SettingsPresenter", "Insert your SD card to download updates for your camera.", "STR_FL_CR_003_01_01"},
        {"SettingsPresenter", "I don't have a Korvane Fenwix account", "STR_FL_CR_000_04_02"},
        {"SettingsPresenter", "Share anonymous crash logs and app data, to help us improve the app.",
         "STR_FL_CR_003_02_20"},
        {"SettingsPresenter", "Kilometers", "STR_FL_CR_003_02_13"},
        {"Varnesk::SettingsView", "Checking", "STR_FL_CR_003_02_24"},
        {"Varnesk::SettingsView", "Your Ostrel camera is up-to-date.", "STR_FL_CR_003_02_26"},
        {"Varnesk::SettingsView", "Update Later", "STR_FL_CR_003_07_03"},
        {"Varnesk::SettingsView",
         "This copy of Korvane Ostrel Morvel cannot install updates itself. The update was saved as %1.",
         "c2f0a4e1-5b7d-4f0e-9a51-3d1e8b6c7f20"},
        {"Varnesk::SettingsView",
         "The update was installed, but Korvane Ostrel Morvel could not be started again. Please close it and start "
         "it yourself.",
         "d408730e-501b-4116-81e4-12c7e4a8b3dc"},
    };
    for (const QStringList& text : texts) {
        const QString translated =
            translator.translate(qPrintable(text[0]), text[1].toUtf8().constData(), qPrintable(text[2]));
        QVERIFY2(!translated.isEmpty() && translated != text[1], qPrintable(text[0] + ": " + text[1]));
        // A translation that lost the place marker would show the message without the path of the
        // saved update.
        QCOMPARE(translated.contains("%1"), text[1].contains("%1"));
    }
}

void TestSettingsView::childInstall()
{
    const QString packagePath = qEnvironmentVariable(kChildEnv);
    if (packagePath.isEmpty())
        QSKIP("runs in the copy started by installFromInstallationFolderRestartsProgram");
    // The copy has been through initTestCase as well, so it serves the package from a server of
    // its own.
    ServePackage(VarneskTest::ReadFileBytes(packagePath));
    OpenWindow();
    m_window->show();
    // The program lies in the bin folder, so the parent of its folder is the installation's root.
    const QString root = QFileInfo(QCoreApplication::applicationDirPath()).path();
    const QStringList installed = Snapshot(root);

    // Download, then decline the installation: nothing changes. Both answers wait from the
    // start: the installation's question can come while the download's answer is still being
    // handled, inside the same wait.
    AnswerNextQuestion("Download");
    AnswerNextQuestion("Update Later");
    m_page->CheckForAppUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 2, VarneskTest::ScaledMs(20000));
    QCOMPARE(m_questions.first().toUpper(), QString("OSTREL MORVEL UPDATE"));
    QCOMPARE(m_questions.last().toUpper(), QString("KORVANE OSTREL MORVEL"));
    auto* update = Find<QPushButton>("buttonMorvelUpdate");
    QTRY_VERIFY(update->isEnabled() && update->isVisibleTo(m_page));
    QCOMPARE(Snapshot(root), installed);

    // Asked again, the cached package is installed and the program started anew.
    AnswerNextQuestion("Update Now");
    // Only the question about installing is expected now, the third in all; another one about
    // downloading would stay unanswered.
    update->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 3, VarneskTest::ScaledMs(20000));
    if (qEnvironmentVariableIsSet(kRefusedEnv)) {
        // The installation failed: the user is told why, and the update can be tried again.
        PopUpDialog* notice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((notice = m_window->findChild<PopUpDialog*>()) != nullptr && notice->isVisible(),
                                 VarneskTest::ScaledMs(20000));
        // The message is rich text. Turned into plain text, tags and entities cannot interrupt the
        // words searched for.
        const QString text = QTextDocumentFragment::fromHtml(notice->findChild<QLabel*>("labelMessage")->text()).toPlainText();
        QVERIFY2(text.contains("could not be installed") && text.contains("bin/korvane-ostrel-morvel is missing"),
                 qPrintable(text));
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY(update->isEnabled() && update->isVisibleTo(m_page));
        QVERIFY(!m_page->IsWorkInProgress());
        QCOMPARE(Snapshot(root), installed);
        return;
    }
    if (qEnvironmentVariableIsSet(kStartFailsEnv)) {
        // The new program does not start: the user is told, and this one goes on running.
        PopUpDialog* notice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((notice = m_window->findChild<PopUpDialog*>()) != nullptr && notice->isVisible(),
                                 VarneskTest::ScaledMs(20000));
        QCOMPARE(notice->GetDialogTitle().toUpper(), QString("KORVANE OSTREL MORVEL"));
        QVERIFY(notice->findChild<QLabel*>("labelMessage")->text().contains("could not be started again"));
        QVERIFY(m_window->isVisible());
        QVERIFY(!Find("labelMorvelSpin")->isVisibleTo(m_page));
        QVERIFY(!m_page->IsWorkInProgress());
        // It holds the single instance again: a second start finds it running.
        auto* application = qobject_cast<Varnesk::SingleApplication*>(QCoreApplication::instance());
        QVERIFY(application);
        QVERIFY(!application->IsRunning());
        QVERIFY(Varnesk::SingleInstanceGuard(application->Identity()).IsRunning());
    } else {
        // After a successful start the old program closes its window to make way for the new one.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), VarneskTest::ScaledMs(20000));
    }
    // Holds for a failed start too: the new files stay installed and are not rolled back.
    QVERIFY(Snapshot(root) != installed);
}

// The same main serves the ordinary run and the copy acting as the installed program; qExec reads
// the arguments and picks the function. The test environment is made before the application and so
// outlives it. The English locale is set before any window, because the cases compare English
// texts.
int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    TestSettingsView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_view.moc"
