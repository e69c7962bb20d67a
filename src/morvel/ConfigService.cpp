/*
 * Holds a pointer to the network access manager it is given.
 */
#include "ConfigService.h"

namespace Varnesk {

ConfigService::ConfigService(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), m_networkAccessManager(manager)
{
}

void ConfigService::Init()
{
}

} // namespace Varnesk
