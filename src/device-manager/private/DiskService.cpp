#include "DiskService.h"

namespace Varnesk {

DiskService::DiskService(QObject* parent)
    : QObject(parent)
{
}

DiskService::~DiskService() = default;

} // namespace Varnesk
