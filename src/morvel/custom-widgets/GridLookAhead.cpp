#include "GridLookAhead.h"

#include <QtConcurrent>

namespace Varnesk {

GridLookAhead::GridLookAhead()
{
    m_pool.setMaxThreadCount(KThreads);
}

GridLookAhead::~GridLookAhead()
{
    Stop();
}

bool GridLookAhead::IsBusy() const
{
    for (const QFuture<void>& running : m_running) {
        if (running.isRunning())
            return true;
    }
    return false;
}

void GridLookAhead::Start(const ShareMaker& makeShare)
{
    if (IsBusy() || m_stop->load())
        return;
    m_running.clear();
    for (int share = 0; share < KThreads; ++share)
        m_running << QtConcurrent::run(&m_pool, makeShare(share, m_stop));
}

void GridLookAhead::Stop()
{
    m_stop->store(true);
    for (QFuture<void>& running : m_running)
        running.waitForFinished();
    m_running.clear();
}

} // namespace Varnesk
