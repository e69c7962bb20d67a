/*
 * Opens the codecs of one movie file ahead of time on a pool thread and keeps the result in a
 * single slot until it is taken. Prepare copies the stream parameters, claims the slot for the
 * path and starts a worker, which stores its decoders there and posts a call to the preparer's
 * thread; Take then empties the slot. The slot lives in a block the worker co-owns, so it outlasts
 * the preparer if need be. A generation number, raised by Prepare, Put and the destructor, tells a
 * worker that its answer is no longer wanted.
 */
#include "StoryCodecPreparer.h"

#include "AudioDecoder.h"
#include "MovieReader.h"
#include "StoryReaderOpener.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QThreadPool>

#include <mutex>

namespace Varnesk {

namespace {

using ParametersPtr = std::shared_ptr<AVCodecParameters>;

// A copy of a stream's parameters; null without the stream or when they cannot be copied.
ParametersPtr CopyParameters(const AVStream* stream)
{
    if (!stream)
        return nullptr;
    // The deleter also frees the allocation when the copy below fails.
    ParametersPtr parameters(avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    if (!parameters || avcodec_parameters_copy(parameters.get(), stream->codecpar) < 0)
        return nullptr;
    return parameters;
}

} // namespace

StreamParameters StreamParameters::Of(const MovieReader& reader)
{
    StreamParameters streams;
    streams.video = CopyParameters(reader.VideoStream());
    streams.audio = CopyParameters(reader.AudioStream());
    if (reader.VideoStream())
        streams.videoTimeBase = reader.VideoStream()->time_base;
    if (reader.AudioStream())
        streams.audioTimeBase = reader.AudioStream()->time_base;
    return streams;
}

struct StoryCodecPreparer::Shared
{
    std::mutex mutex;
    QString path;                 // (mutex) what the slot is for
    quint64 generation = 0;       // (mutex) counts the requests: a late answer to an older one is dropped
    bool ready = false;           // (mutex) the slot holds the answer
    PreparedDecoders decoders;    // (mutex) the answer
    StoryCodecPreparer* receiver = nullptr; // (mutex) null once the preparer is gone
};

StoryCodecPreparer::StoryCodecPreparer(Landed landed, QObject* parent)
    : QObject(parent)
    , _landed(std::move(landed))
    , _shared(std::make_shared<Shared>())
{
    setObjectName("StoryCodecPreparer");
    _shared->receiver = this;
}

StoryCodecPreparer::~StoryCodecPreparer()
{
    // Declared before the lock, so it is destroyed after the mutex is released: closing decoders
    // does not hold up a worker.
    PreparedDecoders dropped;
    std::lock_guard<std::mutex> locker(_shared->mutex);
    _shared->receiver = nullptr;
    ++_shared->generation;
    dropped = std::move(_shared->decoders);
}

PreparedDecoders StoryCodecPreparer::PrepareDecoders(const AVCodecParameters* video, AVRational videoTimeBase,
                                                     const AVCodecParameters* audio, AVRational audioTimeBase)
{
    PreparedDecoders decoders;
    if (video)
        decoders.video = VideoDecoder::OpenCodec(video, videoTimeBase);
    if (audio)
        decoders.audio = AudioDecoder::Prepare(audio, audioTimeBase);
    return decoders;
}

void StoryCodecPreparer::Prepare(const QString& path, const MovieReader* reader)
{
    if (!reader || !reader->IsValid() || !reader->VideoStream())
        return;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        // This also holds when the preparation ended with empty decoders: the path is not tried
        // again until the slot is taken or given to another file.
        if (_shared->path == path)
            return;
    }
    const StreamParameters streams = StreamParameters::Of(*reader);
    if (!streams.video)
        return;
    quint64 generation = 0;
    PreparedDecoders dropped;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        _shared->path = path;
        _shared->ready = false;
        dropped = std::move(_shared->decoders);
        // With the counter at 4 this request becomes 5; a worker still carrying 4 sees the
        // mismatch at its next check and returns.
        generation = ++_shared->generation;
    }
    std::shared_ptr<Shared> shared = _shared;
    StoryReaderOpener::Pool()->start([shared, path, streams, generation] {
        {
            // Asked for another file meanwhile (jumps in a row): nothing to open.
            std::lock_guard<std::mutex> locker(shared->mutex);
            if (shared->generation != generation)
                return;
        }
        PreparedDecoders decoders =
            PrepareDecoders(streams.video.get(), streams.videoTimeBase, streams.audio.get(), streams.audioTimeBase);
        // The codecs were opened without the lock, so the request may have changed meanwhile.
        // Outdated decoders are destroyed after the unlock, being declared before it.
        std::lock_guard<std::mutex> locker(shared->mutex);
        if (shared->generation != generation)
            return;
        shared->decoders = std::move(decoders);
        shared->ready = true;
        if (StoryCodecPreparer* receiver = shared->receiver) {
            // Posted to a live object under the lock its destructor takes; dropped with it.
            QMetaObject::invokeMethod(
                receiver, [receiver, path] {
                    // By the time this runs the slot may have been taken or claimed for another
                    // file, so Take can still return an empty set.
                    if (receiver->_landed)
                        receiver->_landed(path);
                },
                Qt::QueuedConnection);
        }
    });
}

void StoryCodecPreparer::Put(const QString& path, PreparedDecoders decoders)
{
    PreparedDecoders dropped;
    std::lock_guard<std::mutex> locker(_shared->mutex);
    // Makes a worker still under way drop its answer instead of overwriting these decoders.
    ++_shared->generation;
    _shared->path = path;
    dropped = std::move(_shared->decoders);
    _shared->decoders = std::move(decoders);
    _shared->ready = true;
}

bool StoryCodecPreparer::Holds(const QString& path) const
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    return _shared->path == path;
}

bool StoryCodecPreparer::IsReady(const QString& path) const
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    return _shared->ready && _shared->path == path;
}

PreparedDecoders StoryCodecPreparer::Take(const QString& path)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    // A preparation still under way keeps its claim on the slot and can land later.
    if (_shared->path != path || !_shared->ready)
        return {};
    // With the path cleared, Prepare accepts the same file again.
    _shared->path.clear();
    _shared->ready = false;
    return std::move(_shared->decoders);
}

} // namespace Varnesk
