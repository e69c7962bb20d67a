// The account requests and the anonymous upload against HTTPS servers on 127.0.0.1 with a
// test CA made by openssl. The program's own services are used: the configuration document
// cached in the data folder points the service keys at the local servers.
#include "AnonymousUploadRequest.h"
#include "ConfigService.h"
#include "LocalHttpsServer.h"
#include "LogInRestRequest.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OnlineServices.h"
#include "OstrelMorvelSettings.h"
#include "RESTRequest.h"
#include "ResetPasswordRestRequest.h"
#include "SignUpRestRequest.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"

#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

#include <json/reader.h>

#include <cstdlib>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;

namespace {

const char* const kSignUpPath = "/service/webapi/v2/user";
const char* const kLogInPath = "/service/webapi/v2/auth/user/login";
const char* const kResetPath = "/service/webapi/v2/auth/user/start_password_reset";
// Ends in a slash because the upload's file name is appended to it directly.
const char* const kUploadPath = "/quarn/uploads/";
// WriteConfig gives this key the address of m_untrusted, so a request reaches that server by key
// like any other.
const char* const kUntrustedKey = "test:untrusted";
// WriteConfig never gives this key an address; missingKeyFails relies on that.
const char* const kMissingKey = "test:missing";

// What the specialisation hook of a request was given.
struct Handled
{
    // Calls of the hook. The tests expect 1 for a failure with an answer and 0 when no answer
    // began.
    int count = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays null unless the hook is handed something; failedReplies tells a parsed object from
    // null by it.
    Json::Value body;
};

// A request that records its hook's calls in an object of the test (the request deletes
// itself after its last signal).
class ProbeRequest : public RESTRequest
{
public:
    // The caller keeps ownership of the record and must keep it alive until the request is gone,
    // since the request outlives the call that sent it.
    ProbeRequest(Handled* handled)
        : RESTRequest(nullptr), m_handled(handled)
    {
    }
    // Notes the arguments first and then returns the base class's own verdict, so the signals that
    // follow are those of a plain RESTRequest.
    bool HandleError(QNetworkReply::NetworkError error, const Json::Value& body) override
    {
        ++m_handled->count;
        m_handled->error = error;
        m_handled->body = body;
        return RESTRequest::HandleError(error, body);
    }

private:
    // Not owned; it points at a local variable of the running test function.
    Handled* m_handled;
};

// The parser's verdict is not returned. A body that is not the expected JSON shows up in the
// callers as a failed comparison of its members.
Json::Value ParseJson(const QByteArray& bytes)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The end comes from size() and not from a terminating NUL, so the bytes are parsed exactly as
    // received.
    reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &value, &errors);
    return value;
}

QByteArray Encode(const QByteArray& text)
{
    return QUrl::toPercentEncoding(QString::fromUtf8(text));
}

} // namespace

// Each test function, and each row of its data table, runs between init() and cleanup() with two
// fresh servers and a rewritten configuration, so counts start at zero and an address changed by
// one row does not reach the next. Qt Test runs the slots in the order they are declared here, and
// one pair depends on it: refusals() collects the passwords that secretsStayOutOfBinaryAndLogs()
// later looks for.
class TestRegistrationRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void postsCompactBodyAndSucceeds();
    void failedReplies_data();
    void failedReplies();
    void missingKeyFails();
    void withoutConnectionNoNetwork_data();
    void withoutConnectionNoNetwork();
    void plainHttpAddressSendsNothing_data();
    void plainHttpAddressSendsNothing();
    void withoutOnlineServicesSendsNothing_data();
    void withoutOnlineServicesSendsNothing();
    void untrustedServerFails();
    void refusals_data();
    void refusals();
    void signedUrlVerifies();
    // Must stay declared after refusals(), or the list of sent passwords is still empty when it is
    // searched for.
    void secretsStayOutOfBinaryAndLogs();

    void uploadFileName_data();
    void uploadFileName();
    void uploadVersionFields();
    void uploadSendsDataUnchanged();
    void abortEndsUploadAsCancelled();
    void untrustedUploadFailsTwice();

private:
    static QString LogText();
    // Connects every outcome signal of a request to a list of their names (with the code).
    static void Record(RESTRequest* request, QStringList* signalNames);
    void WriteConfig();

    // Made once in initTestCase() and handed to both servers of every test.
    VarneskTest::TestCertificates m_certificates;
    // The server whose certificate the requests accept. New for each row, so Requests() and
    // Connections() count that row alone.
    LocalHttpsServer* m_server = nullptr;
    // Its certificate is refused by the clients, so a connection is tried but no HTTP request
    // should arrive.
    LocalHttpsServer* m_untrusted = nullptr;
    // Grows over all rows of refusals() and is not cleared by cleanup(), because a later test
    // reads it.
    QStringList m_sentPasswords;
};

// Flushes before reading, since lines the logger still holds would be missing from the files and a
// check for an absent text would pass for the wrong reason.
QString TestRegistrationRequests::LogText()
{
    Logger::_global->Flush();
    return VarneskTest::ReadLogFolder(OstrelMorvelSettings::Current()->AppLogsPath());
}

// The lambdas keep the pointer to the list, so the list must live as long as the request can still
// signal. Names are appended in the order of emission, which lets a test compare the order as well
// as the set. NoNetwork is not connected here; the test that expects it does so itself.
void TestRegistrationRequests::Record(RESTRequest* request, QStringList* signalNames)
{
    connect(request, &RESTRequest::Success, [signalNames]() { *signalNames << "Success"; });
    // The number of the error becomes part of the name: ContentNotFoundError is recorded as
    // "Failed:203".
    connect(request, &RESTRequest::Failed, [signalNames](QNetworkReply::NetworkError error) {
        *signalNames << QString("Failed:%1").arg(static_cast<int>(error));
    });
    connect(request, &RESTRequest::Finished, [signalNames]() { *signalNames << "Finished"; });
    // The cast gives null for other classes, so a plain RESTRequest or a ProbeRequest is connected
    // to the three general signals alone.
    if (auto* signUp = qobject_cast<SignUpRestRequest*>(request)) {
        connect(signUp, &SignUpRestRequest::EmailAlreadyInUse, [signalNames]() { *signalNames << "EmailAlreadyInUse"; });
        connect(signUp, &SignUpRestRequest::WeakPassword, [signalNames]() { *signalNames << "WeakPassword"; });
    }
    if (auto* logIn = qobject_cast<LogInRestRequest*>(request))
        connect(logIn, &LogInRestRequest::InvalidCredentials, [signalNames]() { *signalNames << "InvalidCredentials"; });
    if (auto* reset = qobject_cast<ResetPasswordRestRequest*>(request))
        connect(reset, &ResetPasswordRestRequest::UnknownEmail, [signalNames]() { *signalNames << "UnknownEmail"; });
}

// Called from init() once both servers are started, because the addresses written here must lead
// to listening servers. A failed check leaves just this function, but the test counts as failed.
void TestRegistrationRequests::WriteConfig()
{
    QVERIFY(VarneskTest::UseServiceAddresses(OnlineServices::GetConfigService(),
                                             {{CSKey::kUserCreate, m_server->Url(kSignUpPath)},
                                              {CSKey::kAuthenticateUser, m_server->Url(kLogInPath)},
                                              {CSKey::kResetPassword, m_server->Url(kResetPath)},
                                              {CSKey::kAnonFileUpload, m_server->Url(kUploadPath)},
                                              {kUntrustedKey, m_untrusted->Url(kLogInPath)}}));
    // Reads one address back to show that the service answers with this row's server. An older
    // document would send the requests to a server that is already deleted.
    QCOMPARE(OnlineServices::GetConfigService()->GetConfigValue(CSKey::kUserCreate),
             m_server->Url(kSignUpPath));
}

// Runs once, before the first init(). The certificates must exist before a server is built from
// them, and the CA must be trusted before a client connects. If a check fails here, Qt Test skips
// the test functions.
void TestRegistrationRequests::initTestCase()
{
    QVERIFY(m_certificates.Make());
    QVERIFY(m_certificates.TrustCa());
}

void TestRegistrationRequests::init()
{
    m_server = new LocalHttpsServer(m_certificates);
    // The second argument makes this the server whose certificate the clients do not accept.
    m_untrusted = new LocalHttpsServer(m_certificates, true);
    QVERIFY(m_server->Start());
    QVERIFY(m_untrusted->Start());
    WriteConfig();
}

// Runs after each row, passed or failed. The servers were made without a parent, so they are
// deleted here, and the pointers are cleared so that none is left to a dead server.
void TestRegistrationRequests::cleanup()
{
    delete m_server;
    delete m_untrusted;
    m_server = nullptr;
    m_untrusted = nullptr;
}

void TestRegistrationRequests::postsCompactBodyAndSucceeds()
{
    // The first reply sets a cookie: the second request must not send it back.
    LocalHttpsServer::Reply withCookie;
    // The path "/" covers the request path, so a client that keeps cookies would send this one
    // with the second request.
    withCookie.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/"));
    withCookie.body = "{}";
    m_server->SetReply(kResetPath, withCookie);

    Json::Value body;
    // The accented letter is given as its two UTF-8 bytes. The "@" after it is no hex digit, so
    // the escape ends there.
    body["email"] = "ren\xC3\xA9@example.com";
    body["nested"]["z"] = "1";
    body["nested"]["b"] = "2";
    body["count"] = 3;
    const QByteArray expected = "{\"count\":3,\"email\":\"ren\xC3\xA9@example.com\",\"nested\":{\"b\":\"2\",\"z\":\"1\"}}\n";

    for (int round = 0; round < 2; ++round) {
        QStringList signalNames;
        // The request deletes itself; the QPointer turns null at that moment, which the loop waits
        // for below.
        QPointer<RESTRequest> request = new RESTRequest(nullptr);
        Record(request, &signalNames);
        request->SendRequest(CSKey::kResetPassword, body);
        // Compares the whole list again and again while events run, so a third signal or another
        // order does not pass.
        QTRY_COMPARE(signalNames, (QStringList{"Success", "Finished"}));
        QTRY_VERIFY(request.isNull());

        // One request per round on a fresh server: 1 after the first, 2 after the second. A silent
        // retry would show here.
        QCOMPARE(m_server->Requests().size(), round + 1);
        const LocalHttpsServer::Request sent = m_server->Requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QString(kResetPath));
        QCOMPARE(sent.Header("Content-Type"), QByteArray("application/json"));
        // The length counts bytes, so the accented letter adds two. A count of characters would be
        // one short.
        QCOMPARE(sent.Header("Content-Length"), QByteArray::number(expected.size()));
        QCOMPARE(sent.body, expected);
        QVERIFY(!sent.HasHeader("Cookie"));
        QVERIFY(!sent.HasHeader("Authorization"));
    }
    QVERIFY(LogText().contains("Send request " + QString(CSKey::kResetPassword)));
}

// An "error" of -1 accepts any code but 0, for rows where the exact one does not matter; 203 is
// Qt's ContentNotFoundError, its answer to HTTP 404. "bodyIsObject" says whether the hook is to
// get the parsed JSON or a null value.
void TestRegistrationRequests::failedReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("bodyIsObject");
    const int answer = static_cast<int>(LocalHttpsServer::Mode::Answer);
    QTest::newRow("404 with a JSON body") << 404 << QByteArray("{\"error\": \"none here\"}") << answer << 203 << true;
    QTest::newRow("404 not JSON") << 404 << QByteArray("<html>not found</html>") << answer << 203 << false;
    QTest::newRow("404 empty") << 404 << QByteArray() << answer << 203 << false;
    // The length is given because a plain string would end at the NUL. It is 8 bytes of JSON, the
    // NUL, and 7 bytes of rubbish: 16. The hook still has to receive the object in front of the
    // NUL.
    QTest::newRow("JSON up to a NUL byte") << 404 << QByteArray("{\"a\": 1}\0{broken", 16) << answer << 203 << true;
    // Well-formed JSON, yet the hook is expected to get null for a body this long. The run of "x"
    // also serves the log check at the end of failedReplies().
    QTest::newRow("2 MiB body") << 500 << QByteArray("{\"pad\": \"") + QByteArray(2 * 1024 * 1024, 'x') + "\"}"
                                << answer << -1 << false;
    // The status is 200, but the body ends early, so the request must fail in spite of it.
    QTest::newRow("cut short") << 200 << QByteArray(4000, 'y') << static_cast<int>(LocalHttpsServer::Mode::CutShort)
                               << -1 << false;
}

void TestRegistrationRequests::failedReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, mode);
    QFETCH(int, error);
    QFETCH(bool, bodyIsObject);
    m_server->SetReply(kResetPath, status, body, static_cast<LocalHttpsServer::Mode>(mode));

    QStringList signalNames;
    Handled handled;
    QPointer<ProbeRequest> request = new ProbeRequest(&handled);
    // Half a second without progress ends the transfer, so a hanging reply fails well within the
    // wait below.
    request->SetTransferTimeout(500);
    Record(request, &signalNames);
    request->SendRequest(CSKey::kResetPassword, Json::Value(Json::objectValue));
    // Waits for two signals of any kind, because the code in the first may differ from row to row.
    QTRY_COMPARE_WITH_TIMEOUT(signalNames.size(), 2, VarneskTest::ScaledMs(10000));
    QVERIFY2(signalNames.first().startsWith("Failed:"), qPrintable(signalNames.join(' ')));
    QCOMPARE(signalNames.last(), QString("Finished"));
    // "Failed:203" split at the colon gives "203". A missing or unreadable number gives 0, which
    // the next check refuses along with NoError.
    const int code = signalNames.first().section(':', 1).toInt();
    QVERIFY(code != 0);
    if (error >= 0)
        QCOMPARE(code, error);
    QVERIFY(LogText().contains("Rest request failed: " + QString::number(code)));
    QCOMPARE(handled.count, 1);
    // The hook and the Failed signal must carry the same code.
    QCOMPARE(static_cast<int>(handled.error), code);
    QCOMPARE(handled.body.isObject(), bodyIsObject);
    // Where no object is expected, nothing half-parsed may come through either: the value has to
    // be null.
    QVERIFY(bodyIsObject || handled.body.isNull());
    // The request holds a pointer to the local record, so the test waits for it to be gone before
    // returning.
    QTRY_VERIFY(request.isNull());
    // Never more than the first 4 KiB of a body in the log.
    QVERIFY(!LogText().contains(QString(4097, 'x')));
}

// A key without an address ends through the usual signals, Failed with ProtocolUnknownError and
// then Finished, so a caller needs no separate path for it.
void TestRegistrationRequests::missingKeyFails()
{
    QStringList signalNames;
    Handled handled;
    auto* request = new ProbeRequest(&handled);
    Record(request, &signalNames);
    request->SendRequest(kMissingKey, Json::Value(Json::objectValue));
    QTRY_COMPARE(signalNames.size(), 2);
    QCOMPARE(signalNames, (QStringList{QString("Failed:%1").arg(QNetworkReply::ProtocolUnknownError), "Finished"}));
}

// Failing for want of a connection is told apart from every other failure: nothing of an
// answer came. A reply that did start stays Failed, whatever broke it.
void TestRegistrationRequests::withoutConnectionNoNetwork_data()
{
    // The text picks the branch in the test function; a value that matches no branch there is
    // treated as the "500" row.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("connection refused") << "closed port" << "NoNetwork";
    QTest::newRow("host not found") << "name under .invalid" << "NoNetwork";
    QTest::newRow("accepts, says nothing") << "silent" << "NoNetwork";
    QTest::newRow("takes the request, never answers") << "stalled" << "NoNetwork";
    QTest::newRow("answer cut short") << "cut short" << "Failed";
    QTest::newRow("500") << "500" << "Failed";
}

void TestRegistrationRequests::withoutConnectionNoNetwork()
{
    QFETCH(QString, server);
    QFETCH(QString, outcome);
    // Serves two rows: closed again it gives a port that refuses, left open it gives a peer that
    // never speaks. Being local, it stops listening when the function returns.
    QTcpServer silent;
    QString url = m_server->Url(kResetPath);
    if (server == "closed port") {
        // Port 0 lets the system pick a free port, so the number is known to be unused once the
        // server closes.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // The port has to be read before close(), since serverPort() gives 0 for a server that
        // does not listen.
        url = QString("https://127.0.0.1:%1%2").arg(silent.serverPort()).arg(kResetPath);
        silent.close();
    } else if (server == "name under .invalid") {
        // The top-level name .invalid is reserved and does not resolve, so the look-up fails on
        // any network.
        url = QString("https://accounts.korvane.invalid") + kResetPath;
    } else if (server == "silent") {
        // Takes the connection and never speaks: no TLS, no HTTP.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        url = QString("https://127.0.0.1:%1%2").arg(silent.serverPort()).arg(kResetPath);
    } else if (server == "stalled") {
        // The request arrives in full and no byte of an answer follows. That still counts as no
        // connection, and the transfer timeout is what ends it.
        m_server->SetReply(kResetPath, 200, "{}", LocalHttpsServer::Mode::Stall);
    } else if (server == "cut short") {
        // Here the answer begins before it breaks off, which makes the outcome Failed and not
        // NoNetwork.
        m_server->SetReply(kResetPath, 200, QByteArray(4000, 'y'), LocalHttpsServer::Mode::CutShort);
    } else {
        m_server->SetReply(kResetPath, 500, "{}");
    }
    // Moves just the reset key to this row's address; init() writes the usual addresses again
    // before the next row.
    QVERIFY(VarneskTest::UseServiceAddresses(OnlineServices::GetConfigService(),
                                             {{CSKey::kResetPassword, url}}));
    QStringList signalNames;
    Handled handled;
    QPointer<ProbeRequest> request = new ProbeRequest(&handled);
    // The silent and the stalled peer never end the connection themselves, so without this limit
    // those rows would run into the 10-second wait.
    request->SetTransferTimeout(500);
    Record(request, &signalNames);
    // Record() leaves this signal out, so without this line the NoNetwork rows would see Finished
    // alone and time out.
    connect(request, &RESTRequest::NoNetwork, [&signalNames]() { signalNames << "NoNetwork"; });
    request->SendRequest(CSKey::kResetPassword, Json::Value(Json::objectValue));
    QTRY_COMPARE_WITH_TIMEOUT(signalNames.size(), 2, VarneskTest::ScaledMs(10000));
    // Takes the part before the first colon: "Failed:302" becomes "Failed", and "NoNetwork" has no
    // colon and stays whole.
    QCOMPARE(signalNames.first().section(':', 0, 0), outcome);
    QCOMPARE(signalNames.last(), QString("Finished"));
    // The service's refusal hook is for answers only.
    QCOMPARE(handled.count, outcome == "NoNetwork" ? 0 : 1);
    QTRY_VERIFY(request.isNull());
}

// The account and upload addresses come from a downloaded document: one that is not https
// gets nothing, not even a connection.
void TestRegistrationRequests::plainHttpAddressSendsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("log-in") << "login";
    QTest::newRow("sign-up") << "signup";
    QTest::newRow("upload") << "upload";
}

void TestRegistrationRequests::plainHttpAddressSendsNothing()
{
    QFETCH(QString, kind);
    // Changes the scheme and keeps host, port and path, so a request sent anyway would reach
    // m_server and be counted.
    const auto plain = [this](const char* path) { return m_server->Url(path).replace("https://", "http://"); };
    QVERIFY(VarneskTest::UseServiceAddresses(OnlineServices::GetConfigService(),
                                             {{CSKey::kUserCreate, plain(kSignUpPath)},
                                              {CSKey::kAuthenticateUser, plain(kLogInPath)},
                                              {CSKey::kAnonFileUpload, plain(kUploadPath)}}));
    QStringList signalNames;
    if (kind == "upload") {
        AnonymousUploadRequest::Params params;
        // Characters three and four of this code become the file name's suffix, here "dm"; see
        // uploadFileName_data().
        params.code5 = "xxdm";
        params.time = QDateTime::currentDateTimeUtc();
        QNetworkAccessManager* manager = OnlineServices::GetNetworkAccessManager();
        AnonymousUploadRequest upload(params, "crash dump", manager, OnlineServices::GetConfigService(),
                                      nullptr);
        connect(&upload, &AnonymousUploadRequest::AnonymousUploadDone, [&signalNames]() { signalNames << "Done"; });
        connect(&upload, &AnonymousUploadRequest::AnonymousUploadFailed,
                [&signalNames](const QString& message) { signalNames << message; });
        upload.Upload();
        QVERIFY(signalNames.isEmpty()); // reported on the next turn, as a reply would be
        QTRY_COMPARE(signalNames, QStringList{"AnonymousUpload problem. Not an https address."});
    } else {
        // Record() needs just the base class, but SendRequest(body) is called through the derived
        // pointers, which choose the service key themselves.
        RESTRequest* request = nullptr;
        Json::Value body(Json::objectValue);
        body["password"] = "Secret123";
        if (kind == "login") {
            auto* logIn = new LogInRestRequest(nullptr);
            request = logIn;
            Record(request, &signalNames);
            logIn->SendRequest(body);
        } else {
            auto* signUp = new SignUpRestRequest(nullptr);
            request = signUp;
            Record(request, &signalNames);
            signUp->SendRequest(body);
        }
        // Nothing may be signalled from inside SendRequest(), so a caller can still connect or
        // store the pointer after the call.
        QVERIFY(signalNames.isEmpty());
        QTRY_COMPARE(signalNames,
                     (QStringList{QString("Failed:%1").arg(QNetworkReply::ProtocolUnknownError), "Finished"}));
        // The log names the refused address, which shows that the request failed for the scheme
        // and not for a missing key.
        QVERIFY(LogText().contains("refused: not an https address: http://127.0.0.1:"));
    }
    // Connections are counted and not requests: plain HTTP sent to a TLS port would leave no
    // request behind, so an empty request list would prove nothing.
    QCOMPARE(m_server->Connections(), 0);
}

// A process that registered no online services (a tool, a test of another area) gets a
// failure, not a crash, and nothing leaves it.
void TestRegistrationRequests::withoutOnlineServicesSendsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("log-in") << "login";
    QTest::newRow("sign-up") << "signup";
}

void TestRegistrationRequests::withoutOnlineServicesSendsNothing()
{
    QFETCH(QString, kind);
    // Both pointers are fetched before Unregister(), because they are needed to register the same
    // services again below.
    ConfigService* config = OnlineServices::GetConfigService();
    QNetworkAccessManager* manager = OnlineServices::GetNetworkAccessManager();
    OnlineServices::Unregister();
    QStringList signalNames;
    Json::Value body(Json::objectValue);
    body["password"] = "Secret123";
    if (kind == "login") {
        auto* logIn = new LogInRestRequest(nullptr);
        Record(logIn, &signalNames);
        logIn->SendRequest(body);
    } else {
        auto* signUp = new SignUpRestRequest(nullptr);
        Record(signUp, &signalNames);
        signUp->SendRequest(body);
    }
    // Registered again before the first check that can leave the function. Otherwise one failure
    // here would leave the later tests, and the next init(), without services.
    OnlineServices::Register(config, manager);
    // The failure is collected after the services are back, so it must have been decided when
    // SendRequest() ran.
    QTRY_COMPARE(signalNames, (QStringList{QString("Failed:%1").arg(QNetworkReply::ProtocolUnknownError), "Finished"}));
    QCOMPARE(m_server->Connections(), 0);
}

void TestRegistrationRequests::untrustedServerFails()
{
    QList<QSslError> reported;
    QNetworkAccessManager* manager = OnlineServices::GetNetworkAccessManager();
    // Listens on the shared manager to learn the actual SSL errors, since the request's own
    // signals carry just a code.
    auto connection = connect(manager, &QNetworkAccessManager::sslErrors,
                              [&reported](QNetworkReply*, const QList<QSslError>& errors) { reported = errors; });
    QStringList signalNames;
    Handled handled;
    auto* request = new ProbeRequest(&handled);
    Record(request, &signalNames);
    request->SendRequest(kUntrustedKey, Json::Value(Json::objectValue));
    QTRY_COMPARE(signalNames.size(), 2);
    // The manager lives on after this function while the lambda writes to a local list, so the
    // connection must not stay.
    disconnect(connection);
    // 6 is Qt's SslHandshakeFailedError: the connection ended before any HTTP was spoken.
    QCOMPARE(signalNames, (QStringList{"Failed:6", "Finished"}));
    QVERIFY(!reported.isEmpty());
    const QStringList lines = LogText().split('\n');
    for (const QSslError& error : reported) {
        // The level and the text must stand in one line. Searching the whole log for each would
        // also match an unrelated error line.
        const int count = static_cast<int>(std::count_if(lines.begin(), lines.end(), [&error](const QString& line) {
            return line.contains("[ERROR]") && line.contains(error.errorString());
        }));
        QVERIFY2(count >= 1, qPrintable(error.errorString()));
    }
    QVERIFY(m_untrusted->Requests().isEmpty());
}

// "signalNames" is the complete expected sequence and "logged" a text the log must contain, with
// an empty one skipping that check. The codes are Qt's: 202 for HTTP 405, 203 for 404, 204 for 401
// and 302 for 400.
void TestRegistrationRequests::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<QString>("logged");
    const QString done = "Finished";
    QTest::newRow("sign-up: e-mail in use") << "signup" << 409 << QByteArray("{\"details\": [{\"key\": \"user.email\"}]}")
                                            << QStringList{"EmailAlreadyInUse", done} << QString();
    // Same outcome as with 409: for a sign-up the key in "details" decides, not the status.
    QTest::newRow("sign-up: e-mail in use, code 405")
        << "signup" << 405 << QByteArray("{\"details\": [{\"key\": \"user.email\", \"message\": \"taken\"}]}")
        << QStringList{"EmailAlreadyInUse", done} << QString();
    // Two known keys, one signal: the first entry of "details" wins, so the e-mail entry behind it
    // is not reported.
    QTest::newRow("sign-up: password first")
        << "signup" << 400 << QByteArray("{\"details\": [{\"key\": \"password\"}, {\"key\": \"user.email\"}]}")
        << QStringList{"WeakPassword", done} << QString();
    QTest::newRow("sign-up: other key") << "signup" << 400
                                        << QByteArray("{\"details\": [{\"key\": \"user.first_name\"}]}")
                                        << QStringList{"Failed:302", done} << "Error not handled: user.first_name";
    QTest::newRow("sign-up: empty details") << "signup" << 400 << QByteArray("{\"details\": []}")
                                            << QStringList{"Failed:302", done} << QString();
    // The key is one that would count inside "details", but at the top level it is ignored.
    QTest::newRow("sign-up: no details") << "signup" << 400 << QByteArray("{\"key\": \"user.email\"}")
                                         << QStringList{"Failed:302", done} << QString();
    // A number where a text belongs must lead to the general failure and not to an exception from
    // the JSON library.
    QTest::newRow("sign-up: key not a text") << "signup" << 400 << QByteArray("{\"details\": [{\"key\": 5}]}")
                                             << QStringList{"Failed:302", done} << QString();
    // A log-in goes by the status, with no body to read. 405 stands for wrong credentials, while
    // the 401 two rows below stays a general failure.
    QTest::newRow("log-in: 405") << "login" << 405 << QByteArray() << QStringList{"InvalidCredentials", done}
                                 << "Handle error: 202";
    QTest::newRow("log-in: 404") << "login" << 404 << QByteArray() << QStringList{"Failed:203", done}
                                 << "Handle error: 203";
    QTest::newRow("log-in: 401") << "login" << 401 << QByteArray() << QStringList{"Failed:204", done}
                                 << "Handle error: 204";
    // The reset has the same split: 405 is the service's word for an unknown e-mail, and 404 stays
    // a general failure.
    QTest::newRow("reset: 405") << "reset" << 405 << QByteArray() << QStringList{"UnknownEmail", done} << QString();
    QTest::newRow("reset: 404") << "reset" << 404 << QByteArray() << QStringList{"Failed:203", done} << QString();
}

void TestRegistrationRequests::refusals()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, signalNames);
    QFETCH(QString, logged);
    // Random, so that finding it in the log can only come from this request. The number is written
    // in hex: 255 would give "Pw-ff".
    const QString password = QString("Pw-%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    // Stored before any check, so the later search covers rows that fail too.
    m_sentPasswords << password;

    QStringList received;
    Json::Value requestBody;
    requestBody["password"] = password.toStdString();
    if (kind == "signup") {
        m_server->SetReply(kSignUpPath, status, body);
        auto* request = new SignUpRestRequest(nullptr);
        Record(request, &received);
        requestBody["user"]["email"] = "someone@example.com";
        request->SendRequest(requestBody);
    } else if (kind == "login") {
        m_server->SetReply(kLogInPath, status, body);
        auto* request = new LogInRestRequest(nullptr);
        Record(request, &received);
        requestBody["email"] = "someone@example.com";
        requestBody["remember_me"] = "true";
        request->SendRequest(requestBody);
    } else {
        m_server->SetReply(kResetPath, status, body);
        auto* request = new ResetPasswordRestRequest(nullptr);
        Record(request, &received);
        requestBody["email"] = "someone@example.com";
        // The qualified name calls the base class's version, which takes the key and a ready body.
        // The refusal is still handled by ResetPasswordRestRequest, which turns 405 into
        // UnknownEmail.
        request->RESTRequest::SendRequest(CSKey::kResetPassword, requestBody);
    }
    // Waits for the number of signals first, so a wrong outcome is reported at once with both
    // lists and not after a full timeout.
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received, signalNames);
    const QString log = LogText();
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(logged));
    QVERIFY(!log.contains(password));
    // Shows that the password really went out unchanged; its absence from the log would mean
    // little if it had never been sent.
    QCOMPARE(ParseJson(m_server->Requests().last().body)["password"].asString(), password.toStdString());
}

// Takes the signed address apart and computes its signature anew from the parts, independently of
// the code that made it. Two rounds are needed to compare the nonces.
void TestRegistrationRequests::signedUrlVerifies()
{
    const QByteArray key = TEST_OAUTH_CONSUMER_KEY;
    const QByteArray secret = TEST_OAUTH_CONSUMER_SECRET;
    // An empty or shortened value from the build stops here, and not later as a signature that
    // does not match.
    QCOMPARE(key.size(), 32);
    QCOMPARE(secret.size(), 43);
    const QString serviceUrl = m_server->Url(kSignUpPath);

    QStringList nonces;
    for (int round = 0; round < 2; ++round) {
        Json::Value body;
        body["user"]["email"] = "someone@example.com";
        body["password"] = "pw";
        // A caller's own value under this name must be replaced: the address checked below has to
        // start with the service's URL.
        body["signed_url"] = "https://caller.example/own";
        QStringList received;
        auto* request = new SignUpRestRequest(nullptr);
        Record(request, &received);
        request->SendRequest(body);
        QTRY_COMPARE(received, (QStringList{"Success", "Finished"}));

        const Json::Value sent = ParseJson(m_server->Requests().last().body);
        QVERIFY(sent["user"].isObject());
        const QString signedUrl = QString::fromStdString(sent["signed_url"].asString());
        QVERIFY2(signedUrl.startsWith(serviceUrl + "?"), qPrintable(signedUrl));

        // The query as sent: each value percent-encoded, "=" of the base64 included.
        const QByteArray query = signedUrl.toUtf8().mid(signedUrl.indexOf('?') + 1);
        QList<QPair<QByteArray, QByteArray>> items;
        for (const QByteArray& item : query.split('&')) {
            const int equals = item.indexOf('=');
            // Refuses an item without "=" (-1) as well as one with an empty name (0).
            QVERIFY(equals > 0);
            // The Base64 of a 20-byte SHA-1 result has 28 characters and ends in one "=", which
            // must travel as "%3D".
            QVERIFY(!item.mid(equals + 1).contains('='));
            items << qMakePair(item.left(equals), QByteArray::fromPercentEncoding(item.mid(equals + 1)));
        }
        QStringList names;
        for (const auto& item : items)
            names << QString::fromLatin1(item.first);
        // Fixes the order as sent, with the signature last. The checks by position below, and
        // leaving out the last item when signing, depend on it.
        QCOMPARE(names, (QStringList{"device_id", "v", "oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                                     "oauth_timestamp", "oauth_version", "oauth_signature"}));
        QCOMPARE(items.at(0).second, QByteArray("NOT_PRESENT"));
        QCOMPARE(items.at(1).second, key);
        QCOMPARE(items.at(2).second, key);
        QCOMPARE(items.at(4).second, QByteArray("HMAC-SHA1"));
        // Ten minutes either way, so a slow run passes while a timestamp in milliseconds does not.
        QVERIFY(qAbs(items.at(5).second.toLongLong() - QDateTime::currentSecsSinceEpoch()) < 600);
        QCOMPARE(items.at(6).second, QByteArray("1.0"));
        nonces << QString::fromLatin1(items.at(3).second);

        // The signature as the service checks it: HMAC-SHA1 over GET, the URL and the
        // sorted, encoded parameters, keyed with the secret and an empty token secret.
        QList<QByteArray> pairs;
        // Stops before the last item, the signature itself, which cannot be part of what it signs.
        for (int i = 0; i + 1 < items.size(); ++i)
            pairs << Encode(items.at(i).first) + "=" + Encode(items.at(i).second);
        // Sorted after encoding, by bytes. This moves "v" from second place in the address to the
        // end, behind the "oauth_" names.
        std::sort(pairs.begin(), pairs.end());
        // The joined parameters are encoded a second time, so "=" turns into "%3D", "&" into
        // "%26", and a "%" from the first pass into "%25".
        const QByteArray base = "GET&" + Encode(serviceUrl.toUtf8()) + "&" + Encode(pairs.join('&'));
        const QByteArray expected =
            QMessageAuthenticationCode::hash(base, Encode(secret) + "&", QCryptographicHash::Sha1).toBase64();
        QCOMPARE(items.last().second, expected);
    }
    // Equal nonces would mean that two requests within the same second could carry the same
    // signature.
    QVERIFY(nonces.at(0) != nonces.at(1));
}

void TestRegistrationRequests::secretsStayOutOfBinaryAndLogs()
{
    const QByteArray key = TEST_OAUTH_CONSUMER_KEY;
    const QByteArray secret = TEST_OAUTH_CONSUMER_SECRET;
    // A sign-up first, so that the log has seen the signing.
    auto* request = new SignUpRestRequest(nullptr);
    // Set up before sending, because the request deletes itself after Finished and could not be
    // watched afterwards.
    QSignalSpy finished(request, SIGNAL(Finished()));
    request->SendRequest(Json::Value(Json::objectValue));
    QVERIFY(finished.wait(VarneskTest::ScaledMs(10000)));

    const QByteArray program = VarneskTest::ReadFileBytes(VarneskTest::TestEnvironment::BinPath("korvane-ostrel-morvel"));
    // A file that could not be read would contain no secret either, so the size makes sure a real
    // program was searched.
    QVERIFY(program.size() > 1000000);
    QVERIFY(!program.contains(secret));
    QVERIFY(!program.contains(key));
    const QString log = LogText();
    // Guards the searches below in the same way: an empty log would pass them all.
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains(QString::fromLatin1(secret)));
    // The passwords come from refusals(). If this test is run on its own, the list is empty and
    // the loop checks nothing.
    for (const QString& password : m_sentPasswords)
        QVERIFY(!log.contains(password));
}

// The expected name is the type, the four codes, code5, batch code, time, system and program
// version joined by "_", then a dot and characters three and four of code5: "DEADFA11" gives
// ".AD", "ABC" gives ".C", "AB" just the dot.
void TestRegistrationRequests::uploadFileName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("code5");
    QTest::addColumn<QString>("name");
    const QString fields = "_00000000_00000000_YYYYYYYYYYYY_000000_";
    // The time is milliseconds since 1970 in upper-case hex: noon UTC on 1 March 2016 is
    // 1456833600000, or 153320C9A00.
    const QString tail = "_1a2b3c4d_153320C9A00_M1010_010562";
    QTest::newRow("placeholders") << 0 << "DEADFA11" << "0" + fields + "DEADFA11" + tail + ".AD";
    QTest::newRow("two characters: empty suffix") << 0 << "AB" << "0" + fields + "AB" + tail + ".";
    QTest::newRow("three characters") << 0 << "ABC" << "0" + fields + "ABC" + tail + ".C";
    // 200 is written as it is and not as "C8", although the time in the same name is hex.
    QTest::newRow("type in decimal") << 200 << "DEADFA11" << "200" + fields + "DEADFA11" + tail + ".AD";
    // Text that looks like a QString::arg() placeholder must come through untouched, and so must
    // the suffix cut from it.
    QTest::newRow("percent stays") << 0 << "%1%2" << "0" + fields + "%1%2" + tail + ".%2";
}

void TestRegistrationRequests::uploadFileName()
{
    QFETCH(int, type);
    QFETCH(QString, code5);
    QFETCH(QString, name);
    AnonymousUploadRequest::Params params;
    params.type = static_cast<quint8>(type);
    params.code1 = "00000000";
    params.code2 = "00000000";
    params.code3 = "YYYYYYYYYYYY";
    params.code4 = "000000";
    params.code5 = code5;
    params.batchCode = "1a2b3c4d";
    // Given in UTC, so the expected hex does not depend on the time zone of the machine.
    params.time = QDateTime(QDate(2016, 3, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(AnonymousUploadRequest::FileName(params, AnonymousUploadRequest::FormatOSVersion(10, 10),
                                              AnonymousUploadRequest::FormatAppVersion("1.5.62.59")),
             name);
}

void TestRegistrationRequests::uploadVersionFields()
{
    // Two parts are not enough for the three fields, so the result is all zeros and not "0200".
    QCOMPARE(AnonymousUploadRequest::FormatAppVersion("2.0"), QString("000000"));
    // The first three parts get two digits each, 01, 05 and 62; the fourth is dropped.
    QCOMPARE(AnonymousUploadRequest::FormatAppVersion("1.5.62.59"), QString("010562"));
    // A part longer than two digits keeps its last two: 123 becomes 23.
    QCOMPARE(AnonymousUploadRequest::FormatAppVersion("123.4.5"), QString("230405"));
    // The major number is filled up with a zero in front and the minor with one behind: 10 and 9
    // give "1090", and 6 and 1 give "0610" below.
    QCOMPARE(AnonymousUploadRequest::FormatOSVersion(10, 9), QString("M1090"));
    QCOMPARE(AnonymousUploadRequest::FormatOSVersion(10, 11), QString("M1011"));
    QCOMPARE(AnonymousUploadRequest::FormatOSVersion(6, 1), QString("M0610"));
    const OSVersion system = MorvelUtils::GetOSVersion();
    QCOMPARE(AnonymousUploadRequest::GetOSVersion(),
             AnonymousUploadRequest::FormatOSVersion(system.majorNumber, system.minorNumber));
    QCOMPARE(AnonymousUploadRequest::GetAppVersion(),
             AnonymousUploadRequest::FormatAppVersion(MorvelUtils::getMorvelVersion()));

    // The process's generator decides the batch code: the same seed, the same code.
    std::srand(7);
    const QString code = AnonymousUploadRequest::GenerateBatchCode();
    std::srand(7);
    QCOMPARE(AnonymousUploadRequest::GenerateBatchCode(), code);
    // One to eight digits: the code is not filled up with zeros, so a small number gives a shorter
    // one.
    QVERIFY(QRegularExpression("^[0-9a-f]{1,8}$").match(code).hasMatch());
    QVERIFY(code.size() <= 8);
}

void TestRegistrationRequests::uploadSendsDataUnchanged()
{
    // 307200 random bytes, NULs and invalid UTF-8 among them, so any conversion to text on the way
    // would change the body.
    QByteArray data(300 * 1024, Qt::Uninitialized);
    for (char& byte : data)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    AnonymousUploadRequest::Params params;
    params.code5 = "DEADFA11";
    params.batchCode = AnonymousUploadRequest::GenerateBatchCode();
    params.time = QDateTime::currentDateTimeUtc();
    // Unlike the REST requests, this one lives on the stack and is still asked for its name and
    // address after the upload is done.
    AnonymousUploadRequest request(params, data, OnlineServices::GetNetworkAccessManager(), OnlineServices::GetConfigService(), nullptr);
    // The address is complete before Upload() is called: the configured one with the file name
    // appended.
    QCOMPARE(request.GetUrl(), m_server->Url(kUploadPath) + request.GetFileName());

    QSignalSpy done(&request, SIGNAL(AnonymousUploadDone(QString)));
    QSignalSpy failed(&request, SIGNAL(AnonymousUploadFailed(QString, QString)));
    QSignalSpy progress(&request, SIGNAL(UploadProgress(qint64, qint64)));
    request.Upload();
    QVERIFY(done.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(done.first().first().toString(), request.GetUrl());
    QVERIFY(failed.isEmpty());
    // The reply's counts, up to the whole data (a last 0 of 0 may follow).
    bool whole = false;
    // Looks through all reports for one with 307200 of 307200, instead of trusting the last.
    for (const QList<QVariant>& counts : progress)
        whole = whole || (counts.at(0).toLongLong() == data.size() && counts.at(1).toLongLong() == data.size());
    QVERIFY(whole);

    const LocalHttpsServer::Request sent = m_server->Requests().last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QString(kUploadPath) + request.GetFileName());
    QCOMPARE(sent.Header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(sent.Header("Content-Length"), QByteArray::number(data.size()));
    QVERIFY(sent.body == data);
    QVERIFY(LogText().contains("Uploading " + request.GetFileName() + " to " + request.GetUrl()));
}

void TestRegistrationRequests::abortEndsUploadAsCancelled()
{
    AnonymousUploadRequest::Params params;
    AnonymousUploadRequest request(params, QByteArray("data"), OnlineServices::GetNetworkAccessManager(),
                                   OnlineServices::GetConfigService(), nullptr);
    // Replies are set by path, so the file name has to come from the request itself. Stalling
    // keeps the upload open until it is aborted.
    m_server->SetReply(QString(kUploadPath) + request.GetFileName(), 200, QByteArray(), LocalHttpsServer::Mode::Stall);
    QSignalSpy received(m_server, SIGNAL(RequestReceived(QString)));
    QSignalSpy failed(&request, SIGNAL(AnonymousUploadFailed(QString, QString)));
    QSignalSpy done(&request, SIGNAL(AnonymousUploadDone(QString)));
    request.Upload();
    // Aborting before the request has arrived would test another case, so the test waits until the
    // server has it.
    QVERIFY(received.wait(VarneskTest::ScaledMs(10000)));
    // Abort is a signal of the request, emitted here from outside as its user would.
    emit request.AbortUpload();
    QTRY_COMPARE(failed.size(), 1);
    // 5 is Qt's OperationCanceledError.
    QCOMPARE(failed.first().at(0).toString(), QString("AnonymousUpload problem. Error: 5"));
    QCOMPARE(failed.first().at(1).toString(), request.GetUrl());
    // Gives a second failure or a late success the time to show up before both are ruled out.
    QTest::qWait(50);
    QCOMPARE(failed.size(), 1);
    QVERIFY(done.isEmpty());
}

void TestRegistrationRequests::untrustedUploadFailsTwice()
{
    // The upload service's host sent to the server no one trusts.
    VarneskTest::RedirectingManager manager;
    // Set before Upload(). The manager is declared before the request and so is destroyed after
    // it.
    manager.port = m_untrusted->serverPort();
    AnonymousUploadRequest::Params params;
    AnonymousUploadRequest request(params, QByteArray("data"), &manager,
                                   OnlineServices::GetConfigService(), nullptr);
    QSignalSpy failed(&request, SIGNAL(AnonymousUploadFailed(QString, QString)));
    request.Upload();
    // A refused certificate is reported twice: first with the SSL errors, then when the reply ends
    // with code 6. Whoever handles AnonymousUploadFailed must cope with both.
    QTRY_COMPARE(failed.size(), 2);
    QVERIFY2(failed.at(0).at(0).toString().startsWith("AnonymousUpload problem. SSL errors"),
             qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(failed.at(1).at(0).toString(), QString("AnonymousUpload problem. Error: 6"));
    QVERIFY(m_untrusted->Requests().isEmpty());
}

// Written out because the environment and the services must stand before the tests run: init()
// asks OnlineServices for its configuration service at once. The objects go in reverse order,
// services before the application and the environment last. The result of qExec() becomes the exit
// code, so a failed test gives a non-zero one.
int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    VarneskTest::TestOnlineServices services("korvane.example");
    TestRegistrationRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registration_requests.moc"
