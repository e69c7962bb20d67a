#pragma once

#include <QString>

namespace Varnesk {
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

} // namespace VarneskTest
