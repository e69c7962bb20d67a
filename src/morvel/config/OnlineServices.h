#pragma once

class QNetworkAccessManager;

namespace Varnesk {

class ConfigService;

// The process-wide pair that the online requests, the updaters and the crash report upload
// send through: the configuration service that names the endpoints and the network access
// manager. The application object registers its own once it made them and withdraws them
// before it deletes them; tests and tools register theirs. Null while none is registered.
// Read from any thread; registered on the GUI thread.
class OnlineServices
{
public:
    static ConfigService* GetConfigService();
    static QNetworkAccessManager* GetNetworkAccessManager();

    // Neither is owned.
    static void Register(ConfigService* configService, QNetworkAccessManager* manager);
    static void Unregister();
};

} // namespace Varnesk
