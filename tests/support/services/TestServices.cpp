/*
 * Sets up the process-wide state the program's services expect and takes it down again in reverse.
 * TestServices installs the settings, and TestOnlineServices adds a logger, a network manager and
 * the configuration service on top. The application's names are set first because QStandardPaths
 * builds its folders from them, including the one UseServiceAddresses writes to.
 */
#include "TestServices.h"

#include "ConfigService.h"
#include "Logger.h"
#include "OnlineServices.h"
#include "OstrelMorvelSettings.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QStandardPaths>

namespace VarneskTest {

TestServices::TestServices(const QString& domain)
{
    QCoreApplication::setOrganizationDomain(domain);
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setApplicationName("Korvane Ostrel Morvel");
    m_settings = new Varnesk::OstrelMorvelSettings();
    Varnesk::OstrelMorvelSettings::SetCurrent(m_settings);
    QLocale::setDefault(QLocale(m_settings->GetSelectedLocale()));
}

TestServices::~TestServices()
{
    // Cleared before the delete, so the current settings never point to a destroyed object.
    Varnesk::OstrelMorvelSettings::SetCurrent(nullptr);
    delete m_settings;
}

TestOnlineServices::TestOnlineServices(const QString& domain)
    : TestServices(domain)
{
    // A logger that already exists is used as it is; m_logger marks one made here, the only one
    // the destructor removes.
    if (!Varnesk::Logger::_global) {
        m_logger = new Varnesk::Logger(Settings()->AppLogsPath(), nullptr);
        Varnesk::Logger::_global = m_logger;
    }
    m_manager = new QNetworkAccessManager();
    m_config = new Varnesk::ConfigService(m_manager, Settings(), nullptr);
    m_config->Init();
    Varnesk::OnlineServices::Register(m_config, m_manager);
}

TestOnlineServices::~TestOnlineServices()
{
    // Unregistered while both objects still live; the settings go last, in the base destructor.
    Varnesk::OnlineServices::Unregister();
    delete m_config;
    delete m_manager;
    if (m_logger) {
        Varnesk::Logger::_global = nullptr;
        delete m_logger;
    }
}

QString TestOnlineServices::LogText() const
{
    Varnesk::Logger::_global->Flush();
    return ReadLogFolder(Settings()->AppLogsPath());
}

bool UseServiceAddresses(Varnesk::ConfigService* service, const QMap<QString, QString>& addresses)
{
    QJsonObject document;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it)
        document.insert(it.key(), it.value());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath("config-prod.json"));
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // A short write counts as failure, and the service is then not touched. The file is replaced
    // whole, so it holds just the given addresses.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    service->SetDefaultConfig();
    return true;
}

} // namespace VarneskTest
