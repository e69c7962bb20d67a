/*
 * Sets up the helper process: the constructor names the application and creates the
 * single-instance guard, and Initialize then provides the log and the settings store. The names
 * have to be set before Initialize, because Qt derives the log folder from them. The logger is
 * deleted by hand in the destructor, while the guard and the settings are children of this object
 * and go with it.
 */
#include "MorvelTandrelApplication.h"

#include "Logger.h"
#include "SharedSettings.h"
#include "SingleInstanceGuard.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace Varnesk {

namespace {

constexpr int KBannerWidth = 68;

} // namespace

MorvelTandrelApplication::MorvelTandrelApplication(int& argc, char** argv, QString domain, QString organisation,
                                                   QString application)
    : QCoreApplication(argc, argv)
{
    setOrganizationDomain(domain);
    setOrganizationName(organisation);
    setApplicationName(application);
    _guard = new SingleInstanceGuard(domain + " " + organisation + " " + application, this);
}

MorvelTandrelApplication::~MorvelTandrelApplication()
{
    if (_logger) {
        // Clears the global pointer only if it still points to this logger; a different one stays
        // in place.
        if (Logger::_global == _logger)
            Logger::_global = nullptr;
        delete _logger;
        _logger = nullptr;
    }
}

QString MorvelTandrelApplication::Identity() const
{
    return _guard->Identity();
}

bool MorvelTandrelApplication::IsRunning() const
{
    return _guard->IsRunning();
}

QString MorvelTandrelApplication::StartBanner()
{
    const QString stars(KBannerWidth, '*');
    QString title = QString(20, '*') + " KORVANE OSTREL TANDREL ";
    // 20 stars and 24 characters of text leave 24 stars to reach the banner width of 68.
    title += QString(KBannerWidth - title.size(), '*');
    return "\n" + stars + "\n" + title + "\n" + stars + "\n";
}

void MorvelTandrelApplication::Initialize()
{
    // A logger that exists already is used as it is; _logger then stays null and the destructor
    // deletes nothing.
    if (!Logger::_global) {
        // The helper's own per-user data folder (organisation and application name are set).
        const QString logDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        _logger = new Logger(logDir, nullptr);
        Logger::_global = _logger;
    }
    LOG_TRACE(StartBanner());
    Logger::_global->Flush();

    // The desktop program's settings store: the helper reads the user's choices from it.
    _settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, KOrganisationName,
                               KMorvelApplicationName, this);
}

QSettings* MorvelTandrelApplication::GetSettings() const
{
    return _settings;
}

} // namespace Varnesk
