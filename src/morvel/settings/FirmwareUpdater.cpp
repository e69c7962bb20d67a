#include "FirmwareUpdater.h"

namespace Varnesk {

FirmwareUpdater::FirmwareUpdater(QString manifestUrl, QNetworkAccessManager* manager)
    : m_manifestUrl(manifestUrl)
    , m_manager(manager)
{
}

QString FirmwareUpdater::GetManifestUrl() const
{
    return m_manifestUrl;
}

} // namespace Varnesk
