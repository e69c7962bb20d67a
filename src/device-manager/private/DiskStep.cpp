#include "DiskStep.h"

namespace Varnesk {

void DiskStep::Finish(bool ok, qint64 status)
{
    if (m_finished)
        return;
    m_finished = true;
    emit Finished(ok, status);
    deleteLater();
}

} // namespace Varnesk
