// The crash report uploader against an HTTPS server on 127.0.0.1 standing in for the upload
// service (the cached configuration document points the upload key at it).
#include "ConfigService.h"
#include "CrashReportUploader.h"
#include "LocalHttpsServer.h"
#include "Logger.h"
#include "OnlineServices.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"

#include <QStandardPaths>
#include <QtTest>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;

class TestCrashReportUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadsArchiveOnce();
    void unreadableFileIsNotSent_data();
    void unreadableFileIsNotSent();
    void abortEndsUnsuccessfully();

private:
    static QString LogText();
    QString WriteFile(const QString& name, const QByteArray& bytes);

    VarneskTest::TestCertificates m_certificates;
    QScopedPointer<LocalHttpsServer> m_server;
    QTemporaryDir m_dir;
};

QString TestCrashReportUploader::LogText()
{
    Logger::_global->Flush();
    return VarneskTest::ReadLogFolder(OstrelMorvelSettings::Current()->AppLogsPath());
}

QString TestCrashReportUploader::WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

void TestCrashReportUploader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_certificates.Make());
    QVERIFY(m_certificates.TrustCa());
    m_server.reset(new LocalHttpsServer(m_certificates));
    QVERIFY(m_server->Start());
    QVERIFY(VarneskTest::UseServiceAddresses(OnlineServices::GetConfigService(),
                                             {{CSKey::kAnonFileUpload, m_server->Url("/quarn/uploads/")}}));
}

void TestCrashReportUploader::uploadsArchiveOnce()
{
    const QByteArray archive = "PK\x03\x04" + QByteArray(5000, 'z');
    const QString path = WriteFile("report.zip", archive);
    CrashReportUploader uploader(path, nullptr);
    QSignalSpy finished(&uploader, SIGNAL(Finished(bool)));
    QSignalSpy progress(&uploader, SIGNAL(UploadProgress(qint64, qint64)));
    QVERIFY(uploader.StartUpload());
    QVERIFY(!uploader.StartUpload());
    QVERIFY(finished.wait(VarneskTest::ScaledMs(10000)));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!progress.isEmpty());

    const LocalHttpsServer::Request sent = m_server->Requests().last();
    QVERIFY2(sent.target.startsWith("/quarn/uploads/0_00000000_00000000_YYYYYYYYYYYY_000000_DEADFA11_"),
             qPrintable(sent.target));
    QVERIFY(sent.target.endsWith(".AD"));
    QCOMPARE(sent.Header("Content-Type"), QByteArray("application/octet-stream"));
    QVERIFY(sent.body == archive);
    QCOMPARE(m_server->Requests().size(), 1);
    const QString log = LogText();
    QVERIFY(log.contains("Starting crash report upload. "));
    QVERIFY(log.contains("Uploading crash report " + path));
    QVERIFY(log.contains("Crash report " + path + " upload succeeded (url: " + m_server->Url(sent.target) + ")."));
}

void TestCrashReportUploader::unreadableFileIsNotSent_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << true << "File %1 empty";
    QTest::newRow("missing") << false << "File %1 can't be opened";
}

void TestCrashReportUploader::unreadableFileIsNotSent()
{
    QFETCH(bool, exists);
    QFETCH(QString, message);
    const QString path = exists ? WriteFile("empty.zip", QByteArray()) : m_dir.filePath("none.zip");
    const int before = m_server->Requests().size();
    CrashReportUploader uploader(path, nullptr);
    QVERIFY(!uploader.StartUpload());
    QVERIFY(!uploader.StartUpload());
    QVERIFY(LogText().contains(message.arg(path)));
    QCOMPARE(m_server->Requests().size(), before);
}

void TestCrashReportUploader::abortEndsUnsuccessfully()
{
    LocalHttpsServer::Reply stall;
    stall.mode = LocalHttpsServer::Mode::Stall;
    const QString path = WriteFile("stalled.zip", "PK");
    CrashReportUploader uploader(path, nullptr);
    QSignalSpy finished(&uploader, SIGNAL(Finished(bool)));
    QSignalSpy received(m_server.data(), SIGNAL(RequestReceived(QString)));
    // Every upload's name is new: the server's default reply stalls for this case.
    m_server->SetDefaultReply(stall);
    QVERIFY(uploader.StartUpload());
    QVERIFY(received.wait(VarneskTest::ScaledMs(10000)));
    emit uploader.AbortUpload();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(LogText().contains("Crash report " + path + " upload failed (url: "));
    QVERIFY(LogText().contains("error: AnonymousUpload problem. Error: 5)."));
    m_server->SetDefaultReply(LocalHttpsServer::Reply());
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    VarneskTest::TestOnlineServices services("korvane.example");
    TestCrashReportUploader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_report_uploader.moc"
