#include "private/MovieDemuxer.h"

#include "FFmpegUtils.h"
#include "Logger.h"

#include <limits>

namespace Varnesk {

std::atomic<int> MovieDemuxer::sOpens{0};

MovieDemuxer::MovieDemuxer(const QString& path)
    : _path(path)
{
}

// Closing may read (and so wait on the device): on the thread that holds the last share,
// which is the thread left behind when there is one.
MovieDemuxer::~MovieDemuxer() = default;

int MovieDemuxer::InterruptCallback(void* opaque)
{
    return static_cast<const MovieDemuxer*>(opaque)->_interrupted.load(std::memory_order_acquire) ? 1 : 0;
}

int MovieDemuxer::Open(AVDictionary** options)
{
    sOpens.fetch_add(1, std::memory_order_acq_rel);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return AVERROR(ENOMEM);
    // Before the open: the open's own reads and the probe give up once interrupted too.
    raw->interrupt_callback.callback = &MovieDemuxer::InterruptCallback;
    raw->interrupt_callback.opaque = this;
    // On failure the open frees the context it was given.
    const int result = avformat_open_input(&raw, _path.toUtf8().constData(), nullptr, options);
    if (result >= 0)
        _context.reset(raw);
    return result;
}

bool MovieDemuxer::Usable(const char* what) const
{
    if (!_context)
        return false;
    if (IsLeftBehind()) {
        LOG_WARNING(QString("MovieReader (%1): no %2, its read that did not come back was left behind.")
                        .arg(_path, what));
        return false;
    }
    return true;
}

void MovieDemuxer::SetPaused(bool paused)
{
    if (!Usable("pause"))
        return;
    if (paused)
        av_read_pause(_context.get());
    else
        av_read_play(_context.get());
}

bool MovieDemuxer::ReadFrame(AVPacket& packet)
{
    if (!Usable("read"))
        return false;
    AVFormatContext* context = _context.get();
    int result;
    do {
        result = av_read_frame(context, &packet);
    } while (result == AVERROR(EAGAIN));

    // The file layer marks a failed read as the end of the file as well (eof_reached), with
    // its error beside it: only a read without an error is the end. A packet read while the
    // file failed is torn (the demuxer hands over what it got): it is no packet to show.
    AVIOContext* io = context->pb;
    const int ioError =
        io && io->error < 0 && io->error != AVERROR_EOF && io->error != AVERROR(EAGAIN) ? io->error : 0;
    if (result >= 0 && ioError != 0)
        av_packet_unref(&packet);
    else if (result >= 0) {
        _endOfFile = false;
        _readError = 0;
        return true;
    }
    if (ioError == 0 && (result == AVERROR_EOF || (io && avio_feof(io)))) {
        _endOfFile = true;
        return false;
    }
    const int error = ioError != 0 ? ioError : result;
    _readError = error;
    // Kept once reported: a seek back reads afresh, and a later end is not taken for this error.
    if (io)
        io->error = 0;
    LOG_ERROR(QString("MovieReader: reading %1 failed: %2 (code: %3)").arg(_path, FFMPEGErrorToString(error)).arg(error));
    return false;
}

bool MovieDemuxer::Seek(double seconds)
{
    if (!Usable("seek"))
        return false;
    AVFormatContext* context = _context.get();
    const int64_t durationUs = context->duration > 0 ? context->duration : 0;
    const double fraction = durationUs > 0 ? seconds * 1000000.0 / double(durationUs) : 0.0;
    const int64_t totalSeconds = durationUs / 1000000;
    const int64_t atSeconds = int64_t(double(totalSeconds) * fraction);
    LOG_TRACE(QString::asprintf("Seek to %2.0f%% (%2d:%02d:%02d) of total duration (%2d:%02d:%02d)",
                                fraction * 100.0, int(atSeconds / 3600), int(atSeconds / 60 % 60),
                                int(atSeconds % 60), int(totalSeconds / 3600), int(totalSeconds / 60 % 60),
                                int(totalSeconds % 60)));

    // Times are counted from the movie's start, which need not be 0 in the container.
    const int64_t startUs = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    const int64_t target = int64_t(seconds * 1000000.0) + startUs;
    if (avformat_seek_file(context, -1, std::numeric_limits<int64_t>::min(), target, target, 0) < 0) {
        LOG_ERROR(QString::asprintf("Error seeking to timestamp in seconds %f", seconds));
        return false;
    }
    return true;
}

bool MovieDemuxer::SeekBytes(long long position, long long relative)
{
    if (!Usable("seek"))
        return false;
    const int64_t lower = relative > 0 ? position - relative + 2 : std::numeric_limits<int64_t>::min();
    const int64_t upper = relative < 0 ? position - relative - 2 : std::numeric_limits<int64_t>::max();
    if (avformat_seek_file(_context.get(), -1, lower, position, upper, AVSEEK_FLAG_BYTE) < 0) {
        LOG_ERROR(QString::asprintf("Error seeking to position %lld, relative %lld", position, relative));
        return false;
    }
    return true;
}

} // namespace Varnesk
