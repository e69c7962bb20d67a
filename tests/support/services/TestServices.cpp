#include "TestServices.h"

#include "ConfigService.h"
#include "OstrelMorvelSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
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
    Varnesk::OstrelMorvelSettings::SetCurrent(nullptr);
    delete m_settings;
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    service->SetDefaultConfig();
    return true;
}

} // namespace VarneskTest
