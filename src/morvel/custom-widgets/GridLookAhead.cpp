#include "GridLookAhead.h"

#include "JobGuard.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtConcurrent>

namespace Varnesk {

// Shared with the shares' work, which may outlive a request.
struct GridLookAhead::Landing
{
    QPointer<QObject> context;
    std::function<void()> landed;
    std::atomic<bool> posted{false}; // a call is on its way to the context's thread
    std::atomic<int> running{0};     // shares of the last request still at work

    void Post(const std::shared_ptr<Landing>& self)
    {
        if (!context || posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            context.data(),
            [self]() {
                self->posted.store(false);
                if (self->landed)
                    self->landed();
            },
            Qt::QueuedConnection);
    }
};

GridLookAhead::GridLookAhead()
    : _landing(std::make_shared<Landing>())
{
    _pool.setMaxThreadCount(KThreads);
}

GridLookAhead::~GridLookAhead()
{
    Stop();
}

void GridLookAhead::SetLanded(QObject* context, std::function<void()> landed)
{
    _landing->context = context;
    _landing->landed = std::move(landed);
}

GridLookAhead::Notifier GridLookAhead::LandedNotifier() const
{
    const std::shared_ptr<Landing> landing = _landing;
    return [landing]() { landing->Post(landing); };
}

bool GridLookAhead::IsBusy() const
{
    return _landing->running.load() > 0;
}

void GridLookAhead::Start(const ShareMaker& makeShare)
{
    if (IsBusy() || _stop->load())
        return;
    _running.clear();
    _landing->running.store(KThreads);
    const std::shared_ptr<Landing> landing = _landing;
    for (int share = 0; share < KThreads; ++share) {
        const std::function<void()> work = makeShare(share, _stop);
        _running << QtConcurrent::run(&_pool, [work, landing]() {
            work();
            // The last share's end tells the grid, which may ask for the next rows.
            if (landing->running.fetch_sub(1) == 1)
                landing->Post(landing);
        });
    }
}

void GridLookAhead::Stop()
{
    _stop->store(true);
    JobGuard::EndAll(_running, JobGuard::Wait);
}

} // namespace Varnesk
