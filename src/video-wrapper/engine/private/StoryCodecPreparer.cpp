#include "StoryCodecPreparer.h"

#include "MovieReader.h"
#include "StoryReaderOpener.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QThreadPool>

#include <mutex>

namespace Varnesk {

struct StoryCodecPreparer::Shared
{
    std::mutex mutex;
    QString path;             // (mutex) what the slot is for
    quint64 generation = 0;   // (mutex) counts the requests: a late answer to an older one is dropped
    CodecContextPtr context;  // (mutex) ready, or null
};

StoryCodecPreparer::StoryCodecPreparer()
    : _shared(std::make_shared<Shared>())
{
}

StoryCodecPreparer::~StoryCodecPreparer() = default;

void StoryCodecPreparer::Prepare(const QString& path, const MovieReader* reader)
{
    if (!reader || !reader->IsValid() || !reader->VideoStream())
        return;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> locker(_shared->mutex);
        if (_shared->path == path)
            return;
        _shared->path = path;
        _shared->context.reset();
        generation = ++_shared->generation;
    }
    const AVStream* stream = reader->VideoStream();
    std::shared_ptr<AVCodecParameters> parameters(avcodec_parameters_alloc(), [](AVCodecParameters* p) {
        avcodec_parameters_free(&p);
    });
    if (!parameters || avcodec_parameters_copy(parameters.get(), stream->codecpar) < 0)
        return;
    const AVRational timeBase = stream->time_base;
    std::shared_ptr<Shared> shared = _shared;
    StoryReaderOpener::Pool()->start([shared, parameters, timeBase, generation] {
        CodecContextPtr context = VideoDecoder::OpenCodec(parameters.get(), timeBase);
        std::lock_guard<std::mutex> locker(shared->mutex);
        if (shared->generation == generation)
            shared->context = std::move(context);
    });
}

void StoryCodecPreparer::Put(const QString& path, CodecContextPtr context)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    ++_shared->generation;
    _shared->path = path;
    _shared->context = std::move(context);
}

CodecContextPtr StoryCodecPreparer::Take(const QString& path)
{
    std::lock_guard<std::mutex> locker(_shared->mutex);
    if (_shared->path != path || !_shared->context)
        return nullptr;
    _shared->path.clear();
    return std::move(_shared->context);
}

} // namespace Varnesk
