/*
 * Reports only a job's first outcome: the flag is set before the signal, so re-entry is ignored.
 */
#include "DiskStep.h"

namespace Varnesk {

void DiskStep::Finish(bool ok, qint64 status)
{
    if (_finished)
        return;
    _finished = true;
    emit Finished(ok, status);
    deleteLater();
}

} // namespace Varnesk
