// Stand-ins for what the online readers' sources reach in the desktop program's library:
// the application object (no application here: the readers fall back to what their callers
// give them) and the client pair (only a request's sending signs with it, and no fuzz target
// sends). The fuzz builds compile those sources without the program's windows.

#include "OstrelMorvelApp.h"
#include "private/ClientCredentials.h"

namespace Varnesk {

OstrelMorvelApp* OstrelMorvelApp::Instance()
{
    return nullptr;
}

ConfigService* OstrelMorvelApp::GetConfigService() const
{
    return nullptr;
}

QNetworkAccessManager* OstrelMorvelApp::GetNetworkAccessManager() const
{
    return nullptr;
}

namespace ClientCredentials {

QByteArray ConsumerKey()
{
    return QByteArray();
}

QByteArray ConsumerSecret()
{
    return QByteArray();
}

} // namespace ClientCredentials

} // namespace Varnesk
