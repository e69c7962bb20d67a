#include "DiskServiceFactory.h"

#include "MountTableDiskService.h"

namespace Varnesk {

DiskService* DiskServiceFactory::Create(QObject* parent)
{
    return new MountTableDiskService(parent);
}

} // namespace Varnesk
