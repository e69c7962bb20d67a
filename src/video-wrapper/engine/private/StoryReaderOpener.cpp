#include "StoryReaderOpener.h"

#include "JobGuard.h"
#include "Logger.h"
#include "MovieReader.h"
#include "SoundOutput.h"
#include "StoryCodecPreparer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace Varnesk {

namespace {

// The opening of story files runs on its own pool: the application's global pool may be busy
// with thumbnails, and an open that waits on a slow disk must not hold up other work. Its
// threads are joined when the application ends, for a while (DrainOpenerPool); the pool
// itself is never destroyed, so that nothing waits for an open that does not come back.
QThreadPool* OpenerPool()
{
    static QThreadPool* const pool = new QThreadPool;
    return pool;
}

// Files opened at once: most of an open is the demuxer's probe and the sensor data's parse,
// work for a processor rather than the disk, so a few run side by side; each worker takes the
// next file in the order asked (a preferred file first).
constexpr int KWorkers = 3;

struct Request
{
    QString path;
    bool withActionData = false;
    bool prepareDecoders = false;
};

// Owns a reader on its way to the GUI thread: when the delivery is dropped (the opener went
// away first), the reader goes with it.
struct ReaderHolder
{
    MovieReader* reader = nullptr;
    PreparedDecoders decoders;
    ~ReaderHolder()
    {
        decoders = {};
        delete reader;
    }
    MovieReader* Take() { return std::exchange(reader, nullptr); }
};

} // namespace

struct StoryReaderOpener::Shared
{
    std::mutex mutex;
    std::deque<Request> queue;              // (mutex)
    // (mutex) the files being opened, each with whether its decoders are wanted too
    QHash<QString, bool> current;
    int workers = 0;                        // (mutex) worker tasks running
    // (mutex) opened, not yet taken by the opener, in the order they were opened
    std::vector<std::pair<QString, std::shared_ptr<ReaderHolder>>> ready;
    bool handOverPosted = false;            // (mutex) a call to take them is on its way
    StoryReaderOpener* receiver = nullptr;  // (mutex) null once the opener is gone
    // Each open and preparation is a step of it; closed when the opener goes.
    JobTicket ticket;

    static void Work(const std::shared_ptr<Shared>& shared)
    {
        // The sound server connection is made aside, so that it is up by the time the first
        // element plays.
        SoundOutput::Start();
        for (;;) {
            Request request;
            // Entered with the request taken, under the lock the opener's end takes too: an
            // open under way is always seen there.
            std::unique_ptr<JobTicket::Step> step;
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                if (shared->receiver && !shared->queue.empty())
                    step = std::make_unique<JobTicket::Step>(shared->ticket);
                if (!step || !step->Entered()) {
                    --shared->workers;
                    return;
                }
                request = shared->queue.front();
                shared->queue.pop_front();
                shared->current.insert(request.path, request.prepareDecoders);
            }
            auto holder = std::make_shared<ReaderHolder>();
            // A story's camera files are taken as their headers describe them: probing
            // would decode the first packets of every stream of every file.
            holder->reader =
                new MovieReader(request.path, request.withActionData, MovieReader::Probe::HeaderWhenComplete);
            bool prepare = false;
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                prepare = shared->current.value(request.path);
            }
            if (prepare && holder->reader->IsValid() && holder->reader->VideoStream()) {
                const AVStream* video = holder->reader->VideoStream();
                const AVStream* audio = holder->reader->AudioStream();
                holder->decoders = StoryCodecPreparer::PrepareDecoders(
                    video->codecpar, video->time_base, audio ? audio->codecpar : nullptr,
                    audio ? audio->time_base : AVRational{1, 1});
            }
            std::lock_guard<std::mutex> locker(shared->mutex);
            shared->current.remove(request.path);
            // Readers are handed over in batches: the first one ready posts one call, which
            // takes every reader ready by the time it runs. A crowded GUI thread then takes
            // many readers in one turn instead of one event each.
            if (StoryReaderOpener* receiver = shared->receiver) {
                shared->ready.push_back({request.path, holder});
                if (!shared->handOverPosted) {
                    shared->handOverPosted = true;
                    // The receiver is deleted only after it has cleared itself here: the call
                    // is posted to a live object, and dropped with it when it dies first.
                    QMetaObject::invokeMethod(receiver, [receiver] { receiver->TakeReady(); }, Qt::QueuedConnection);
                }
            }
        }
    }
};

StoryReaderOpener::StoryReaderOpener(Delivery delivery, QObject* parent)
    : QObject(parent)
    , _delivery(std::move(delivery))
    , _shared(std::make_shared<Shared>())
{
    setObjectName("StoryReaderOpener");
    _shared->receiver = this;
}

StoryReaderOpener::~StoryReaderOpener()
{
    // Readers opened and not taken yet are closed here, outside the lock.
    std::vector<std::pair<QString, std::shared_ptr<ReaderHolder>>> untaken;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        _shared->receiver = nullptr;
        _shared->queue.clear();
        untaken.swap(_shared->ready);
    }
    untaken.clear();
    // No open begins any more; one under way is not waited for but left behind, holding what
    // it uses (its reader is dropped once it has returned).
    if (_shared->ticket.Close(0))
        return;
    LOG_WARNING("StoryReaderOpener: a story file is still being opened; the open is left to end on its own");
    const std::shared_ptr<Shared> shared = _shared;
    JobGuard::LeaveBehind([shared] { return shared->ticket.IsBusy(); });
}

namespace {

// How long the end of the application waits for opens and preparations under way.
constexpr int KDrainMs = 3000;

// Joins the opener's threads while the application and its sound thread still exist (a worker
// that opens a movie with sound makes its output there); queued opens are dropped.
// An open stuck on a disk that does not answer is left after KDrainMs (one of an opener
// deleted before is work left behind, which the application's end does not wait for).
void DrainOpenerPool()
{
    OpenerPool()->clear();
    if (!OpenerPool()->waitForDone(KDrainMs))
        LOG_WARNING("StoryReaderOpener: a story file was still being opened when the application ended");
}

} // namespace

QThreadPool* StoryReaderOpener::Pool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance()) {
            // The routines run in the reverse order of their addition: the sound thread's end
            // is added first, so the pool is drained while the sound thread still runs.
            SoundOutput::Start();
            qAddPostRoutine(DrainOpenerPool);
        }
    });
    return OpenerPool();
}

void StoryReaderOpener::Open(const QString& path, bool withActionData, bool prepareDecoders)
{
    if (_pending.contains(path))
        return;
    _pending.insert(path);
    bool start = false;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        _shared->queue.push_back({path, withActionData, prepareDecoders});
        start = _shared->workers < KWorkers;
        if (start)
            ++_shared->workers;
    }
    if (start) {
        std::shared_ptr<Shared> shared = _shared;
        Pool()->start([shared] { Shared::Work(shared); });
    }
}

void StoryReaderOpener::Prefer(const QString& path)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    const auto opening = _shared->current.find(path);
    if (opening != _shared->current.end())
        opening.value() = true;
    std::deque<Request>& queue = _shared->queue;
    const auto found =
        std::find_if(queue.begin(), queue.end(), [&path](const Request& request) { return request.path == path; });
    if (found == queue.end())
        return;
    Request request = *found;
    request.prepareDecoders = true;
    queue.erase(found);
    queue.push_front(request);
}

void StoryReaderOpener::TakeReady()
{
    std::vector<std::pair<QString, std::shared_ptr<ReaderHolder>>> ready;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        ready.swap(_shared->ready);
        _shared->handOverPosted = false;
    }
    // A delivery may end the opener's owner, and the opener with it: the readers not
    // delivered then are closed with the batch.
    const QPointer<StoryReaderOpener> alive(this);
    for (auto& [path, holder] : ready) {
        PreparedDecoders decoders = std::move(holder->decoders);
        Deliver(path, holder->Take(), std::move(decoders));
        if (!alive)
            return;
    }
}

void StoryReaderOpener::Deliver(const QString& path, MovieReader* reader, PreparedDecoders decoders)
{
    _pending.remove(path);
    if (_delivery) {
        _delivery(path, reader, std::move(decoders));
    } else {
        decoders = {};
        delete reader;
    }
}

} // namespace Varnesk
