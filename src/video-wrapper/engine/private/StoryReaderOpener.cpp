#include "StoryReaderOpener.h"

#include "ActionData.h"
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

// Files opened at once: most of an open is the demuxer's reading of the header and the sensor
// data's parse, work for a processor rather than the disk, so a few run side by side; each
// worker takes the next file in the order asked (a preferred file first).
constexpr int KWorkers = 3;

// The pool's threads at least: the openers, a preparation of decoders beside them, the
// soundtrack's reads and the sound server's start. Its tasks mostly wait on files and devices;
// with one thread per processor, two processors' openers alone would fill it and a preparation
// would wait for every file of the story to open.
constexpr int KPoolThreads = KWorkers + 3;

// The opening of story files runs on its own pool: the application's global pool may be busy
// with thumbnails, and an open that waits on a slow disk must not hold up other work. Its
// threads are joined when the application ends, for a while (DrainOpenerPool); the pool
// itself is never destroyed, so that nothing waits for an open that does not come back.
QThreadPool* OpenerPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::max(made->maxThreadCount(), KPoolThreads));
        return made;
    }();
    return pool;
}

struct Request
{
    QString path;
    bool withActionData = false;
    bool prepareDecoders = false;
    // Only the sensor data of a file opened already is read.
    bool sensorData = false;
};

// Owns a reader, a file's decoders or its sensor data on their way to the GUI thread: when the
// delivery is dropped (the opener went away first), what it holds goes with it.
struct ReaderHolder
{
    enum Kind
    {
        Reader,
        Decoders,
        SensorData
    };
    Kind kind = Reader;
    MovieReader* reader = nullptr;
    // A reader: its decoders are being prepared and follow it.
    bool decodersFollow = false;
    PreparedDecoders decoders;
    ActionDataManager* sensorData = nullptr;
    ~ReaderHolder()
    {
        decoders = {};
        delete reader;
        delete sensorData;
    }
    MovieReader* Take() { return std::exchange(reader, nullptr); }
};

} // namespace

struct StoryReaderOpener::Shared
{
    std::mutex mutex;
    std::deque<Request> queue;              // (mutex) opens, and the sensor data an element waits for
    std::deque<Request> later;              // (mutex) sensor data read once the queue is empty
    // (mutex) the files being opened, each with whether its decoders are wanted too
    QHash<QString, bool> current;
    int workers = 0;                        // (mutex) worker tasks running
    // (mutex) opened, not yet taken by the opener, in the order they were opened
    std::vector<std::pair<QString, std::shared_ptr<ReaderHolder>>> ready;
    bool handOverPosted = false;            // (mutex) a call to take them is on its way
    StoryReaderOpener* receiver = nullptr;  // (mutex) null once the opener is gone
    bool decodersWanted = false;            // someone takes prepared decoders (set before any work)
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
                if (shared->receiver && (!shared->queue.empty() || !shared->later.empty()))
                    step = std::make_unique<JobTicket::Step>(shared->ticket);
                if (!step || !step->Entered()) {
                    --shared->workers;
                    return;
                }
                std::deque<Request>& from = shared->queue.empty() ? shared->later : shared->queue;
                request = from.front();
                from.pop_front();
                if (!request.sensorData)
                    shared->current.insert(request.path, request.prepareDecoders);
            }
            auto holder = std::make_shared<ReaderHolder>();
            if (request.sensorData) {
                holder->kind = ReaderHolder::SensorData;
                holder->sensorData = MovieReader::LoadSensorData(request.path);
                std::lock_guard<std::mutex> locker(shared->mutex);
                HandOver(shared, request.path, holder);
                continue;
            }
            // A story's camera files are taken as their headers describe them: probing
            // would decode the first packets of every stream of every file.
            // Its sensor data is read after the reader has been handed over.
            holder->reader = new MovieReader(request.path, false, MovieReader::Probe::HeaderWhenComplete);
            const bool valid = holder->reader->IsValid();
            StreamParameters streams;
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                // An element waits for the file (its decoders are wanted): its sensor data is
                // read next; the others' wait until every file asked for has opened.
                const bool waited = shared->current.value(request.path);
                shared->current.remove(request.path);
                // Its decoders are prepared beside the openers, which go on with the next
                // files: making a decoder and its threads takes many opens' time. The reader
                // goes ahead of them; its streams are copied before it goes to the GUI thread.
                if (waited && valid && shared->decodersWanted && shared->receiver)
                    streams = StreamParameters::Of(*holder->reader);
                holder->decodersFollow = streams.video != nullptr;
                HandOver(shared, request.path, holder);
                if (request.withActionData) {
                    Request sensor{request.path, false, false, true};
                    if (!valid) {
                        // Nothing to read: the answer follows the reader at once.
                        auto none = std::make_shared<ReaderHolder>();
                        none->kind = ReaderHolder::SensorData;
                        HandOver(shared, request.path, none);
                    } else if (waited) {
                        shared->queue.push_front(sensor);
                    } else {
                        shared->later.push_back(sensor);
                    }
                }
            }
            if (streams.video)
                PrepareBeside(shared, request.path, std::move(streams), std::move(step));
        }
    }

    // Prepares the decoders of the streams on a thread of their own and hands them over; the
    // open's step lasts until then.
    static void PrepareBeside(const std::shared_ptr<Shared>& shared, const QString& path, StreamParameters streams,
                              std::unique_ptr<JobTicket::Step> step)
    {
        std::shared_ptr<JobTicket::Step> preparing(std::move(step));
        Pool()->start([shared, path, streams, preparing] {
            auto holder = std::make_shared<ReaderHolder>();
            holder->kind = ReaderHolder::Decoders;
            holder->decoders = StoryCodecPreparer::PrepareDecoders(
                streams.video.get(), streams.videoTimeBase, streams.audio.get(), streams.audioTimeBase);
            std::lock_guard<std::mutex> locker(shared->mutex);
            HandOver(shared, path, holder);
        });
    }

    // Under the mutex. Readers, decoders and sensor data are handed over in batches: the first
    // one ready posts one call, which takes everything ready by the time it runs. A crowded
    // GUI thread then takes many in one turn instead of one event each.
    static void HandOver(const std::shared_ptr<Shared>& shared, const QString& path,
                         const std::shared_ptr<ReaderHolder>& holder)
    {
        StoryReaderOpener* receiver = shared->receiver;
        if (!receiver)
            return;
        shared->ready.push_back({path, holder});
        if (!shared->handOverPosted) {
            shared->handOverPosted = true;
            // The receiver is deleted only after it has cleared itself here: the call is
            // posted to a live object, and dropped with it when it dies first.
            QMetaObject::invokeMethod(receiver, [receiver] { receiver->TakeReady(); }, Qt::QueuedConnection);
        }
    }
};

StoryReaderOpener::StoryReaderOpener(Delivery delivery, SensorDelivery sensorDelivery,
                                     DecodersDelivery decodersDelivery, QObject* parent)
    : QObject(parent)
    , _delivery(std::move(delivery))
    , _sensorDelivery(std::move(sensorDelivery))
    , _decodersDelivery(std::move(decodersDelivery))
    , _shared(std::make_shared<Shared>())
{
    setObjectName("StoryReaderOpener");
    _shared->receiver = this;
    _shared->decodersWanted = bool(_decodersDelivery);
}

StoryReaderOpener::~StoryReaderOpener()
{
    // Readers opened and not taken yet are closed here, outside the lock.
    std::vector<std::pair<QString, std::shared_ptr<ReaderHolder>>> untaken;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        _shared->receiver = nullptr;
        _shared->queue.clear();
        _shared->later.clear();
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
    // Nobody would take it.
    withActionData = withActionData && _sensorDelivery;
    if (withActionData)
        ++_sensorPending[path];
    bool start = false;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        _shared->queue.push_back({path, withActionData, prepareDecoders, false});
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

void StoryReaderOpener::PreferSensorData(const QString& path)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    std::deque<Request>& later = _shared->later;
    const auto found =
        std::find_if(later.begin(), later.end(), [&path](const Request& request) { return request.path == path; });
    if (found == later.end())
        return;
    const Request request = *found;
    later.erase(found);
    _shared->queue.push_front(request);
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
        switch (holder->kind) {
        case ReaderHolder::Reader:
            if (holder->decodersFollow)
                _decodersPending.insert(path);
            Deliver(path, holder->Take());
            break;
        case ReaderHolder::Decoders:
            _decodersPending.remove(path);
            if (_decodersDelivery)
                _decodersDelivery(path, std::move(holder->decoders));
            break;
        case ReaderHolder::SensorData: DeliverSensorData(path, std::exchange(holder->sensorData, nullptr)); break;
        }
        if (!alive)
            return;
    }
}

void StoryReaderOpener::Deliver(const QString& path, MovieReader* reader)
{
    _pending.remove(path);
    if (_delivery)
        _delivery(path, reader);
    else
        delete reader;
}

void StoryReaderOpener::DeliverSensorData(const QString& path, ActionDataManager* data)
{
    const auto found = _sensorPending.find(path);
    if (found != _sensorPending.end() && --found.value() <= 0)
        _sensorPending.erase(found);
    if (_sensorDelivery)
        _sensorDelivery(path, data);
    else
        delete data;
}

} // namespace Varnesk
