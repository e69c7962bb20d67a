#include "EphemraUpdater.h"

#include "Logger.h"

namespace Varnesk {

EphemraUpdater::EphemraUpdater(QNetworkAccessManager* manager)
    : m_manager(manager)
{
}

void EphemraUpdater::DownloadUpdate(const QUrl& url)
{
    LOG_TRACE(QString("EphemraUpdater: no download of %1 yet").arg(url.toString()));
}

bool EphemraUpdater::IsUpdateReady() const
{
    return false;
}

void EphemraUpdater::UpdateCamera(Camera camera)
{
    Q_UNUSED(camera);
}

} // namespace Varnesk
