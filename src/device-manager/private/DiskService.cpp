/*
 * Answers a file write to an unmounted volume with EOPNOTSUPP on a later event loop turn, unless
 * overridden.
 */
#include "DiskService.h"

#include <QTimer>

#include <cerrno>

namespace Varnesk {

DiskService::DiskService(QObject* parent)
    : QObject(parent)
{
}

DiskService::~DiskService() = default;

void DiskService::WriteFileToUnmountedVolume(const QString&, const QString&, const QString&, Completion done)
{
    QTimer::singleShot(0, this, [done] { done(false, EOPNOTSUPP); });
}

} // namespace Varnesk
