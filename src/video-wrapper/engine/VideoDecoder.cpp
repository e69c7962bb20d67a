#include "VideoDecoder.h"

#include "AudioDecoder.h"
#include "FFmpegUtils.h"
#include "Logger.h"
#include "private/MovieStreamerPrivate.h"
#include "VideoRenderer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>

namespace Varnesk {

namespace {

// A frame that ends within this much after a seek target is not the target's picture.
constexpr double KSeekTolerance = 0.001;
// Clock differences and picture distances beyond this are treated as discontinuities, not
// as something to correct.
constexpr double KNoSyncThreshold = 10.0;
// No AV sync correction is done if the clocks differ by less than the threshold, a picture's
// delay bounded by these; beyond it the picture's delay is corrected. Tight enough that a
// picture is shown within about 15 ms of its sound.
constexpr double KSyncThresholdMin = 0.01;
constexpr double KSyncThresholdMax = 0.015;
// Pictures longer than this are not doubled to wait for the audio; the difference is added.
constexpr double KSyncFrameDupThreshold = 0.1;
// When the demuxer has queued this much, the audio decoder cannot get the packets it needs
// for its own seek target, so the seek picture is shown without waiting for it.
constexpr int KQueuesFullBytes = 0xF00000;
// How much earlier than the target the demuxer seeks again when it landed after it; doubled
// on every new try until the movie's start.
constexpr double KReseekBackoff = 1.0;
// When the sound joins the pictures they take its clock at once if the two are this close
// (a short hold at most); further apart the usual corrections close the gap while the
// pictures keep moving.
constexpr double KJoinAlignLimit = 0.1;
// For this many refreshes after the sound joins (about half a second of pictures at 5 ms).
constexpr int KJoinRefreshes = 100;
// Used when neither the frames nor the stream tell how long a picture lasts (25 per second).
constexpr double KFallbackFrameDelay = 0.04;

double WallClock()
{
    return double(av_gettime()) / 1000000.0;
}

bool IsYuv420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

} // namespace

VideoDecoder::VideoDecoderThread::VideoDecoderThread(VideoDecoder& decoder)
    : _decoder(decoder)
{
    setObjectName("VideoDecoderThread");
}

void VideoDecoder::VideoDecoderThread::run()
{
    _decoder.Work();
    fence.Finished();
}

double VideoDecoder::NoPts()
{
    return double(AV_NOPTS_VALUE);
}

CodecContextPtr VideoDecoder::OpenCodec(const AVCodecParameters* parameters, AVRational timeBase)
{
    const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    if (!codec) {
        LOG_ERROR("Couldn't find video codec.");
        return nullptr;
    }
    CodecContextPtr context = MakeCodecContext(codec, parameters, timeBase);
    if (!context) {
        LOG_ERROR("Couldn't open video codec.");
        return nullptr;
    }
    // The codec's own count of threads: one per processor this process may run on (the affinity
    // mask counts), and one more. A frame-threaded decoder's threads wait on the rows of the
    // pictures they refer to, and the extra one keeps every processor busy meanwhile; with one
    // thread per processor a crowded machine's run decoded about a tenth slower. The frame
    // reader, this decoder's thread and the GUI thread mostly sleep beside them.
    if (!OpenPlaybackDecoder(context.get(), codec)) {
        LOG_ERROR("Couldn't open video codec.");
        return nullptr;
    }
    return context;
}

VideoDecoder* VideoDecoder::Open(AVStream* stream, MovieStreamerPrivate* owner, CodecContextPtr opened)
{
    if (!stream) {
        LOG_ERROR("Couldn't find video codec.");
        return nullptr;
    }
    CodecContextPtr context = opened ? std::move(opened) : OpenCodec(stream->codecpar, stream->time_base);
    if (!context)
        return nullptr;
    stream->discard = AVDISCARD_DEFAULT;

    if (!IsYuv420(context->pix_fmt)) {
        LOG_ERROR("Expected YUV420p format.");
        stream->discard = AVDISCARD_ALL;
        return nullptr;
    }

    VideoDecoder* decoder = new VideoDecoder(owner, stream, std::move(context));
    bool allocated = true;
    for (VideoPicture& picture : decoder->_pictures)
        allocated = allocated && picture.Init();
    if (!allocated) {
        LOG_ERROR("Could not allocate the picture queue of the video decoder.");
        stream->discard = AVDISCARD_ALL;
        delete decoder;
        return nullptr;
    }
    return decoder;
}

VideoDecoder::VideoDecoder(MovieStreamerPrivate* owner, AVStream* stream, CodecContextPtr codecContext)
    : _owner(owner)
    , _videoDecoderThread(*this)
    , _stream(stream)
    , _codecContext(std::move(codecContext))
    , _packetQueue(_abort)
    , _lastPts(NoPts())
    , _lastDroppedPts(NoPts())
    , _heldFrame(MakeFrame())
{
    _leadShownPts.store(NoPts(), std::memory_order_release);
    setObjectName("VideoDecoder");
}

VideoDecoder::~VideoDecoder()
{
    if (_videoDecoderThread.isRunning()) {
        LOG_ERROR("Decoder's or refresher's thread still running");
        Stop();
    }
    _packetQueue.Flush();
    for (VideoPicture& picture : _pictures)
        picture.Fini();
}

void VideoDecoder::Start()
{
    _packetQueue.Put(getFlushPacket());
    _frameTimer.store(0.0, std::memory_order_release);
    _lastDuration.store(0.0, std::memory_order_release);
    {
        // No picture of this run is shown yet. Set here, on the caller's thread, and not only
        // when the decoder thread meets the flush packet: a time read in between would tell
        // the movie's start and then, a moment later, no time at all.
        std::lock_guard<std::mutex> locker(_clockMutex);
        _lastPts = _leadShownPts.load(std::memory_order_acquire);
        _lastDroppedPts = NoPts();
        _lastDroppedPos = 0;
        _currentPts = 0.0;
        _currentPtsDrift = 0.0;
        _currentPos = 0;
    }
    _decoderClock = 0.0;
    _videoDecoderThread.start(QThread::InheritPriority);
}

void VideoDecoder::Stop()
{
    _abort.store(true, std::memory_order_release);
    _packetQueue.Put(getFlushPacket());
    {
        std::unique_lock<std::mutex> locker(_pictureMutex);
        _slotFreed.notify_all();
        _pictureQueued.notify_all();
        _idleWake.notify_all();
    }
    _videoDecoderThread.wait();
    _videoDecoderThread.fence.Joined();
    _packetQueue.Flush();
    {
        std::unique_lock<std::mutex> locker(_pictureMutex);
        for (VideoPicture& picture : _pictures)
            picture.skip = true;
    }
    _abort.store(false, std::memory_order_release);
    _seekRequired.store(false, std::memory_order_release);
    _seekRefreshRequired.store(false, std::memory_order_release);
    _reseekRequested.store(false, std::memory_order_release);
    _awaitingFlush.store(false, std::memory_order_release);
    _streamEnded.store(false, std::memory_order_release);
}

void VideoDecoder::RequireSeek(double seconds)
{
    LOG_ASSERT(_videoDecoderThread.isRunning());
    _seekTarget.store(seconds, std::memory_order_release);
    _demuxTarget.store(seconds, std::memory_order_release);
    _reseekRequested.store(false, std::memory_order_release);
    _seekRefreshRequired.store(false, std::memory_order_release);
    _streamEnded.store(false, std::memory_order_release);
    _awaitingFlush.store(true, std::memory_order_release);
    _seekRequired.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> locker(_pictureMutex);
    _idleWake.notify_all();
}

bool VideoDecoder::TakeReseek(double& demuxTarget, double& target)
{
    if (!_reseekRequested.exchange(false, std::memory_order_acq_rel))
        return false;
    demuxTarget = _reseekTarget.load(std::memory_order_acquire);
    _demuxTarget.store(demuxTarget, std::memory_order_release);
    target = _seekTarget.load(std::memory_order_acquire);
    return true;
}

bool VideoDecoder::RequestReseek()
{
    _firstAfterFlush = false;
    const double target = _seekTarget.load(std::memory_order_acquire);
    const double demuxTarget = _demuxTarget.load(std::memory_order_acquire);
    // Timestamps of the first packets may lie before the container's start: the last try
    // goes to a time before it.
    if (demuxTarget <= -KReseekBackoff)
        return false;
    const double backoff = std::max(KReseekBackoff, 2 * (target - demuxTarget));
    _reseekTarget.store(std::max(-KReseekBackoff, target - backoff), std::memory_order_release);
    _awaitingFlush.store(true, std::memory_order_release);
    _reseekRequested.store(true, std::memory_order_release);
    // The frame reader of a paused run may sleep until it is woken.
    _owner->ContinueReading();
    return true;
}

bool VideoDecoder::IsVideoStreamingCompleted() const
{
    return _streamEnded.load(std::memory_order_acquire) && _pictureCount.load(std::memory_order_acquire) == 0;
}

double VideoDecoder::LastPts() const
{
    std::lock_guard<std::mutex> locker(_clockMutex);
    return _lastPts;
}

double VideoDecoder::FramePts(const AVFrame* frame) const
{
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    // Pts count from the container's start, like the times the reader seeks to.
    return double(frame->best_effort_timestamp) * av_q2d(_stream->time_base) - _owner->StartOffset();
}

double VideoDecoder::FrameDelay(const AVFrame* frame) const
{
    double delay = 0.0;
    if (frame->pkt_duration > 0)
        delay = double(frame->pkt_duration) * av_q2d(_stream->time_base);
    if (!(delay > 0.0)) {
        const AVRational rate = av_guess_frame_rate(nullptr, _stream, const_cast<AVFrame*>(frame));
        delay = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : KFallbackFrameDelay;
    }
    return delay;
}

void VideoDecoder::Work()
{
    LOG_TRACE("Video decoder thread started.");
    FramePtr frame = MakeFrame();
    _streamEnded.store(false, std::memory_order_release);
    av_frame_unref(_heldFrame.get());

    for (;;) {
        {
            // Paused or at the end the thread sleeps until a play (WakeIdle), a seek
            // (RequireSeek) or a stop wakes it: a paused player's decoder does not look for itself.
            std::unique_lock<std::mutex> locker(_pictureMutex);
            while ((_owner->IsPaused() || _streamEnded.load(std::memory_order_acquire))
                   && !_abort.load(std::memory_order_acquire) && !_seekRequired.load(std::memory_order_acquire))
                _idleWake.wait(locker);
        }
        if (_abort.load(std::memory_order_acquire))
            break;

        const bool seeking = _seekRequired.load(std::memory_order_acquire);
        av_frame_unref(frame.get());
        const int result = GetVideoFrame(frame.get());
        if (result == -2 && seeking && _firstAfterFlush && RequestReseek())
            continue; // nothing decodable after the place the demuxer went to
        if (result == -2 || result == -3) {
            if (result == -2 && seeking && _heldFrame->buf[0]) {
                // The target lies after the last picture (a seek to the very end): that picture
                // is the one to show.
                const double pts = FramePts(_heldFrame.get());
                const int queued = QueuePicture(_heldFrame.get(), std::isnan(pts) ? _decoderClock : pts,
                                                _heldFrame->pkt_pos, true);
                av_frame_unref(_heldFrame.get());
                if (queued < 0)
                    break;
            }
            if (!_streamEnded.load(std::memory_order_acquire)) {
                LOG_TRACE(QString("Video decoder reached end of stream with reason %1.").arg(result));
                _streamEnded.store(true);
                // A seek picture already queued (the last pictures come out of the codec only
                // when it drains) stays the seek's until it is shown.
                _seekRequired.store(false, std::memory_order_release);
                // Nothing left to show: the frame reader ends the run now (else the GUI thread
                // does when it takes the last picture).
                if (_pictureCount.load() == 0)
                    _owner->ContinueReading();
            }
            continue;
        }
        if (result == 0)
            continue;
        if (result < 0)
            break;

        // A frame without a timestamp continues the running clock.
        double pts = FramePts(frame.get());
        if (std::isnan(pts))
            pts = _decoderClock;
        if (seeking && _firstAfterFlush) {
            _firstAfterFlush = false;
            const double target = _seekTarget.load(std::memory_order_acquire);
            if (pts > target + KSeekTolerance && RequestReseek())
                continue;
        }
        const double end = pts
                           + (frame->pkt_duration > 0 ? double(frame->pkt_duration) * av_q2d(_stream->time_base)
                                                      : FrameDelay(frame.get()));
        if (seeking && end <= _seekTarget.load(std::memory_order_acquire) + KSeekTolerance) {
            // Before the target; kept in case the stream ends before the target is reached.
            av_frame_unref(_heldFrame.get());
            av_frame_move_ref(_heldFrame.get(), frame.get());
            continue;
        }
        const int queued = QueuePicture(frame.get(), pts, frame->pkt_pos, seeking);
        av_frame_unref(frame.get());
        if (seeking)
            av_frame_unref(_heldFrame.get());
        if (queued < 0)
            break;
    }

    avcodec_flush_buffers(_codecContext.get());
    av_frame_unref(_heldFrame.get());
    frame.reset();
    _streamEnded.store(true, std::memory_order_release);
    LOG_TRACE("Video decoder thread finished.");
}

void VideoDecoder::HandleFlush()
{
    LOG_TRACE("FLUSH packet in video decoder");
    avcodec_flush_buffers(_codecContext.get());
    av_frame_unref(_heldFrame.get());
    _awaitingFlush.store(false, std::memory_order_release);
    _firstAfterFlush = true;
    {
        std::unique_lock<std::mutex> locker(_pictureMutex);
        for (VideoPicture& picture : _pictures)
            picture.skip = true;
        // The GUI thread discards the skipped pictures.
        while (_pictureCount.load(std::memory_order_acquire) != 0 && !_abort.load(std::memory_order_acquire))
            _slotFreed.wait(locker);
    }
    {
        std::lock_guard<std::mutex> locker(_clockMutex);
        _currentPos = -1;
        _lastPts = _leadShownPts.load(std::memory_order_acquire);
        _lastDroppedPts = NoPts();
    }
    _lastDuration.store(0.0, std::memory_order_release);
    _frameTimer.store(WallClock(), std::memory_order_release);
    emit DecoderFlushed();
}

int VideoDecoder::GetVideoFrame(AVFrame* frame)
{
    AVCodecContext* context = _codecContext.get();
    for (;;) {
        const int received = avcodec_receive_frame(context, frame);
        if (received >= 0 && _awaitingFlush.load(std::memory_order_acquire)) {
            // Decoded from packets before a seek: neither a picture to show nor the end of a range.
            av_frame_unref(frame);
            continue;
        }
        if (received >= 0) {
            const double pts = FramePts(frame);
            if (!std::isnan(pts) && pts > _owner->EndTime()) {
                av_frame_unref(frame);
                return -3;
            }
            AudioDecoder* audio = _owner->AudioMaster();
            if (!audio || audio->SeekPending() || std::isnan(pts))
                return 1;

            // Audio is the master: a picture that would be late before it could be shown is
            // dropped here already.
            const double master = _owner->MasterClock();
            const bool paused = _owner->IsPaused();
            std::lock_guard<std::mutex> locker(_clockMutex);
            if (_lastPts != NoPts()) {
                const double videoClock = paused ? _currentPts : _currentPtsDrift + WallClock();
                const double clockDifference = videoClock - master;
                const double ptsDifference = pts - _lastPts;
                if (!std::isnan(clockDifference) && std::fabs(clockDifference) < KNoSyncThreshold
                    && ptsDifference > 0 && ptsDifference < KNoSyncThreshold
                    && clockDifference + ptsDifference < 0) {
                    _lastDroppedPos = frame->pkt_pos;
                    _lastDroppedPts = pts;
                    av_frame_unref(frame);
                    return 0;
                }
            }
            return 1;
        }
        if (received == AVERROR_EOF && !_awaitingFlush.load(std::memory_order_acquire))
            return -2;
        // EAGAIN (or a broken frame): the decoder wants more input.

        AVPacket* packet = _packetQueue.Get();
        if (!packet)
            return -1;
        if (PacketQueue::IsFlushPacket(packet)) {
            PacketQueue::Release(packet);
            HandleFlush();
            return 0;
        }
        if (!packet->data && packet->size == 0) {
            // The frame reader's end-of-file marker: drain the decoder.
            avcodec_send_packet(context, nullptr);
        } else {
            // A packet that does not decode yields no picture; decoding goes on.
            avcodec_send_packet(context, packet);
        }
        PacketQueue::Release(packet);
    }
}

int VideoDecoder::QueuePicture(AVFrame* frame, double pts, int64_t pos, bool seeking)
{
    _decoderClock = pts;
    const double baseDelay = FrameDelay(frame);
    const double frameDelay = baseDelay + frame->repeat_pict * (baseDelay * 0.5);
    _decoderClock = pts + frameDelay;

    {
        std::unique_lock<std::mutex> locker(_pictureMutex);
        while (_pictureCount.load(std::memory_order_acquire) >= KPictureSlots && !_abort.load(std::memory_order_acquire))
            _slotFreed.wait(locker);
    }
    if (_abort.load(std::memory_order_acquire))
        return -1;

    VideoPicture& picture = _pictures[_writeIndex];
    if (!IsYuv420(frame->format)) {
        // Every picture of such a stream comes here: said once per format.
        LOG_ERROR_ONCE(QString::number(frame->format), QString("Expected YUV420p format, got %1.").arg(frame->format));
        return 0;
    }
    // The decoder's planes are handed on as they are: the slot takes the frame's reference.
    picture.Take(frame);
    picture.duration = frameDelay;
    picture.pts = pts;
    picture.pos = pos;

    if (seeking) {
        LOG_ASSERT(_seekRequired.load(std::memory_order_acquire));
        _seekRefreshRequired.store(true, std::memory_order_release);
        _seekRequired.store(false, std::memory_order_release);
        LOG_TRACE(QString("Seek in paused state. Seeking picture with pts %1 decoded.").arg(pts));
        // A sound decoder that found its own target waits, asleep while the run is paused,
        // for this picture; it ends its seek now.
        if (AudioDecoder* audio = _owner->ActiveAudioDecoder())
            audio->Wake();
    }

    _writeIndex = (_writeIndex + 1) % KPictureSlots;
    {
        std::unique_lock<std::mutex> locker(_pictureMutex);
        picture.skip = false;
        _pictureCount.fetch_add(1, std::memory_order_acq_rel);
    }
    // Woken after the lock is let go: the waiter does not wake only to wait for the lock.
    _pictureQueued.notify_all();
    return 0;
}

bool VideoDecoder::WaitForPicture(int timeoutMs)
{
    std::unique_lock<std::mutex> locker(_pictureMutex);
    const bool ready = _pictureQueued.wait_for(locker, std::chrono::milliseconds(timeoutMs), [this] {
        return _pictureCount.load(std::memory_order_acquire) != 0 || _abort.load(std::memory_order_acquire)
               || _streamEnded.load(std::memory_order_acquire) || _waiterWoken;
    });
    _waiterWoken = false;
    return ready && _pictureCount.load(std::memory_order_acquire) != 0;
}

void VideoDecoder::WakeIdle()
{
    std::lock_guard<std::mutex> locker(_pictureMutex);
    _idleWake.notify_all();
}

void VideoDecoder::WakePictureWaiter()
{
    {
        std::lock_guard<std::mutex> locker(_pictureMutex);
        _waiterWoken = true;
    }
    _pictureQueued.notify_all();
}

void VideoDecoder::NextPicture()
{
    // The decoder gets the planes back for its next pictures.
    _pictures[_readIndex].Release();
    _readIndex = (_readIndex + 1) % KPictureSlots;
    int left;
    {
        std::unique_lock<std::mutex> locker(_pictureMutex);
        left = _pictureCount.fetch_sub(1) - 1;
    }
    // Woken after the lock is let go: the waiter does not wake only to wait for the lock.
    _slotFreed.notify_all();
    // The last picture of a stream that has ended: the frame reader ends the run now.
    if (left == 0 && _streamEnded.load())
        _owner->ContinueReading();
}

void VideoDecoder::SetShown(double pts, int64_t pos, double now)
{
    std::lock_guard<std::mutex> locker(_clockMutex);
    _currentPts = pts;
    _currentPtsDrift = pts - now;
    _currentPos = pos;
    _lastPts = pts;
}

void VideoDecoder::SetLeadPicture(FramePtr frame, double pts, double target)
{
    _leadFrame = frame && frame->buf[0] && IsYuv420(frame->format) ? std::move(frame) : nullptr;
    _leadPts = pts;
    _leadTarget = target;
}

void VideoDecoder::SeekBegins(double seconds)
{
    if (_leadFrame && std::fabs(seconds - _leadTarget) > KSeekTolerance)
        DropLeadPicture();
}

void VideoDecoder::DropLeadPicture()
{
    _leadShownPts.store(NoPts(), std::memory_order_release);
    _leadFrame.reset();
}

bool VideoDecoder::ShowLeadPicture(VideoRenderer* renderer, double& shownPts)
{
    if (_pictureCount.load(std::memory_order_acquire) != 0) {
        // A picture of the decoder's own waits: it takes over from the lead.
        std::unique_lock<std::mutex> locker(_pictureMutex);
        if (!_pictures[_readIndex].skip)
            return false;
    }
    {
        // Shown already since the last flush (the lead itself or a picture of the decoder).
        std::lock_guard<std::mutex> locker(_clockMutex);
        if (_lastPts != NoPts())
            return false;
    }
    SetShown(_leadPts, -1, WallClock());
    _leadShownPts.store(_leadPts, std::memory_order_release);
    shownPts = _leadPts;
    if (renderer) {
        const AVFrame* frame = _leadFrame.get();
        const unsigned char* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
        const int lineSizes[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
        renderer->UpdateFrame(planes, lineSizes, frame->width, frame->height);
    }
    return true;
}

bool VideoDecoder::RefreshVideo(VideoRenderer* renderer, double& shownPts)
{
    // A picture decoded ahead stands in for the seek picture until the decoder has its own:
    // the same picture, so nothing moves when it is replaced.
    if (_leadFrame && ShowLeadPicture(renderer, shownPts))
        return true;
    bool seekRefresh = _seekRefreshRequired.load(std::memory_order_acquire);
    while (_pictureCount.load(std::memory_order_acquire) != 0) {
        VideoPicture& picture = _pictures[_readIndex];
        bool skip;
        {
            std::unique_lock<std::mutex> locker(_pictureMutex);
            skip = picture.skip;
        }
        if (skip) {
            NextPicture();
            seekRefresh = _seekRefreshRequired.load(std::memory_order_acquire);
            continue;
        }

        AudioDecoder* audio = _owner->ActiveAudioDecoder();
        if (seekRefresh && audio && audio->SeekPendingNoWaitForVideo()) {
            // The audio decoder has not found its own target yet; it can only do so while the
            // demuxer still reads, so past the queue limit the picture is shown anyway.
            if (!audio->PacketQueueEmpty())
                return false;
            if (_owner->GetDecoderQueuesSize() <= KQueuesFullBytes)
                return false;
            LOG_TRACE("Video decoder skipped synchronization with audio decoder in order to avould dead locking.");
        }
        if (seekRefresh) {
            LOG_ASSERT(_seekRefreshRequired.load(std::memory_order_acquire));
            _seekRefreshRequired.store(false, std::memory_order_release);
            LOG_TRACE(QString("Seek in paused state. Refreshing video with picture with pts %1").arg(picture.pts));
        }

        double lastPts;
        {
            std::lock_guard<std::mutex> locker(_clockMutex);
            lastPts = _lastPts;
        }
        double distance = picture.pts - lastPts;
        if (!std::isnan(distance) && distance > 0 && distance < KNoSyncThreshold)
            _lastDuration.store(distance, std::memory_order_release);
        else
            distance = _lastDuration.load(std::memory_order_acquire);

        // Until the sound plays the pictures keep their own pace, and the sound joins them
        // (AudioDecoder::StageOutput): a new output may take a second or more to start.
        const bool paced = _owner->IsPaced();
        AudioDecoder* master = _owner->AudioMaster();
        if (!master)
            _joinRefreshes = KJoinRefreshes;
        if (paced && master && _joinRefreshes > 0 && lastPts != NoPts() && !seekRefresh) {
            // The sound has just joined the pictures, and its clock settles while the output
            // fills: for a few refreshes the shown picture became due when the audio clock
            // passed its pts, and the next one is due when the clock reaches its own. Later the
            // usual corrections keep the two together.
            --_joinRefreshes;
            const double now = WallClock();
            const double behind = master->Clock() - lastPts;
            if (std::fabs(behind) < KJoinAlignLimit) {
                _frameTimer.store(now - behind, std::memory_order_release);
                std::lock_guard<std::mutex> locker(_clockMutex);
                _currentPtsDrift = _lastPts - (now - behind);
            }
        }
        const double delay = paced ? ComputeDelay(distance) : 0.0;
        const double now = WallClock();
        double frameTimer = _frameTimer.load(std::memory_order_acquire);
        if (now < frameTimer + delay && !seekRefresh)
            return false;
        if (delay > 0) {
            int steps = int(std::floor((now - frameTimer) / delay));
            if (steps < 2)
                steps = 1;
            frameTimer += delay * steps;
            _frameTimer.store(frameTimer, std::memory_order_release);
        }
        SetShown(picture.pts, picture.pos, now);
        if (_leadFrame)
            DropLeadPicture();

        if (paced && _owner->AudioMaster() && !seekRefresh && _pictureCount.load(std::memory_order_acquire) >= 2) {
            const VideoPicture& next = _pictures[(_readIndex + 1) % KPictureSlots];
            if (now > frameTimer + (next.pts - picture.pts)) {
                // Late: the next picture is due already.
                NextPicture();
                seekRefresh = _seekRefreshRequired.load(std::memory_order_acquire);
                continue;
            }
        }

        shownPts = picture.pts;
        if (renderer) {
            const AVFrame* frame = picture.frame;
            const unsigned char* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
            const int lineSizes[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
            renderer->UpdateFrame(planes, lineSizes, frame->width, frame->height);
        }
        NextPicture();
        return true;
    }

    std::lock_guard<std::mutex> locker(_clockMutex);
    if (_lastDroppedPts != NoPts() && _lastDroppedPts > _lastPts) {
        const double now = WallClock();
        _currentPts = _lastDroppedPts;
        _currentPtsDrift = _lastDroppedPts - now;
        _currentPos = _lastDroppedPos;
        _lastPts = _lastDroppedPts;
        _lastDroppedPts = NoPts();
    }
    return false;
}

double VideoDecoder::VideoClock() const
{
    const bool paused = _owner->IsPaused();
    std::lock_guard<std::mutex> locker(_clockMutex);
    return paused ? _currentPts : _currentPtsDrift + WallClock();
}

double VideoDecoder::ComputeDelay(double delay) const
{
    if (!_owner->AudioMaster())
        return delay;
    return SyncedDelay(delay, VideoClock() - _owner->MasterClock());
}

double VideoDecoder::SyncedDelay(double delay, double difference)
{
    if (std::isnan(difference) || std::fabs(difference) >= KNoSyncThreshold)
        return delay;
    const double threshold = std::max(KSyncThresholdMin, std::min(KSyncThresholdMax, delay));
    if (difference <= -threshold)
        return std::max(0.0, delay + difference);
    // Ahead by less than the picture lasts, or a long picture: it waits that much longer.
    if (difference >= threshold && (delay > KSyncFrameDupThreshold || difference < delay))
        return delay + difference;
    if (difference >= threshold)
        return 2 * delay;
    return delay;
}

} // namespace Varnesk
