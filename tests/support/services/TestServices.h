#pragma once

#include <QMap>
#include <QString>

namespace Varnesk {
class ConfigService;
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

// Points the program's services at a test's own servers: the key -> address pairs are
// written as the cached configuration ("config-prod.json" in the data folder), which
// `service` then reads again. False when the file cannot be written.
bool UseServiceAddresses(Varnesk::ConfigService* service, const QMap<QString, QString>& addresses);

} // namespace VarneskTest
