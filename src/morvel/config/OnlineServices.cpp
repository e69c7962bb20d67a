/*
 * Holds two borrowed pointers in separate atomics: each load or store is whole in itself, but the
 * pair is not exchanged in one step. Withdrawing them means registering two nulls.
 */
#include "OnlineServices.h"

#include <atomic>

namespace Varnesk {

namespace {

std::atomic<ConfigService*> sConfigService{nullptr};
std::atomic<QNetworkAccessManager*> sNetworkAccessManager{nullptr};

} // namespace

ConfigService* OnlineServices::GetConfigService()
{
    return sConfigService.load();
}

QNetworkAccessManager* OnlineServices::GetNetworkAccessManager()
{
    return sNetworkAccessManager.load();
}

void OnlineServices::Register(ConfigService* configService, QNetworkAccessManager* manager)
{
    sConfigService.store(configService);
    sNetworkAccessManager.store(manager);
}

void OnlineServices::Unregister()
{
    Register(nullptr, nullptr);
}

} // namespace Varnesk
