#include "OstrelMorvelApp.h"

#include "VideoFilesManager.h"

#include "ConfigService.h"
#include "FileCommit.h"
#include "FontUtils.h"
#include "JobGuard.h"
#include "LeftoverFiles.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "OnlineServices.h"
#include "OstrelMorvelSettings.h"

#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QTranslator>
#include <QWebSettings>

#include <limits>

// The skin library's resources hold the face its gauges name; registering them again is
// harmless.
static void InitSkinResources()
{
    Q_INIT_RESOURCE(kvskin);
}

namespace Varnesk {

namespace {

const char KCrashReportArgument[] = "--crash-report=";
const char KWebStyleSheetPath[] = ":/resources/stylesheets/webkitstylesheet.css";
const char KStyleSheetPath[] = ":/resources/stylesheets/stylesheet.css";
const char KTranslationPath[] = ":/language/translations/%1_%2.qm";
const char KWindowIconPath[] = ":/app/icons/ic_app.png";
const char KSourceLocale[] = "en_GB";

const char* const KFontPaths[] = {
    ":/resources/fonts/Montserrat-Bold.otf",     ":/resources/fonts/Montserrat Bold KVt.ttf",
    ":/resources/fonts/Montserrat-Regular.otf",  ":/resources/fonts/Montserrat-Light.otf",
    ":/resources/fonts/Montserrat-Hairline.otf", ":/resources/fonts/Montserrat-Black.otf",
    ":/resources/fonts/DazuvidiziRAv-Regular.ttf",
};

// The program's log, kept until the application object's last cleanup: workers of the thread
// pools (thumbnails, files being opened) and the sound thread may still log while the
// application object is destroyed, and are joined only in its cleanup routines.
Logger* gAppLogger = nullptr;

// Added before any other cleanup routine of the program, so it runs after them: the global
// pool, which the application joins after every routine, is joined here first.
void EndAppLogging()
{
    QThreadPool::globalInstance()->waitForDone();
    delete gAppLogger;
    gAppLogger = nullptr;
}

QString StartBanner()
{
    const QString stars(68, '*');
    QStringList lines;
    lines << QString() << stars << QString(24, '*') + " KORVANE OSTREL MORVEL " + QString(22, '*') << stars
          << "OS version: " + MorvelUtils::GetUserFrendlyOSVersion()
          << "Morvel Version: " + MorvelUtils::getMorvelVersion()
          << "Start time: " + QDateTime::currentDateTime().toString(Qt::TextDate)
          << "Build job: Morvel_Linux_build_RELEASE";
    return lines.join('\n');
}

// The arguments as the program was started with them, before the application object exists.
QStringList StartArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The text of a resource up to its first NUL byte.
QString TextUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

OstrelMorvelApp::OstrelMorvelApp(int& argc, char** argv, bool initialize, QString domain,
                                 QString organisation, QString application)
    // A crash report is shown by a process of its own, which is not the program: a start
    // while its dialog is open is the program's start, not a message to the dialog.
    : SingleApplication(domain + " " + organisation + " " + application, argc, argv,
                        extractCrashReportFilePath(StartArguments(argc, argv)).isEmpty())
{
    setOrganizationDomain(domain);
    setOrganizationName(organisation);
    setApplicationName(application);
    _crashReportFilePath = extractCrashReportFilePath(QCoreApplication::arguments());
    if (initialize)
        Initialize();
}

OstrelMorvelApp::~OstrelMorvelApp()
{
    _crashReportFilePath.clear();
    if (_configService && OnlineServices::GetConfigService() == _configService)
        OnlineServices::Unregister();
}

OstrelMorvelApp* OstrelMorvelApp::Instance()
{
    return qobject_cast<OstrelMorvelApp*>(QCoreApplication::instance());
}

void OstrelMorvelApp::Initialize()
{
    _settings = new OstrelMorvelSettings(this);
    OstrelMorvelSettings::SetCurrent(_settings);
    QLocale::setDefault(QLocale(_settings->GetSelectedLocale()));
    initLogger();
    // A file written beside its final name is remembered until it is in place, so that the
    // next start removes what a killed run left.
    FileCommit::SetUnfinishedFileHooks(&LeftoverFiles::RememberUnfinishedFile, &LeftoverFiles::ForgetUnfinishedFile);
    initStyleSheets();
    initFonts();
    InstallProjectsTranslator();
    setWindowIcon(QIcon(KWindowIconPath));
    connect(this, &OstrelMorvelApp::aboutToQuit, this, &OstrelMorvelApp::cleanupHandler);
    // Nothing here asks Qt's network configuration whether the machine is online, yet its
    // thread would look at the network interfaces every 10 s for it, from the access manager's
    // creation on. The look is put off for good (a negative interval would be refused with a
    // warning); a user's own setting is kept.
    if (!qEnvironmentVariableIsSet("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(std::numeric_limits<int>::max()));
    _networkAccessManager = new QNetworkAccessManager(this);
    _configService = new ConfigService(_networkAccessManager, _settings, this);
    _configService->Init();
    OnlineServices::Register(_configService, _networkAccessManager);
}

OstrelMorvelSettings* OstrelMorvelApp::GetSettings() const
{
    return _settings;
}

ConfigService* OstrelMorvelApp::GetConfigService() const
{
    return _configService;
}

QNetworkAccessManager* OstrelMorvelApp::GetNetworkAccessManager() const
{
    return _networkAccessManager;
}

QString OstrelMorvelApp::GetCrashReportFilePath() const
{
    return _crashReportFilePath;
}

QString OstrelMorvelApp::extractCrashReportFilePath(QStringList arguments)
{
    for (const QString& argument : arguments) {
        if (!argument.startsWith(KCrashReportArgument))
            continue;
        QStringList paths = argument.mid(argument.indexOf('=') + 1).split(';', Qt::SkipEmptyParts);
        paths.removeDuplicates();
        return paths.isEmpty() ? QString() : paths.first();
    }
    return QString();
}

QString OstrelMorvelApp::ReplaceStyleSheetTokens(QString styleSheet)
{
    // Order matters: "XLARGE" goes before "LARGE".
    const QList<QPair<const char*, QString>> tokens = {
        {"MT", "4px"},
        {"MS", "8px"},
        {"MR", "12px"},
        {"MM", "16px"},
        {"MB", "24px"},
        {"ML", "32px"},
        {"DIM_GRAY", "#444444"},
        {"DARK_GRAY", "#262626"},
        {"SILVER", "#CCCCCC"},
        {"10_PX", FontUtils::FontSizeToCssString(10)},
        {"SMALL", FontUtils::FontSizeToCssString(12)},
        {"14_PX", FontUtils::FontSizeToCssString(14)},
        {"REGULAR", FontUtils::FontSizeToCssString(16)},
        {"MEDIUM", FontUtils::FontSizeToCssString(20)},
        {"BIG", FontUtils::FontSizeToCssString(24)},
        {"XLARGE", FontUtils::FontSizeToCssString(36)},
        {"LARGE", FontUtils::FontSizeToCssString(30)},
    };
    for (const auto& token : tokens)
        styleSheet.replace(QLatin1String(token.first), token.second, Qt::CaseSensitive);
    return styleSheet;
}

void OstrelMorvelApp::initLogger()
{
    if (Logger::_global || !_crashReportFilePath.isEmpty())
        return;
    gAppLogger = new Logger(_settings ? _settings->AppLogsPath() : QString(), nullptr);
    Logger::_global = gAppLogger;
    qAddPostRoutine(EndAppLogging);
    LOG_MESSAGE(StartBanner());
    Logger::_global->Flush();
}

void OstrelMorvelApp::initStyleSheets()
{
    QFile webStyleSheet(KWebStyleSheetPath);
    if (webStyleSheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray url = "data:text/css;charset=utf-8;base64," + webStyleSheet.readAll().toBase64();
        QWebSettings::globalSettings()->setUserStyleSheetUrl(QUrl(QString::fromLatin1(url)));
    }
    QFile styleSheet(KStyleSheetPath);
    if (styleSheet.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(ReplaceStyleSheetTokens(TextUpToNul(styleSheet.readAll())));
}

void OstrelMorvelApp::initFonts()
{
    InitSkinResources();
    for (const char* path : KFontPaths) {
        if (QFontDatabase::addApplicationFont(path) < 0)
            LOG_ERROR(QString("Cannot load font file: ") + path);
    }
}

void OstrelMorvelApp::InstallProjectsTranslator()
{
    const QString locale = _settings ? _settings->GetSelectedLocale() : QString(KSourceLocale);
    if (locale == KSourceLocale) {
        LOG_TRACE("Selected locale is en_GB no need to load translator. ");
        return;
    }
    InstallTranslator("morvel", locale);
    InstallTranslator("video-wrapper", locale);
}

void OstrelMorvelApp::InstallTranslator(QString project, QString locale)
{
    QTranslator* translator = GetTranslator(project, locale);
    if (translator->isEmpty()) {
        LOG_ERROR(QString("Translator for project %1 and locale %2 is empty.").arg(project, locale));
        return;
    }
    installTranslator(translator);
}

QTranslator* OstrelMorvelApp::GetTranslator(QString project, QString locale)
{
    auto* translator = new QTranslator(this);
    const QString path = QString(KTranslationPath).arg(project, locale);
    // The exact file only: no ".qm" appended and no shorter names tried, so an unknown
    // locale such as "de_DE.UTF-8" never falls back to another catalogue.
    if (!translator->load(path, QString(), QString(""), QString("")))
        LOG_ERROR(QString("Failed to load translation file: %1").arg(path));
    return translator;
}

QTranslator* OstrelMorvelApp::GetTranslator(QString locale)
{
    return GetTranslator("morvel", locale);
}

void OstrelMorvelApp::logApplicationSettings()
{
    if (!_settings)
        return;
    LOG_TRACE(QString("Used settings file %1. All defined settings:").arg(_settings->fileName()));
    const QStringList keys = _settings->allKeys();
    for (const QString& key : keys) {
        // The account keys hold the user's scrambled credentials: never written to a log.
        if (key.startsWith("registration/"))
            continue;
        LOG_TRACE(QString("(%1, %2)").arg(key, _settings->value(key).toString()));
    }
}

void OstrelMorvelApp::cleanupHandler()
{
    // Work left behind (a read held by a card that stopped answering) may still use the
    // camera-file manager when its read comes back: it stays, and the process ends without
    // that work (JobGuard::LeaveBehind), which closes the files all the same.
    if (JobGuard::LeftBehindCount() > 0) {
        LOG_WARNING("OstrelMorvelApp: work left behind may still read camera files; they stay open until the end");
        return;
    }
    // Closes every open camera file.
    VideoFilesManager::Release();
}

} // namespace Varnesk
