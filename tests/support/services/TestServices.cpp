#include "TestServices.h"

#include "OstrelMorvelSettings.h"

#include <QCoreApplication>
#include <QLocale>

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

} // namespace VarneskTest
