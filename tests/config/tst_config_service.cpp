// The configuration service against HTTPS servers on 127.0.0.1 with certificates made by
// openssl for this run. The service's requests keep their path and query; a network access
// manager of the test sends them to the local server instead of the service's host.
#include "ConfigService.h"
#include "LocalHttpsServer.h"
#include "Logger.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSslSocket>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtConcurrent>
#include <QtTest>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;
using VarneskTest::RedirectingManager;

using QueryItems = QList<QPair<QString, QString>>;
// The alias is needed here: the comma inside QPair<QString, QString> would split the type into two
// macro arguments.
Q_DECLARE_METATYPE(QueryItems)

class TestConfigService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectsEnvironment_data();
    void selectsEnvironment();
    void testEnvironmentDownloadsAndCaches();
    void firstRunQueriesWithoutCamera();
    void untrustedServerLeavesDocumentInUse();
    void replyThatIsNotAnObjectChangesNothing_data();
    void replyThatIsNotAnObjectChangesNothing();
    void replyIsReadUpToNulAndCachedWhole();
    void replacesPlaceholders_data();
    void replacesPlaceholders();
    void documentThatIsNotAnObjectGivesNullTexts_data();
    void documentThatIsNotAnObjectGivesNullTexts();
    void unparsableCacheFallsBackToBuiltIn_data();
    void unparsableCacheFallsBackToBuiltIn();
    void oversizedReplyIsDropped();
    void slowReplyEndsAtItsDeadline();
    void callFromOtherThreadIsLoggedAndAnswered();

private:
    // The path contains the organisation and application names, so main() sets both before any
    // test asks for it.
    QString DataFolder() const { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    // What was logged since init(), as every row gets a new buffer.
    QString LogText() const { return QString::fromUtf8(m_logBuffer->data()); }
    void WriteDataFile(const QString& name, const QByteArray& bytes);
    QByteArray ReadDataFile(const QString& name) const;

    // Made once in initTestCase() and shared by the tests; the pointers below are set up anew for
    // every row.
    VarneskTest::TestCertificates m_certificates;
    QSharedPointer<QBuffer> m_logBuffer;
    Logger* m_logger = nullptr;
    OstrelMorvelSettings* m_settings = nullptr;
    RedirectingManager* m_manager = nullptr;
    LocalHttpsServer* m_server = nullptr;
};

// The certificates must exist before their CA can be trusted. If either step fails, no test runs.
void TestConfigService::initTestCase()
{
    QVERIFY(m_certificates.Make());
    // Trust the test CA the way the program trusts its own.
    QVERIFY(m_certificates.TrustCa());
}

void TestConfigService::init()
{
    // Removes prefs.ini and the cached documents of the row before. A leftover config-prod.json
    // would otherwise be used in place of the built-in document.
    QDir(DataFolder()).removeRecursively();
    QDir().mkpath(DataFolder());
    m_logBuffer.reset(new QBuffer);
    m_logger = new Logger(m_logBuffer, nullptr);
    Logger::_global = m_logger;
    m_settings = new OstrelMorvelSettings;
    // Clears the camera an earlier row may have saved, since its data would show up in the query
    // of the next request.
    m_settings->SetLastConnectedCamera(QString(), QString(), QString());
    m_manager = new RedirectingManager;
    m_server = new LocalHttpsServer(m_certificates);
    QVERIFY(m_server->Start());
    // serverPort() is 0 until the server listens, so the port is handed over after Start().
    m_manager->port = m_server->serverPort();
}

// The ConfigService is a local of each test and is gone by now, so the manager and settings it was
// given can be deleted.
void TestConfigService::cleanup()
{
    delete m_server;
    delete m_manager;
    delete m_settings;
    delete m_logger;
    m_server = nullptr;
    m_manager = nullptr;
    m_settings = nullptr;
    m_logger = nullptr;
}

// A failed QVERIFY leaves only this helper: the test is marked as failed, but its body goes on.
// The file is closed on return, so a service created afterwards reads the full content.
void TestConfigService::WriteDataFile(const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(DataFolder()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests for a missing cache ask
// QFile::exists() instead.
QByteArray TestConfigService::ReadDataFile(const QString& name) const
{
    QFile file(QDir(DataFolder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name after conf= is matched without regard to case. No file, an unknown name or another key
// all lead to prod.
void TestConfigService::selectsEnvironment_data()
{
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("url");
    const QString prod = ConfigService::kProdConfigServiceUrl;
    QTest::newRow("no prefs.ini") << QByteArray() << "prod" << prod;
    QTest::newRow("TEST") << QByteArray("conf=TEST\n") << "test" << QString(ConfigService::kTestConfigServiceUrl);
    QTest::newRow("PreProd") << QByteArray("conf=PreProd\n") << "preprod"
                             << QString(ConfigService::kPreProdConfigServiceUrl);
    QTest::newRow("unknown name") << QByteArray("conf=staging\n") << "prod" << prod;
    QTest::newRow("other key") << QByteArray("config=test\n") << "prod" << prod;
}

void TestConfigService::selectsEnvironment()
{
    QFETCH(QByteArray, prefs);
    // The null array of the first row means no file at all, which is not the same case as an empty
    // file.
    if (!prefs.isNull())
        WriteDataFile("prefs.ini", prefs);
    ConfigService service(m_manager, m_settings, nullptr);
    QTEST(service.GetConfigType(), "type");
    QTEST(service.GetDefaultConfigUrl(), "url");
    QVERIFY(QUrl(service.GetDefaultConfigUrl()).scheme() == "https");
    // Read once: a later change of the file does not count.
    WriteDataFile("prefs.ini", "conf=preprod\n");
    // In the TEST row the file now says preprod, yet the type must still be test.
    QTEST(service.GetConfigType(), "type");
}

// Follows one service through its start with the built-in document, the download that replaces it,
// the cache file and a later request whose reply no longer counts.
void TestConfigService::testEnvironmentDownloadsAndCaches()
{
    WriteDataFile("prefs.ini", "[General]\nconf=TEST\n");
    // Saved before the service starts, because the first request takes its camera fields from the
    // settings.
    m_settings->SetLastConnectedCamera("KV0001234", "1.2.3", "220D10EB");
    const QByteArray body = "{\"service:firmware\": \"https://dl.test/Firmware/{PRODUCT_ID}/F.xml\", \"env\": \"live\"}";
    m_server->SetBody(body);
    // Counts what reaches the server, while m_manager->requested keeps the addresses the service
    // asked for.
    QSignalSpy requests(m_server, SIGNAL(RequestReceived(QString)));

    ConfigService service(m_manager, m_settings, nullptr);
    service.Init();
    QVERIFY(service.IsConfigTypeTest());
    QVERIFY(!service.IsConfigTypePreprod());
    // The built-in test document until the download arrives.
    QCOMPARE(service.GetConfigValue(CSKey::kDesktopSoftware, CSParamName::kProductName,
                                    CSParamValue::kMorvelProductName),
             QString("https://download.test.korvane.example/DesktopSoftware/KorvaneOstrelMorvel/"));

    // Runs the event loop until the download has replaced the document; a plain compare would
    // still see the built-in one. {PRODUCT_ID} in the address becomes 220D10EB.
    QTRY_COMPARE(service.GetConfigValue(CSKey::kFirmware, CSParamName::kProductId, CSParamValue::kCameraProductId),
                 QString("https://dl.test/Firmware/220D10EB/F.xml"));
    // The downloaded document replaces the whole built-in one.
    QVERIFY(service.GetConfigValue(CSKey::kDesktopSoftware).isNull());
    // The cache holds the reply byte for byte, in a file named after the environment.
    QCOMPARE(ReadDataFile("config-test.json"), body);
    QVERIFY(QJsonDocument::fromJson(ReadDataFile("config-test.json")).isObject());
    QVERIFY(!QFile::exists(QDir(DataFolder()).filePath("config-prod.json")));

    QCOMPARE(m_manager->requested.size(), 1);
    const QUrl url = m_manager->requested.first();
    QCOMPARE(url.scheme(), QString("https"));
    QCOMPARE(url.host(), QString("config.test.korvane.example"));
    QCOMPARE(url.path(), QString("/service/config/config.json"));
    const QueryItems expected = {{"client", "desktop"},          {"Muid", "KV0001234"},
                                 {"SwVer", "1.2.3"},             {"ProductId", "220D10EB"},
                                 {"AppVer", "cm1.5.62.59"},      {"AppGuid", m_settings->GetAppUuid()},
                                 {"AppProductId", "8001"}};
    // Both sides are lists, so the order of the parameters counts as well as their values.
    QCOMPARE(QUrlQuery(url).queryItems(), expected);
    QCOMPARE(requests.size(), 1);
    QVERIFY(LogText().contains("Downloading service config from: " + url.toString()));

    // A later request reports the camera but its reply is ignored.
    m_server->SetBody("{\"service:firmware\": \"https://other/\"}");
    service.TrackCameraUsage("KV0009999", "2.0.0", "220D10EB");
    QCOMPARE(m_settings->GetLastConnectedCameraSn(), QString("KV0009999"));
    // Wait for this line first: the checks below expect no change and would pass too early if the
    // reply were still on its way.
    QTRY_VERIFY(LogText().contains("ConfigService::OnConfigReply: reply ignored"));
    QCOMPARE(QUrlQuery(m_manager->requested.last()).queryItemValue("Muid"), QString("KV0009999"));
    QCOMPARE(ReadDataFile("config-test.json"), body);
    QCOMPARE(service.GetConfigValue(CSKey::kFirmware), QString("https://dl.test/Firmware/{PRODUCT_ID}/F.xml"));
}

void TestConfigService::firstRunQueriesWithoutCamera()
{
    m_server->SetBody("{\"service:auth_user\": \"https://login.test/\"}");
    ConfigService service(m_manager, m_settings, nullptr);
    service.Init();
    QTRY_COMPARE(service.GetConfigValue(CSKey::kAuthenticateUser), QString("https://login.test/"));
    const QUrl url = m_manager->requested.first();
    QCOMPARE(url.host(), QString("config.korvane.example"));
    QStringList names;
    for (const auto& item : QUrlQuery(url).queryItems())
        names << item.first;
    // With no camera known, Muid, SwVer and ProductId are left out, not sent empty: four of the
    // seven parameters remain.
    QCOMPARE(names, (QStringList{"client", "AppVer", "AppGuid", "AppProductId"}));
    QCOMPARE(ReadDataFile("config-prod.json"), QByteArray("{\"service:auth_user\": \"https://login.test/\"}"));
}

void TestConfigService::untrustedServerLeavesDocumentInUse()
{
    // The second argument asks for a server whose certificate the client refuses.
    LocalHttpsServer untrusted(m_certificates, true);
    QVERIFY(untrusted.Start());
    untrusted.SetBody("{\"service:auth_user\": \"https://attacker/\"}");
    // Replaces the port set in init(), so requests go to this server and not to m_server.
    m_manager->port = untrusted.serverPort();
    const QByteArray cached = "{\"service:auth_user\": \"https://cached/login\"}";
    // Written before the service starts, so the test can tell that the cached document stays in
    // use and isn't swapped for the built-in one.
    WriteDataFile("config-prod.json", cached);

    ConfigService service(m_manager, m_settings, nullptr);
    service.Init();
    QTRY_VERIFY(LogText().contains("SSL errors happened while downloading service configuration. SSL errors "));
    // The connection ended in the handshake, so the server didn't see a request or its query.
    QVERIFY(untrusted.Targets().isEmpty());
    QCOMPARE(service.GetConfigValue(CSKey::kAuthenticateUser), QString("https://cached/login"));
    QCOMPARE(ReadDataFile("config-prod.json"), cached);
}

// The first three rows are valid JSON but not objects, the fourth isn't JSON, and the rest nest
// 2000 levels deep against a limit of 1000.
void TestConfigService::replyThatIsNotAnObjectChangesNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("array") << QByteArray("[\"service:user_create\", 1]");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("text") << QByteArray("\"https://x/\"");
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
    // The parser gives up past 1000 levels by throwing; such text must never reach it.
    QTest::newRow("nested past the parser's limit") << QByteArray(2000, '[');
    // The quote stands in a comment. A depth count that took it for the start of a string would
    // skip the 2000 brackets after it.
    QTest::newRow("nesting behind a comment's quote") << QByteArray("// \"\n{\"a\": ") + QByteArray(2000, '[');
    // The bracket inside the comment is no nesting, and the levels after it are braces, so both
    // kinds have to be counted.
    QTest::newRow("nesting after a block comment") << QByteArray("/* [ */ {\"a\": ") + QByteArray(2000, '{');
}

void TestConfigService::replyThatIsNotAnObjectChangesNothing()
{
    QFETCH(QByteArray, body);
    m_server->SetBody(body);
    ConfigService service(m_manager, m_settings, nullptr);
    service.Init();
    // Waits until the reply has been handled; the checks that nothing changed mean little before
    // that.
    QTRY_VERIFY(LogText().contains("Failed to parse reply: " + QString::fromUtf8(body)));
    QCOMPARE(service.GetConfigValue(CSKey::kUserCreate),
             QString("https://accounts.korvane.example/service/webapi/v2/user"));
    QVERIFY(!QFile::exists(QDir(DataFolder()).filePath("config-prod.json")));

    // Nothing was accepted, so the next reply still counts.
    m_server->SetBody("{\"service:user_create\": \"https://new/user\"}");
    // Contrast with testEnvironmentDownloadsAndCaches(), where a reply after an accepted one is
    // ignored.
    service.TrackCameraUsage("KV1", "1.0.0", "220D10EB");
    QTRY_COMPARE(service.GetConfigValue(CSKey::kUserCreate), QString("https://new/user"));
}

void TestConfigService::replyIsReadUpToNulAndCachedWhole()
{
    QByteArray body = "{\"service:ephemeris\": \"https://gps/f{DAYS}\"}";
    // Added as a single character, since a QByteArray made from a literal would end at the NUL.
    body.append('\0');
    body.append("{broken");
    m_server->SetBody(body);
    ConfigService service(m_manager, m_settings, nullptr);
    service.Init();
    // The parser stops at the NUL, so the broken rest does no harm, and f{DAYS} becomes f3.
    QTRY_COMPARE(service.GetConfigValue(CSKey::kEphemeris, CSParamName::kDays, CSParamValue::kDays),
                 QString("https://gps/f3"));
    // The cache keeps the bytes after the NUL as well.
    QCOMPARE(ReadDataFile("config-prod.json"), body);
}

void TestConfigService::replacesPlaceholders_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("placeholder");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("expected");
    // A null array stands for a null pointer argument in the test below.
    const QByteArray none;
    QTest::newRow("every occurrence") << QByteArray(CSKey::kFirmware) << QByteArray(CSParamName::kProductId)
                                      << QByteArray("220D10EB") << "https://h/220D10EB/220D10EB.xml";
    QTest::newRow("null replacement removes") << QByteArray(CSKey::kFirmware)
                                              << QByteArray(CSParamName::kProductId) << none << "https://h//.xml";
    QTest::newRow("no placeholder") << QByteArray(CSKey::kFirmware) << none << none
                                    << "https://h/{PRODUCT_ID}/{PRODUCT_ID}.xml";
    QTest::newRow("case-sensitive") << QByteArray(CSKey::kFirmware) << QByteArray("{product_id}") << QByteArray("x")
                                    << "https://h/{PRODUCT_ID}/{PRODUCT_ID}.xml";
    // A missing key, a number and an object all give a null string, whereas an empty text in the
    // last row stays empty and non-null.
    QTest::newRow("missing key") << QByteArray("service:none") << none << none << QString();
    QTest::newRow("number") << QByteArray("number") << none << none << QString();
    QTest::newRow("object") << QByteArray("object") << none << none << QString();
    QTest::newRow("empty text") << QByteArray("empty") << none << none << "";
}

void TestConfigService::replacesPlaceholders()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, placeholder);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, expected);
    WriteDataFile("config-prod.json",
                  "// cached\n{\"service:firmware\": \"https://h/{PRODUCT_ID}/{PRODUCT_ID}.xml\", \"number\": 5,"
                  " \"object\": {\"a\": \"b\"}, \"empty\": \"\"}");
    ConfigService service(m_manager, m_settings, nullptr);
    // Loads the cached file at once, with no download to wait for. The file starts with a comment,
    // which the parser has to accept.
    service.SetDefaultConfig();
    // constData() returns a valid pointer even for a null array, so the null pointer has to be
    // passed explicitly.
    const QString value = service.GetConfigValue(key.constData(), placeholder.isNull() ? nullptr : placeholder.constData(),
                                                 replacement.isNull() ? nullptr : replacement.constData());
    QCOMPARE(value, expected);
    // QCOMPARE takes null and empty strings as equal, so the line above can't tell "missing key"
    // from "empty text".
    QCOMPARE(value.isNull(), expected.isNull());
}

// These texts parse, so unlike a download of the same kind they are taken as the document in use.
void TestConfigService::documentThatIsNotAnObjectGivesNullTexts_data()
{
    QTest::addColumn<QByteArray>("cached");
    QTest::newRow("array") << QByteArray("[\"service:firmware\"]");
    QTest::newRow("number") << QByteArray("7");
    QTest::newRow("null") << QByteArray("null");
}

void TestConfigService::documentThatIsNotAnObjectGivesNullTexts()
{
    QFETCH(QByteArray, cached);
    WriteDataFile("config-prod.json", cached);
    ConfigService service(m_manager, m_settings, nullptr);
    service.SetDefaultConfig();
    // The built-in document has an address for kAuthenticateUser, so a null here shows that it
    // isn't used as a fallback. The key "0" must not pick the first element of an array.
    for (const char* key : {CSKey::kFirmware, CSKey::kAuthenticateUser, "0"})
        QVERIFY(service.GetConfigValue(key, CSParamName::kProductId, "x").isNull());
}

// Both rows fail to parse, one for its missing end and one for 1500 levels of nesting. Unlike a
// document of the wrong kind, they bring the built-in one back.
void TestConfigService::unparsableCacheFallsBackToBuiltIn_data()
{
    QTest::addColumn<QByteArray>("cached");
    QTest::newRow("cut short") << QByteArray("{\"service:auth_user\": ");
    QTest::newRow("nested too deep") << QByteArray("{\"service:auth_user\": ") + QByteArray(1500, '[');
}

void TestConfigService::unparsableCacheFallsBackToBuiltIn()
{
    QFETCH(QByteArray, cached);
    WriteDataFile("config-prod.json", cached);
    ConfigService service(m_manager, m_settings, nullptr);
    service.SetDefaultConfig();
    // The message names the full path of the file, so the folder and name are part of what is
    // checked.
    QVERIFY(LogText().contains("Cached service configuration can't be parsed (" +
                               QDir(DataFolder()).filePath("config-prod.json") + ")"));
    QCOMPARE(service.GetConfigValue(CSKey::kAuthenticateUser),
             QString("https://accounts.korvane.example/service/webapi/v2/auth/user/login"));
}

void TestConfigService::oversizedReplyIsDropped()
{
    // A valid object padded past the size a configuration document may have.
    QByteArray body = "{\"service:user_create\": \"https://new/user\", \"pad\": \"";
    // 2 x 1024 x 1024 = 2097152 bytes of padding, twice the limit of 1048576. The object itself is
    // valid, so size is the one reason to drop it.
    body.append(QByteArray(2 * 1024 * 1024, 'x'));
    body.append("\"}");
    m_server->SetBody(body);
    ConfigService service(m_manager, m_settings, nullptr);
    service.Init();
    QTRY_VERIFY(LogText().contains("Service config reply larger than 1048576 bytes, download stopped."));
    // This line is logged for a stopped download too. Waiting for it puts the checks below after
    // the reply has been handled.
    QTRY_VERIFY(LogText().contains("ConfigService::OnConfigReply: Service config downloaded."));
    QCOMPARE(service.GetConfigValue(CSKey::kUserCreate),
             QString("https://accounts.korvane.example/service/webapi/v2/user"));
    QVERIFY(!QFile::exists(QDir(DataFolder()).filePath("config-prod.json")));
}

// Bytes keep coming every 50 ms, so a limit on idle time alone would not end this reply; the
// deadline covers the download as a whole.
void TestConfigService::slowReplyEndsAtItsDeadline()
{
    // A whole document, one byte per 50 ms: about two seconds, past the deadline of one.
    LocalHttpsServer::Reply reply;
    reply.body = "{\"service:user_create\": \"https://new/user\"}";
    // The body has 43 bytes, and 43 x 50 ms is about 2150 ms, well past the 1000 ms set below.
    reply.mode = LocalHttpsServer::Mode::Trickle;
    m_server->SetDefaultReply(reply);
    m_server->SetTrickleInterval(50);
    ConfigService service(m_manager, m_settings, nullptr);
    // Set before Init(), which starts the download.
    service.SetDownloadDeadline(1000);
    QElapsedTimer clock;
    clock.start();
    service.Init();
    QTRY_VERIFY_WITH_TIMEOUT(LogText().contains("Service config download not finished within 1000 ms, stopped."), VarneskTest::ScaledMs(5000));
    // The wait above is generous for slow machines. This tighter bound shows that the deadline
    // ended the download and not the end of the body.
    QVERIFY2(clock.elapsed() < VarneskTest::ScaledMs(2000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(service.GetConfigValue(CSKey::kUserCreate),
             QString("https://accounts.korvane.example/service/webapi/v2/user"));
    QVERIFY(!QFile::exists(QDir(DataFolder()).filePath("config-prod.json")));
}

void TestConfigService::callFromOtherThreadIsLoggedAndAnswered()
{
    ConfigService service(m_manager, m_settings, nullptr);
    service.SetDefaultConfig();
    // Runs the call on a pool thread. result() blocks until it is done, so the captured reference
    // stays valid and this thread doesn't use the service meanwhile.
    const QString value = QtConcurrent::run([&service]() { return service.GetConfigValue(CSKey::kResetPassword); }).result();
    QCOMPARE(value, QString("https://accounts.korvane.example/service/webapi/v2/auth/user/start_password_reset"));
    // The failed assertion is logged and the call still returns its value.
    QVERIFY(LogText().contains("Assertion 'QThread::currentThread() == this->thread()' failed"));
}

int main(int argc, char** argv)
{
    // Created before the application and, as locals are destroyed in reverse order, taken down
    // after it.
    VarneskTest::TestEnvironment environment;
    // Network replies and the QTRY macros need the event loop of an application object; no windows
    // are used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setApplicationName("Korvane Ostrel Morvel");
    TestConfigService test;
    // Returns the number of failed tests, so the exit code is 0 when all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_config_service.moc"
