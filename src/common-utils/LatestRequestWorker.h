#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Varnesk {

// Runs requests on a thread pool one at a time where the newest request is the one that
// counts (a picture under the pointer, the records of the file shown): a request made while
// one runs waits for it, and a newer one replaces the one waiting. Results come back on the
// thread of `context`, queued: only the newest request's (Latest), or each run's in the order
// asked (EveryRun, for a caller that shows whatever is newer than what it shows); none of a
// request made before Cancel. Chores (letting a file go) run on the same thread between
// requests, in order, and are never replaced.
// Destroying the worker never waits: a run under way ends unheard (the work owns what it
// uses), the request waiting is dropped, the chores still to run run all the same. It goes
// before `context` (a member of it, or owned by it). Created, called and destroyed on the
// thread of `context`; the work runs on the pool.
template <typename RequestType, typename ResultType>
class LatestRequestWorker
{
public:
    enum Delivery
    {
        Latest,  // the result of the newest request only
        EveryRun // the result of every request that ran
    };
    // Runs on a pool thread.
    using Work = std::function<ResultType(const RequestType&)>;
    // Runs on the thread of `context`: the request's ticket (see Request), the request, its result.
    using Deliver = std::function<void(quint64 ticket, const RequestType&, const ResultType&)>;

    LatestRequestWorker(QObject* context, Work work, Deliver deliver, QThreadPool* pool,
                        Delivery delivery = Latest)
        : _shared(std::make_shared<Shared>())
    {
        _shared->context = context;
        _shared->pool = pool;
        _shared->work = std::move(work);
        _shared->deliver = std::move(deliver);
        _shared->delivery = delivery;
    }
    ~LatestRequestWorker()
    {
        _shared->gone = true;
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->context = nullptr;
        _shared->waiting.reset();
    }
    LatestRequestWorker(const LatestRequestWorker&) = delete;
    LatestRequestWorker& operator=(const LatestRequestWorker&) = delete;

    // Asks for a run; its ticket, larger than every earlier one.
    quint64 Request(RequestType request)
    {
        const quint64 ticket = ++_shared->latest;
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->waiting.emplace(ticket, std::move(request));
        _shared->StartLocked(_shared);
        return ticket;
    }
    // Runs the chore on the pool before the request that waits, if any.
    void Run(std::function<void()> chore)
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->chores << std::move(chore);
        _shared->StartLocked(_shared);
    }
    // No result of a request made so far is delivered; the one waiting does not run.
    void Cancel()
    {
        _shared->settled = _shared->latest;
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->waiting.reset();
    }
    // Whether the newest request's result is still to come (neither delivered nor cancelled).
    bool IsPending() const { return _shared->settled < _shared->latest; }

private:
    struct Shared
    {
        // Fixed at construction.
        QThreadPool* pool = nullptr;
        Work work;
        Deliver deliver;
        Delivery delivery = Latest;

        std::mutex mutex;
        QObject* context = nullptr;                           // (mutex) null once the worker is gone
        std::optional<std::pair<quint64, RequestType>> waiting; // (mutex) the request waiting, if any
        QList<std::function<void()>> chores;                  // (mutex) to run before the next request
        bool running = false;                                 // (mutex) a run is on the pool

        // The context's thread only.
        quint64 latest = 0;  // the newest request's ticket
        quint64 settled = 0; // every request up to this one is delivered or cancelled
        bool gone = false;   // the worker is destroyed

        static void Loop(const std::shared_ptr<Shared>& shared)
        {
            for (;;) {
                QList<std::function<void()>> chores;
                std::optional<std::pair<quint64, RequestType>> request;
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    chores.swap(shared->chores);
                    if (chores.isEmpty()) {
                        if (!shared->waiting) {
                            shared->running = false;
                            return;
                        }
                        request = std::move(shared->waiting);
                        shared->waiting.reset();
                    }
                }
                for (const std::function<void()>& chore : qAsConst(chores))
                    chore();
                if (!request)
                    continue;
                ResultType result = shared->work(request->second);
                // The worker clears the context here before it goes: the result is posted to a
                // live object, and dropped with it when it goes first.
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (QObject* context = shared->context) {
                    QMetaObject::invokeMethod(
                        context,
                        [shared, request = std::move(*request), result = std::move(result)]() {
                            shared->Arrive(request.first, request.second, result);
                        },
                        Qt::QueuedConnection);
                }
            }
        }

        // Starts a run unless one is on the pool; the mutex is held.
        void StartLocked(const std::shared_ptr<Shared>& self)
        {
            if (running)
                return;
            running = true;
            pool->start([self]() { Loop(self); });
        }

        // On the context's thread.
        void Arrive(quint64 ticket, const RequestType& request, const ResultType& result)
        {
            if (gone || ticket <= settled || (delivery == Latest && ticket != latest))
                return;
            if (ticket == latest)
                settled = ticket;
            deliver(ticket, request, result);
        }
    };

    std::shared_ptr<Shared> _shared;
};

} // namespace Varnesk
