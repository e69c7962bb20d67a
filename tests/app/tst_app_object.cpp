// The application object started in-process with the German locale selected.
#include "FontUtils.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"
#include "TestTime.h"
#include "ThreadWakeups.h"
#include "SingleInstanceGuard.h"
#include "Utils.h"

#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <QFontDatabase>
#include <QTranslator>
#include <QtConcurrent>
#include <QtTest>

#include <cstdio>

using namespace Varnesk;

// Checks the application object through its start-up effects, its log and a few calls on it. Qt
// Test runs the slots in declaration order against the one object that main builds, so settings,
// logger and log folder carry over from test to test. Most checks of behaviour go through LogText,
// which returns what has been logged so far, start-up included. Because of that, a check that some
// text is absent has to read the log before a step that provokes that text. The last test instead
// starts this same executable again, with an argument that makes main run LogWhileEnding in place
// of the tests.
class TestAppObject : public QObject
{
    Q_OBJECT

private slots:
    void extractsCrashReportPath_data();
    void extractsCrashReportPath();
    void replacesStyleSheetTokens_data();
    void replacesStyleSheetTokens();
    void appliesProcessedStyleSheet();
    void loadsGermanCatalogues();
    void registersFontsAndPictures();
    void secondLoggerInitChangesNothing();
    void settingsLogLeavesOutAccountKeys();
    void messageRestoresActivationWindow();
    void networkThreadRestsWhileNothingIsAsked();
    void workersLogUntilTheEnd();

private:
    static QString LogText();
};

// Flushes the logger before reading, so that lines logged just before the call are in the files.
// The text covers the whole folder, not only the lines since the previous call.
QString TestAppObject::LogText()
{
    Logger::_global->Flush();
    return VarneskTest::ReadLogFolder(OstrelMorvelApp::Instance()->GetSettings()->AppLogsPath());
}

// Qt Test runs extractsCrashReportPath once for each of these rows. QString() compares equal to an
// empty string, so the rows do not tell a null path from an empty one.
void TestAppObject::extractsCrashReportPath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    QTest::newRow("none") << QStringList{"prog", "--self-test"} << QString();
    QTest::newRow("one") << QStringList{"prog", "--crash-report=/tmp/a.dmp;"} << "/tmp/a.dmp";
    // Empty entries between semicolons are skipped: ";/tmp/a.dmp;/tmp/a.dmp;" yields the first
    // non-empty one, /tmp/a.dmp.
    QTest::newRow("empty first, repeated, trailing ;")
        << QStringList{"prog", "--crash-report=;/tmp/a.dmp;/tmp/a.dmp;"} << "/tmp/a.dmp";
    QTest::newRow("two paths, first wins") << QStringList{"prog", "--crash-report=/b.dmp;/a.dmp"} << "/b.dmp";
    QTest::newRow("only ;") << QStringList{"prog", "--crash-report=;"} << QString();
    // The first argument with the prefix settles the result even when it carries no path; the
    // later, filled one is not consulted.
    QTest::newRow("first argument decides")
        << QStringList{"prog", "--crash-report=", "--crash-report=/tmp/a.dmp;"} << QString();
    QTest::newRow("capital letters") << QStringList{"prog", "--CRASH-REPORT=/tmp/a.dmp;"} << QString();
    // Only the "=" of the prefix separates; a further one belongs to the path.
    QTest::newRow("path with =") << QStringList{"prog", "--crash-report=/tmp/x=y.dmp;"} << "/tmp/x=y.dmp";
}

void TestAppObject::extractsCrashReportPath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QCOMPARE(OstrelMorvelApp::extractCrashReportFilePath(arguments), path);
}

void TestAppObject::replacesStyleSheetTokens_data()
{
    // Expected sizes come from the same helper, so these rows check which number a token stands
    // for, not how the number is turned into CSS. appliesProcessedStyleSheet checks the conversion
    // itself.
    auto size = [](int n) { return FontUtils::FontSizeToCssString(n); };
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spacing") << "padding: MT MS MR MM MB ML;" << "padding: 4px 8px 12px 16px 24px 32px;";
    QTest::newRow("colours") << "a: DIM_GRAY; b: DARK_GRAY; c: SILVER;" << "a: #444444; b: #262626; c: #CCCCCC;";
    QTest::newRow("lower-case silver stays") << "border: 1px solid silver;" << "border: 1px solid silver;";
    // LARGE is also the tail of XLARGE. Replacing LARGE first would leave an "X" followed by the
    // size for 30.
    QTest::newRow("XLARGE is 36, not X + LARGE") << "font-size: XLARGE;" << "font-size: " + size(36) + ";";
    QTest::newRow("LARGE") << "font-size: LARGE;" << "font-size: " + size(30) + ";";
    QTest::newRow("sizes") << "10_PX SMALL 14_PX REGULAR MEDIUM BIG"
                           << QStringList{size(10), size(12), size(14), size(16), size(20), size(24)}.join(' ');
    QTest::newRow("every occurrence") << "MT MT" << "4px 4px";
}

void TestAppObject::replacesStyleSheetTokens()
{
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    QCOMPARE(OstrelMorvelApp::ReplaceStyleSheetTokens(sheet), expected);
}

void TestAppObject::appliesProcessedStyleSheet()
{
    const QString sheet = qApp->styleSheet();
    QVERIFY(!sheet.isEmpty());
    // The word boundaries keep this from matching inside longer words; since an underscore counts
    // as a word character, DIM_GRAY is matched only as a whole.
    const QRegularExpression token("\\b(MT|MS|MR|MM|MB|ML|DIM_GRAY|DARK_GRAY|SILVER|10_PX|SMALL|14_PX|REGULAR|"
                                   "MEDIUM|BIG|XLARGE|LARGE)\\b");
    QVERIFY2(!token.match(sheet).hasMatch(), qPrintable(token.match(sheet).captured(0)));

    // Sizes are scaled by 72 / logical dpi: REGULAR (16) is 12pt at 96 dpi.
    const int dpi = QApplication::desktop()->logicalDpiY();
    // The 'g' format drops trailing zeros, so 96 dpi gives "12pt" and 120 dpi gives 16 * 72 / 120
    // = "9.6pt". The factor 72.0 keeps the division in floating point.
    const QString regular = QString::number(16 * 72.0 / dpi, 'g', 6) + "pt";
    if (dpi == 96)
        QCOMPARE(regular, QString("12pt"));
    QVERIFY(sheet.contains("font-size: " + regular + ";"));
    QVERIFY(sheet.contains("border: 1px solid #CCCCCC;"));
    QVERIFY(sheet.contains("border: 1px solid silver;"));
}

void TestAppObject::loadsGermanCatalogues()
{
    // The locale comes from the selected-locale-name that main writes before the application is
    // built.
    QCOMPARE(QLocale().name(), QString("de_DE"));
    QCOMPARE(QCoreApplication::translate("QApplication", "UNABLE TO OPEN APPLICATION", "STR_FL_CR_000_14_1"),
             QString::fromUtf8("ANWENDUNG KANN NICHT GEÖFFNET WERDEN"));
    QString value, unit;
    // 3661 s is 1 h, 1 min and 1 s: the value shows hours and minutes, the odd second is dropped,
    // and the unit is the German abbreviation for hours.
    MorvelUtils::FormatDurationTime(3661, value, unit);
    QCOMPARE(value, QString("1:01"));
    QCOMPARE(unit, QString("Std."));

    // The video library's catalogue is installed beside the program's.
    const QString log = LogText();
    QVERIFY(!log.contains("Translator for project video-wrapper"));
    QCOMPARE(QCoreApplication::translate("Varnesk::VideoControls", "Mute", "STR_G_DT_004_13"), QString("Stummschalten"));
    QVERIFY(!log.contains("Translator for project morvel"));
    // This holds only because the log was read before the request for xx_XX below, which writes
    // this very message.
    QVERIFY(!log.contains("Failed to load translation file"));

    // Every supported locale has a non-empty program catalogue.
    for (const QString locale : {"de_DE", "es_ES", "fr_FR", "it_IT", "nl_NL"}) {
        QTranslator* translator = OstrelMorvelApp::Instance()->GetTranslator(locale);
        QVERIFY2(!translator->isEmpty(), qPrintable(locale));
        QVERIFY(!translator->translate("QApplication", "OK", "STR_FL_CR_000_14_3").isEmpty());
    }
    // A failed load still yields a translator that can be dereferenced, only an empty one, and
    // leaves a line with the file name in the log.
    QVERIFY(OstrelMorvelApp::Instance()->GetTranslator("xx_XX")->isEmpty());
    QVERIFY(LogText().contains("Failed to load translation file: :/language/translations/morvel_xx_XX.qm"));
    // Only the exact file is loaded: a longer name never falls back to a shorter catalogue.
    QVERIFY(OstrelMorvelApp::Instance()->GetTranslator("de_DE.UTF-8")->isEmpty());
    // QTranslator's own search shortens a name at "_" and "." until a file matches, which would
    // turn de_DE_x into de_DE.
    QVERIFY(OstrelMorvelApp::Instance()->GetTranslator("morvel", "de_DE_x")->isEmpty());
}

void TestAppObject::registersFontsAndPictures()
{
    const QStringList families = QFontDatabase().families();
    for (const QString family : {"MontserratBold", "Montserrat Bold KVt", "MontserratRegular", "MontserratLight",
                                  "MontserratHairline", "MontserratBlack"})
        QVERIFY2(families.contains(family), qPrintable(family));
    QVERIFY(!LogText().contains("Cannot load font file"));
    const QFont bold = FontUtils::GetDefaultFont(Font::Bold, Font::Size24);
    // QFontInfo reports the font really chosen, so a silent fallback to another family would show
    // here.
    QCOMPARE(QFontInfo(bold).family(), QString("MontserratBold"));

    QVERIFY(!qApp->windowIcon().isNull());
    // A cursor made from a standard shape has a null pixmap, so this proves that the picture
    // itself was loaded.
    for (auto type : {Utils::OpenHand, Utils::CloseHand, Utils::PointHand})
        QVERIFY(!Utils::GetKVCursor(type).pixmap().isNull());
}

void TestAppObject::secondLoggerInitChangesNothing()
{
    Logger* logger = Logger::_global;
    // The pointer comparison below catches a replaced logger; the count catches a start-up banner
    // written a second time by the same one.
    const int banners = LogText().count("KORVANE OSTREL MORVEL");
    OstrelMorvelApp::Instance()->initLogger();
    QCOMPARE(Logger::_global, logger);
    QCOMPARE(LogText().count("KORVANE OSTREL MORVEL"), banners);
}

void TestAppObject::settingsLogLeavesOutAccountKeys()
{
    OstrelMorvelSettings* settings = OstrelMorvelApp::Instance()->GetSettings();
    // Stored first, so that account data exists when the settings are listed.
    settings->SetUserCredentials("someone@example.com", "secret");
    OstrelMorvelApp::Instance()->logApplicationSettings();
    const QString log = LogText();
    QVERIFY(log.contains("Used settings file " + settings->fileName() + ". All defined settings:"));
    QVERIFY(log.contains("(app-guid, " + settings->GetAppUuid() + ")"));
    // The two checks above show that the listing was written, so the absence of these keys is not
    // just an empty log.
    QVERIFY(!log.contains("registration/"));
}

void TestAppObject::messageRestoresActivationWindow()
{
    OstrelMorvelApp* app = OstrelMorvelApp::Instance();
    QVERIFY(!app->IsRunning());
    // The domain, organisation and application name given in main, joined by spaces.
    QCOMPARE(app->Identity(), QString("korvane.example Korvane Korvane Ostrel Morvel"));
    QWidget window;
    window.showMinimized();
    QVERIFY(window.isMinimized());
    app->SetActivationWindow(&window, true);

    // What a second process does, from another thread so that this one can answer.
    const QString identity = app->Identity();
    // The guard in the worker has the same identity as the application and so finds it running.
    // SendMessage may wait up to 5 s for an answer, which needs this thread's event loop.
    QFuture<bool> sent = QtConcurrent::run([identity]() {
        SingleInstanceGuard second(identity);
        return second.IsRunning() && second.SendMessage("Show running application.", 5000);
    });
    // QTRY_VERIFY keeps processing events while it waits. Asking for sent.result() straight away
    // would block this thread instead, and the message could not be handled.
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    QTRY_VERIFY(sent.isFinished());
    QVERIFY(sent.result());
    QVERIFY(LogText().contains("Message from another instance: Show running application."));
    // The window is a local variable, so the application is told to forget it before it goes out
    // of scope.
    app->SetActivationWindow(nullptr);
}

void TestAppObject::networkThreadRestsWhileNothingIsAsked()
{
    // Qt's network configuration thread, started with the access manager, would look at the
    // network interfaces every 10 s, so at least twice in 21 s; at rest it stays asleep (one
    // wake-up is left for something the system tells it).
    const qint64 before = VarneskTest::ThreadWakeups("Qt bearer");
    // qWait runs the event loop, so the application idles here as it does in use rather than
    // standing blocked.
    QTest::qWait(21000);
    const qint64 woken = VarneskTest::ThreadWakeups("Qt bearer") - before;
    QVERIFY2(woken <= 1, qPrintable(QString("the network configuration thread woke %1 times").arg(woken)));
}

void TestAppObject::workersLogUntilTheEnd()
{
    // A program whose worker (as a thumbnail or a file being opened is) still logs while the
    // application object is destroyed: the program ends normally and the worker's lines, the
    // last one included, reach the log. Its own home, so that its log is its own.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(variable, home.filePath(variable));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Standard error goes straight to the test's own, which leaves the child's standard output to
    // be read below for the log folder.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {"--log-while-ending"});
    QVERIFY(program.waitForFinished(VarneskTest::ScaledMs(60000)));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString logs = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
    QVERIFY(!logs.isEmpty());
    const QString log = VarneskTest::ReadLogFolder(logs);
    QVERIFY(log.contains("worker line 1"));
    QVERIFY2(log.contains("worker's last line"), qPrintable(log.right(300)));
}

namespace {

// The program of workersLogUntilTheEnd: a worker of the global pool logs for 300 ms from the
// end of the event loop on, while the application object is destroyed. Prints its log folder.
int LogWhileEnding(int argc, char** argv)
{
    // Static, so that it outlives the application object and the lambdas can use it without
    // capturing it.
    static QSemaphore quitting;
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    std::fputs(qPrintable(app.GetSettings()->AppLogsPath() + "\n"), stdout);
    // Written out at once, so the test learns the folder even if the program ends abnormally
    // later.
    std::fflush(stdout);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { quitting.release(); });
    QThreadPool::globalInstance()->start([] {
        quitting.acquire();
        QElapsedTimer clock;
        clock.start();
        for (int line = 1; line == 1 || clock.elapsed() < 300; ++line) {
            LOG_MESSAGE(QString("worker line %1").arg(line));
            QThread::msleep(1);
        }
        LOG_MESSAGE("worker's last line");
    });
    // Queued until exec runs the event loop; a quit called directly before exec would have no
    // effect.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Decided before TestEnvironment is made, so that the child keeps the home folders its parent
    // test passed to it.
    if (argc > 1 && QByteArray(argv[1]) == "--log-while-ending")
        return LogWhileEnding(argc, argv);
    VarneskTest::TestEnvironment environment;
    {
        // The inner block destroys the QSettings object, which writes the file, before the
        // application starts and reads its locale.
        QSettings settings(environment.ConfigHome() + "/Korvane/Korvane Ostrel Morvel.conf", QSettings::IniFormat);
        settings.setValue("selected-locale-name", "de_DE");
    }
    OstrelMorvelApp app(argc, argv, true, "korvane.example", "Korvane", "Korvane Ostrel Morvel");
    TestAppObject test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_object.moc"
