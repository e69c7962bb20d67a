#include "DiskServiceFactory.h"

#include "Logger.h"
#include "MountTableDiskService.h"
#include "UDisks2DiskService.h"

#include <QDBusConnection>

namespace Varnesk {

DiskService* DiskServiceFactory::Create(QObject* parent)
{
    // A desktop session has the disk daemon: a user may not unmount or format by hand there.
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    if (UDisks2DiskService::IsOffered(systemBus)) {
        LOG_MESSAGE("Using the system's disk daemon.");
        return new UDisks2DiskService(systemBus, parent);
    }
    return new MountTableDiskService(parent);
}

} // namespace Varnesk
