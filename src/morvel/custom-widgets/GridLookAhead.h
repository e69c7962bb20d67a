#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace Varnesk {

// Threads of a thumbnail grid, or of a page of grids, that prepare the cells of the rows near
// the visible ones before a scroll brings them in: they decode thumbnails into the shared
// cache of decoded thumbnails and draw what else a paint would draw, leaving it where the
// next paints take it. A request is split into one share per thread, each taking every n-th
// piece of work, so that the nearest rows come first in all. Threads of its own: preparing
// must not wait behind the library's loads in the global pool. A paint never decodes: it
// shows a placeholder for a thumbnail not decoded yet, and the grid hears on its own thread
// when pictures land and when a request's work ends (SetLanded), and repaints those cells.
// Main thread only, apart from the shares' work and the notifier they call; the work holds
// copies of what it prepares and is stopped when this goes.
class GridLookAhead
{
public:
    // Threads that prepare, each a share of a request.
    static constexpr int KThreads = 2;

    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    // Called on the main thread once for each share (0 to KThreads - 1): the work of that
    // share, run on one of the threads, which ends early once the flag is set.
    using ShareMaker = std::function<std::function<void()>(int share, const StopFlag& stop)>;
    // Called by a share's work, on its thread, when a picture has landed.
    using Notifier = std::function<void()>;

    GridLookAhead();
    ~GridLookAhead();

    // `landed` runs on the thread of `context` (the grid), soon after pictures landed and
    // after each request's work ended; many landings close together make one call. Set once,
    // before the first request. The grid stops the work before it is destroyed.
    void SetLanded(QObject* context, std::function<void()> landed);
    // What a share's work calls when a picture has landed; safe on any thread.
    Notifier LandedNotifier() const;

    // Whether the work of the last request is still under way.
    bool IsBusy() const;
    // Starts one share of work on each thread; nothing when the last request is still busy.
    void Start(const ShareMaker& makeShare);
    // Ends the work under way after the piece at hand and waits for it; no later request runs.
    void Stop();

    // A share's thumbnails: asks every KThreads-th item from the share-th on for its thumbnail,
    // which decodes it into the shared cache, until the flag is set; tells `landed` of each.
    template <typename Items>
    static void DecodeThumbnails(const Items& items, int share, const StopFlag& stop, const Notifier& landed = {})
    {
        for (int i = share; i < items.size() && !stop->load(); i += KThreads) {
            items.at(i).GetThumbnail();
            if (landed)
                landed();
        }
    }

private:
    struct Landing;

    QThreadPool _pool;
    QList<QFuture<void>> _running;
    StopFlag _stop{std::make_shared<std::atomic<bool>>(false)};
    std::shared_ptr<Landing> _landing;
};

} // namespace Varnesk
