#include "HighlightPreparer.h"

#include "CardReadPool.h"
#include "FileUtils.h"
#include "Logger.h"
#include "MovieReader.h"
#include "MovieStreamer.h"
#include "VideoDecoder.h"
#include "VideoFilesManager.h"
#include "private/MovieDemuxer.h"
#include "private/MovieStreamerPrivate.h"
#include "private/StoryCodecPreparer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

namespace Varnesk {

// What the player of one highlight is made from.
struct HighlightPreparer::Prepared
{
    std::unique_ptr<MovieReader> reader;
    PreparedDecoders decoders;
    FramePtr picture;
    double pts = 0.0;
};

namespace {

using Prepared = HighlightPreparer::Prepared;

// As the video decoder's: a picture that ends within this much after the start is not the start's.
constexpr double KPreparedStartTolerance = 0.001;
// A start that needs more packets than this (a key picture interval of minutes) is left to
// the player's own seek.
constexpr int KMaxPreparedPackets = 4000;

bool SamePreparedRange(const HighlightPreparer::Range& a, const HighlightPreparer::Range& b)
{
    return std::fabs(a.start - b.start) < KPreparedStartTolerance && std::fabs(a.end - b.end) < KPreparedStartTolerance;
}

// Opens path and decodes the first picture of the range as the video decoder's seek finds it
// (the first picture that ends after the start); null when the file cannot be opened, when
// the demuxer lands after the start (the player's seek goes back further) or when cancelled.
std::unique_ptr<Prepared> PrepareRange(const QString& path, HighlightPreparer::Range range,
                                       const std::atomic<bool>& cancelled)
{
    auto prepared = std::make_unique<Prepared>();
    prepared->reader.reset(new MovieReader(path, true));
    MovieReader& reader = *prepared->reader;
    AVStream* video = reader.IsValid() ? reader.VideoStream() : nullptr;
    if (!video || cancelled.load(std::memory_order_acquire))
        return nullptr;
    AVStream* audio = reader.AudioStream();
    prepared->decoders = StoryCodecPreparer::PrepareDecoders(video->codecpar, video->time_base,
                                                             audio ? audio->codecpar : nullptr,
                                                             audio ? audio->time_base : AVRational{1, 1});
    AVCodecContext* codec = prepared->decoders.video.get();
    const std::shared_ptr<MovieDemuxer>& demuxer = reader.Demuxer();
    if (!codec || !demuxer || !demuxer->Seek(range.start))
        return nullptr;

    // The reader reads no stream until a decoder takes it (as the player's video decoder does).
    video->discard = AVDISCARD_DEFAULT;
    const AVFormatContext* format = reader.FormatContext();
    const double offset = format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / 1000000.0 : 0.0;
    const double timeBase = av_q2d(video->time_base);
    const int videoIndex = reader.VideoStreamIndex();
    const PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    FramePtr held = MakeFrame(); // the last picture before the start: the one when the stream ends first
    bool first = true;
    bool draining = false;
    int packets = 0;
    while (!cancelled.load(std::memory_order_acquire)) {
        const int received = avcodec_receive_frame(codec, frame.get());
        if (received >= 0) {
            if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
                av_frame_unref(frame.get());
                continue;
            }
            const double pts = double(frame->best_effort_timestamp) * timeBase - offset;
            if (first && pts > range.start + KPreparedStartTolerance)
                return nullptr;
            first = false;
            double duration = frame->pkt_duration > 0 ? double(frame->pkt_duration) * timeBase : 0.0;
            if (!(duration > 0.0)) {
                const AVRational rate = av_guess_frame_rate(nullptr, video, frame.get());
                duration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
            }
            if (pts + duration <= range.start + KPreparedStartTolerance) {
                av_frame_unref(held.get());
                av_frame_move_ref(held.get(), frame.get());
                continue;
            }
            if (pts > range.end) {
                // The range ends before this picture: its last one is the one before.
                if (!held->buf[0])
                    return nullptr;
                frame = std::move(held);
            }
            break;
        }
        if (received == AVERROR_EOF) {
            if (!held->buf[0])
                return nullptr;
            frame = std::move(held);
            break;
        }
        if (received != AVERROR(EAGAIN) || draining || ++packets > KMaxPreparedPackets)
            return nullptr;
        if (!demuxer->ReadFrame(*packet)) {
            if (!demuxer->IsEndOfFile())
                return nullptr;
            avcodec_send_packet(codec, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == videoIndex)
            avcodec_send_packet(codec, packet.get());
        av_packet_unref(packet.get());
    }
    if (cancelled.load(std::memory_order_acquire) || !frame->buf[0])
        return nullptr;
    prepared->pts = double(frame->best_effort_timestamp) * timeBase - offset;
    prepared->picture = std::move(frame);
    // The player starts from a clean decoder at the place where a freshly opened file is.
    avcodec_flush_buffers(codec);
    if (!demuxer->Seek(0.0))
        return nullptr;
    demuxer->ClearEndOfFile();
    return prepared;
}

} // namespace

struct HighlightPreparer::Slot
{
    QString path;
    Range range;
    std::atomic<bool> cancelled{false};
    bool kept = true;                    // (mutex) asked for by the last Keep
    bool working = false;                // (mutex) a worker holds the slot's file: preparing or closing it
    std::unique_ptr<Prepared> prepared;  // (mutex) ready to be taken
};

struct HighlightPreparer::Shared
{
    mutable std::mutex mutex;
    std::condition_variable workDone;           // a worker let its slot go
    QVector<std::shared_ptr<Slot>> entries;       // (mutex) kept, or left and still closing
    QPointer<HighlightPreparer> receiver;       // GUI thread only

    // (mutex held) Takes the slot out of the kept ones; what it prepared is handed back for
    // closing, a preparation under way ends unheard.
    std::unique_ptr<Prepared> Drop(Slot& slot)
    {
        slot.kept = false;
        slot.cancelled.store(true, std::memory_order_release);
        return std::move(slot.prepared);
    }
    // (mutex held) Forgets the entries that are neither kept nor worked on.
    void Sweep()
    {
        for (int i = entries.size() - 1; i >= 0; --i) {
            if (!entries[i]->kept && !entries[i]->working)
                entries.remove(i);
        }
    }
};

namespace {

// (mutex held) Closes what was prepared on a card-read thread; the slot counts as holding the
// file until then.
void CloseBeside(const std::shared_ptr<HighlightPreparer::Shared>& shared,
                 const std::shared_ptr<HighlightPreparer::Slot>& slot, std::unique_ptr<Prepared> prepared)
{
    if (!prepared)
        return;
    slot->working = true;
    std::shared_ptr<Prepared> closing(prepared.release());
    CardReadPool()->start([shared, slot, closing]() mutable {
        closing.reset();
        {
            std::lock_guard<std::mutex> locker(shared->mutex);
            slot->working = false;
            shared->Sweep();
        }
        shared->workDone.notify_all();
    });
}

} // namespace

HighlightPreparer::HighlightPreparer(QObject* parent)
    : QObject(parent)
    , _shared(std::make_shared<Shared>())
{
    setObjectName("HighlightPreparer");
    _shared->receiver = this;
    const std::weak_ptr<Shared> weak = _shared;
    _releaseListener = VideoFilesManager::AddReleaseListener([weak](const QString& released) {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        QString root = released;
        root.replace('\\', '/');
        const auto under = [&root](const Slot& slot) {
            QString path = slot.path;
            path.replace('\\', '/');
            return path == root || FileUtils::IsPathUnder(root, path);
        };
        std::vector<std::unique_ptr<Prepared>> closing;
        std::unique_lock<std::mutex> locker(shared->mutex);
        for (const std::shared_ptr<Slot>& slot : qAsConst(shared->entries)) {
            if (under(*slot) && slot->kept)
                closing.push_back(shared->Drop(*slot));
        }
        const auto busy = [&] {
            for (const std::shared_ptr<Slot>& slot : qAsConst(shared->entries)) {
                if (under(*slot) && slot->working)
                    return true;
            }
            return false;
        };
        if (!shared->workDone.wait_for(locker, std::chrono::milliseconds(KReleaseWaitMs), [&] { return !busy(); }))
            LOG_WARNING(QString("HighlightPreparer: a prepared highlight under %1 did not let its file go within %2 ms")
                            .arg(released)
                            .arg(KReleaseWaitMs));
        shared->Sweep();
        locker.unlock();
        // Closed here, before the release goes on.
        closing.clear();
    });
}

HighlightPreparer::~HighlightPreparer()
{
    VideoFilesManager::RemoveReleaseListener(_releaseListener);
    Clear();
}

void HighlightPreparer::Keep(const QString& path, const QVector<Range>& ranges)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    QVector<Range> missing = ranges;
    for (const std::shared_ptr<Slot>& slot : qAsConst(_shared->entries)) {
        if (!slot->kept)
            continue;
        bool wanted = false;
        if (slot->path == path) {
            for (int i = 0; i < missing.size() && !wanted; ++i) {
                if (SamePreparedRange(missing[i], slot->range)) {
                    wanted = true;
                    missing.remove(i);
                }
            }
        }
        if (!wanted)
            CloseBeside(_shared, slot, _shared->Drop(*slot));
    }
    _shared->Sweep();
    for (const Range& range : qAsConst(missing)) {
        auto slot = std::make_shared<Slot>();
        slot->path = path;
        slot->range = range;
        slot->working = true;
        _shared->entries.append(slot);
        const std::shared_ptr<Shared> shared = _shared;
        CardReadPool()->start([shared, slot]() {
            std::unique_ptr<Prepared> prepared = PrepareRange(slot->path, slot->range, slot->cancelled);
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                if (prepared && slot->kept && !slot->cancelled.load(std::memory_order_acquire)) {
                    slot->prepared = std::move(prepared);
                    const QString path = slot->path;
                    const double start = slot->range.start;
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [shared, path, start]() {
                            if (HighlightPreparer* receiver = shared->receiver.data())
                                emit receiver->Ready(path, start);
                        },
                        Qt::QueuedConnection);
                }
            }
            // Not taken: closed here, before the slot lets its file go.
            prepared.reset();
            {
                std::lock_guard<std::mutex> locker(shared->mutex);
                slot->working = false;
                shared->Sweep();
            }
            shared->workDone.notify_all();
        });
    }
}

void HighlightPreparer::Clear()
{
    Keep(QString(), {});
}

bool HighlightPreparer::IsReady(const QString& path, const Range& range) const
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    for (const std::shared_ptr<Slot>& slot : qAsConst(_shared->entries)) {
        if (slot->kept && slot->prepared && slot->path == path && SamePreparedRange(slot->range, range))
            return true;
    }
    return false;
}

int HighlightPreparer::Count() const
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    int count = 0;
    for (const std::shared_ptr<Slot>& slot : qAsConst(_shared->entries))
        count += slot->kept ? 1 : 0;
    return count;
}

MovieStreamer* HighlightPreparer::Take(const QString& path, const Range& range)
{
    std::unique_ptr<Prepared> prepared;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        for (const std::shared_ptr<Slot>& slot : qAsConst(_shared->entries)) {
            if (!slot->kept || slot->path != path || !SamePreparedRange(slot->range, range))
                continue;
            if (slot->prepared)
                prepared = _shared->Drop(*slot);
            else
                CloseBeside(_shared, slot, _shared->Drop(*slot));
            break;
        }
        _shared->Sweep();
    }
    if (!prepared)
        return nullptr;

    MovieReader* reader = prepared->reader.release();
    auto* engine = new MovieStreamerPrivate(reader, std::move(prepared->decoders));
    auto* player = new MovieStreamer(engine, reader);
    // The start first, while the end is still the whole duration.
    if (!engine->GetVideoDecoder() || !engine->StartTime(range.start) || !engine->EndTime(range.end)) {
        LOG_ERROR(QString("HighlightPreparer: the prepared highlight of %1 at %2 s cannot be played")
                      .arg(path)
                      .arg(range.start));
        delete player;
        return nullptr;
    }
    engine->IsHighlightStreamer(true);
    engine->GetVideoDecoder()->SetLeadPicture(std::move(prepared->picture), prepared->pts, range.start);
    return player;
}

} // namespace Varnesk
