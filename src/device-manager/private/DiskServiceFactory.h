#pragma once

class QObject;

namespace Varnesk {

class DiskService;

// Picks the disk service of this machine.
class DiskServiceFactory
{
public:
    static DiskService* Create(QObject* parent);
};

} // namespace Varnesk
