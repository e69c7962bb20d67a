// The crash report dialog offscreen, in-process, with an HTTPS server on 127.0.0.1 as the
// upload service (the cached configuration document points the upload key at it).
#include "ConfigService.h"
#include "CrashHandler.h"
#include "CrashReportDialog.h"
#include "LocalHttpsServer.h"
#include "Logger.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestServices.h"
#include "TestTime.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTranslator>
#include <QtTest>

using namespace Varnesk;
using VarneskTest::LocalHttpsServer;

class TestCrashReportDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sendUploadsFlatArchiveAndCleansUp();
    void progressInPercent_data();
    void progressInPercent();
    void closingTwiceRemovesDumpOnce();
    void cancelDuringStalledUploadClosesAtOnce();
    void nothingToSendShowsMessage();
    void sendFailureSaysSoBeforeClosing_data();
    void sendFailureSaysSoBeforeClosing();
    void foreignDumpIsNeitherSentNorRemoved_data();
    void foreignDumpIsNeitherSentNorRemoved();
    void textsAreTranslated_data();
    void textsAreTranslated();

private:
    QString WriteFile(const QString& path, const QByteArray& bytes);
    static QPushButton* Button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
    // The entries of a zip archive as zipinfo lists them ("name method" per entry).
    static QStringList ZipEntries(const QByteArray& archive);

    VarneskTest::TestCertificates m_certificates;
    QScopedPointer<LocalHttpsServer> m_server;
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_dump;
    QString m_logs;
};

QString TestCrashReportDialog::WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QStringList TestCrashReportDialog::ZipEntries(const QByteArray& archive)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.zip"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(archive);
    file.close();
    QByteArray output;
    if (VarneskTest::RunProcess("zipinfo", {file.fileName()}, &output, 10000) != 0)
        return {"zipinfo failed"};
    QStringList entries;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // -rw-------  3.0 unx  1234 bx defX 26-Mar-01 12:00 name
        if (fields.size() >= 9 && (fields.first().startsWith('-') || fields.first().startsWith('?')))
            entries << QString::fromUtf8(fields.at(8) + " " + fields.at(5));
    }
    entries.sort();
    return entries;
}

void TestCrashReportDialog::initTestCase()
{
    QVERIFY(m_certificates.Make());
    QVERIFY(m_certificates.TrustCa());
    m_server.reset(new LocalHttpsServer(m_certificates));
    QVERIFY(m_server->Start());
    QVERIFY(VarneskTest::UseServiceAddresses(OstrelMorvelApp::Instance()->GetConfigService(),
                                             {{CSKey::kAnonFileUpload, m_server->Url("/quarn/uploads/")}}));
}

void TestCrashReportDialog::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QDir().mkpath(CrashHandler::DumpFolder());
    m_dump = WriteFile(CrashHandler::DumpFolder() + "/0123456789abcdef0123456789abcdef.dmp", "Signal: 11\n");
    m_logs = m_dir->filePath("logs");
    WriteFile(m_logs + "/a.log", QByteArray(3000, 'a'));
    WriteFile(m_logs + "/b.log", "second log\n");
    WriteFile(m_logs + "/notes.txt", "not a log\n");
    WriteFile(m_logs + "/sub/c.log", "in a sub-folder\n");
    WriteFile(m_dir->filePath("outside.log"), "linked\n");
    QVERIFY(QFile::link(m_dir->filePath("outside.log"), m_logs + "/link.log"));
    m_server->SetDefaultReply(LocalHttpsServer::Reply());
}

void TestCrashReportDialog::cleanup()
{
    // A case may have pointed the upload elsewhere.
    QVERIFY(VarneskTest::UseServiceAddresses(OstrelMorvelApp::Instance()->GetConfigService(),
                                             {{CSKey::kAnonFileUpload, m_server->Url("/quarn/uploads/")}}));
    QDir(CrashHandler::DumpFolder()).removeRecursively();
    m_dir.reset();
}

void TestCrashReportDialog::sendUploadsFlatArchiveAndCleansUp()
{
    const int before = m_server->Requests().size();
    CrashReportDialog dialog(m_dump, m_logs, nullptr);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Submit Crash Report"));
    QTest::mouseClick(Button(dialog, "pushButtonSend"), Qt::LeftButton);
    QVERIFY(!Button(dialog, "pushButtonSend")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), VarneskTest::ScaledMs(10000));

    QCOMPARE(m_server->Requests().size(), before + 1);
    const LocalHttpsServer::Request sent = m_server->Requests().last();
    QVERIFY2(sent.target.contains("_DEADFA11_") && sent.target.endsWith(".AD"), qPrintable(sent.target));
    QVERIFY(sent.body.startsWith("PK"));
    const QString dumpName = QFileInfo(m_dump).fileName();
    QCOMPARE(ZipEntries(sent.body), (QStringList{dumpName + " defX", "a.log defX", "b.log defX"}));
    // The dump and the archive are gone; the logs stay.
    QVERIFY(!QFile::exists(m_dump));
    QVERIFY(QDir(CrashHandler::DumpFolder()).entryList(QDir::Files).isEmpty());
    QVERIFY(QFile::exists(m_logs + "/a.log"));
    // The archive was made in the dump folder, named by the time of the click.
    Logger::_global->Flush();
    const QString log = VarneskTest::ReadLogFolder(OstrelMorvelApp::Instance()->GetSettings()->AppLogsPath());
    const QRegularExpression archive("Uploading crash report " + QRegularExpression::escape(CrashHandler::DumpFolder()) +
                                     "/MorvelCrashReport_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.zip");
    QVERIFY2(archive.match(log).hasMatch(), qPrintable(log.right(2000)));
    // The production configuration puts no copy on the desktop.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                .entryList({"MorvelCrashReport_*"}, QDir::Files)
                .isEmpty());
}

void TestCrashReportDialog::progressInPercent_data()
{
    QTest::addColumn<qlonglong>("sent");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<int>("value");
    QTest::newRow("a quarter") << 512LL << 2048LL << 25;
    QTest::newRow("total 0") << 512LL << 0LL << 0;
    QTest::newRow("total unknown") << 512LL << -1LL << 0;
    QTest::newRow("past 2^31") << 3LL * 1024 * 1024 * 1024 << 4LL * 1024 * 1024 * 1024 << 75;
}

void TestCrashReportDialog::progressInPercent()
{
    QFETCH(qlonglong, sent);
    QFETCH(qlonglong, total);
    QFETCH(int, value);
    CrashReportDialog dialog(QString(), QString(), nullptr);
    dialog.OnUploadProgress(sent, total);
    QCOMPARE(dialog.findChild<QProgressBar*>("progressBar")->value(), value);
}

void TestCrashReportDialog::closingTwiceRemovesDumpOnce()
{
    CrashReportDialog dialog(m_dump, m_logs, nullptr);
    QSignalSpy aborts(&dialog, SIGNAL(AbortUpload()));
    dialog.show();
    dialog.close();
    QVERIFY(!QFile::exists(m_dump));
    // A new file of the same name after the first close stays.
    WriteFile(m_dump, "new");
    dialog.close();
    QVERIFY(QFile::exists(m_dump));
    QVERIFY(aborts.isEmpty());
}

void TestCrashReportDialog::cancelDuringStalledUploadClosesAtOnce()
{
    LocalHttpsServer::Reply stall;
    stall.mode = LocalHttpsServer::Mode::Stall;
    m_server->SetDefaultReply(stall);
    CrashReportDialog dialog(m_dump, m_logs, nullptr);
    QSignalSpy aborts(&dialog, SIGNAL(AbortUpload()));
    QSignalSpy received(m_server.data(), SIGNAL(RequestReceived(QString)));
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonSend"), Qt::LeftButton);
    QVERIFY(received.wait(VarneskTest::ScaledMs(10000)));
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(Button(dialog, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(aborts.size(), 1);
    QVERIFY(!QFile::exists(m_dump));
    QVERIFY(QDir(CrashHandler::DumpFolder()).entryList(QDir::Files).isEmpty());
    // The abort's own failure closed nothing again.
    QCoreApplication::processEvents();
    QCOMPARE(aborts.size(), 1);
}

void TestCrashReportDialog::nothingToSendShowsMessage()
{
    CrashReportDialog dialog(QString(), m_dir->filePath("no-logs"), nullptr);
    dialog.show();
    QString text;
    QTimer::singleShot(0, [&text]() {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        text = box->windowTitle() + "|" + box->text();
        box->accept();
    });
    QTest::mouseClick(Button(dialog, "pushButtonSend"), Qt::LeftButton);
    QCOMPARE(text, QString("Crash report|Failed to collect crash report data."));
    QVERIFY(!dialog.isVisible());
}

void TestCrashReportDialog::sendFailureSaysSoBeforeClosing_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("offline") << true;
    QTest::newRow("server error") << false;
}

void TestCrashReportDialog::sendFailureSaysSoBeforeClosing()
{
    QFETCH(bool, offline);
    ConfigService* config = OstrelMorvelApp::Instance()->GetConfigService();
    if (offline) {
        // Nothing listens there: the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QVERIFY(VarneskTest::UseServiceAddresses(
            config, {{CSKey::kAnonFileUpload, QString("https://127.0.0.1:%1/quarn/uploads/").arg(port)}}));
    } else {
        LocalHttpsServer::Reply error;
        error.status = 500;
        m_server->SetDefaultReply(error);
    }
    CrashReportDialog dialog(m_dump, m_logs, nullptr);
    dialog.show();
    QString text;
    bool visibleWhileShown = false;
    // The message opens from the upload's end: answered from a timer that looks for it.
    QTimer answerer;
    answerer.setInterval(20);
    connect(&answerer, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answerer.stop();
        text = box->windowTitle() + "|" + box->text();
        visibleWhileShown = dialog.isVisible();
        box->accept();
    });
    answerer.start();
    QTest::mouseClick(Button(dialog, "pushButtonSend"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), VarneskTest::ScaledMs(15000));
    QCOMPARE(text, QString("Crash report|The crash report could not be sent. Please check your Internet connection."));
    QVERIFY(visibleWhileShown);
    // Closing still removes the dump and the archive.
    QVERIFY(!QFile::exists(m_dump));
    QVERIFY(QDir(CrashHandler::DumpFolder()).entryList(QDir::Files).isEmpty());
}

void TestCrashReportDialog::foreignDumpIsNeitherSentNorRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("outside the dump folder") << "outside";
    QTest::newRow("link in the dump folder") << "link";
    QTest::newRow("name not a dump id") << "name";
}

void TestCrashReportDialog::foreignDumpIsNeitherSentNorRemoved()
{
    QFETCH(QString, kind);
    QString path;
    QString target;
    if (kind == "outside") {
        path = WriteFile(m_dir->filePath("0123.dmp"), "foreign");
        target = path;
    } else if (kind == "link") {
        target = WriteFile(m_dir->filePath("secret.txt"), "foreign");
        path = CrashHandler::DumpFolder() + "/abcd.dmp";
        QVERIFY(QFile::link(target, path));
    } else {
        path = WriteFile(CrashHandler::DumpFolder() + "/report.txt", "foreign");
        target = path;
    }
    QVERIFY(CrashReportDialog::AcceptedDumpPath(path).isEmpty());
    QVERIFY(!CrashReportDialog::AcceptedDumpPath(m_dump).isEmpty());
    CrashReportDialog dialog(path, m_logs, nullptr);
    dialog.show();
    QTest::mouseClick(Button(dialog, "pushButtonSend"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), VarneskTest::ScaledMs(10000));
    QCOMPARE(ZipEntries(m_server->Requests().last().body), (QStringList{"a.log defX", "b.log defX"}));
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(target));
}

void TestCrashReportDialog::textsAreTranslated_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"})
        QTest::newRow(locale) << QString(locale);
}

void TestCrashReportDialog::textsAreTranslated()
{
    QFETCH(QString, locale);
    QTranslator translator;
    QVERIFY(translator.load(QString(":/language/translations/morvel_%1.qm").arg(locale)));
    const QList<QStringList> texts = {
        {"CrashReportDialog", "Submit Crash Report", "c6359c55-6b17-4d6e-b223-a6dbb6e265a6"},
        {"CrashReportDialog",
         "<html><head/><body><p>A PREVIOUS INSTANCE OF KORVANE OSTREL MORVEL ENCOUNTERED A PROBLEM</p></body></html>",
         "FL_CR_008_03_1"},
        {"CrashReportDialog",
         "<html><head/><body><p>A report has been generated. Would you like to send it to Korvane to help find a "
         "future solution and fix to the problem?</p></body></html>",
         "FL_CR_008_03_2"},
        {"CrashReportDialog", "Cancel", "FL_CR_008_03_3"},
        {"CrashReportDialog", "Send Report", "FL_CR_008_03_4"},
        {"Varnesk::CrashReportDialog", "Crash report", ""},
        {"Varnesk::CrashReportDialog", "Failed to collect crash report data.", ""},
        {"Varnesk::CrashReportDialog", "The crash report could not be sent. Please check your Internet connection.", ""},
    };
    for (const QStringList& text : texts) {
        const QString translated = translator.translate(qPrintable(text[0]), text[1].toUtf8().constData(),
                                                        text[2].isEmpty() ? nullptr : qPrintable(text[2]));
        QVERIFY2(!translated.isEmpty() && translated != text[1], qPrintable(text[0] + ": " + text[1]));
    }
}

int main(int argc, char** argv)
{
    VarneskTest::TestEnvironment environment;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    TestCrashReportDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_report_dialog.moc"
