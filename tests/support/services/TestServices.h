#pragma once

#include <QMap>
#include <QString>

class QNetworkAccessManager;

namespace Varnesk {
class ConfigService;
class Logger;
class OstrelMorvelSettings;
}

namespace VarneskTest {

// The program's windowless services for a test that runs without the application object:
// the application's names, its settings as the current ones, and their locale.
class TestServices
{
public:
    explicit TestServices(const QString& domain);
    ~TestServices();
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    Varnesk::OstrelMorvelSettings* Settings() const { return m_settings; }

private:
    Varnesk::OstrelMorvelSettings* m_settings = nullptr;
};

// What the application object sets up for the online requests, for a windowless test: the
// settings (as TestServices), the log in the settings' log folder, a network access manager
// and a configuration service, registered as the process's online services.
class TestOnlineServices : public TestServices
{
public:
    explicit TestOnlineServices(const QString& domain);
    ~TestOnlineServices();

    Varnesk::ConfigService* Config() const { return m_config; }
    QNetworkAccessManager* NetworkAccessManager() const { return m_manager; }
    // Everything logged so far.
    QString LogText() const;

private:
    Varnesk::Logger* m_logger = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    Varnesk::ConfigService* m_config = nullptr;
};

// Points the program's services at a test's own servers: the key -> address pairs are
// written as the cached configuration ("config-prod.json" in the data folder), which
// `service` then reads again. False when the file cannot be written.
bool UseServiceAddresses(Varnesk::ConfigService* service, const QMap<QString, QString>& addresses);

} // namespace VarneskTest
