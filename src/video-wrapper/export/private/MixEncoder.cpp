#include "MixEncoder.h"

#include "Logger.h"
#include "private/ExportStreams.h"

#include <pthread.h>

namespace Varnesk {

namespace {

// Frames (of 1024 samples, about 21 ms) the loop may hand over before it waits for the
// encoder: enough that the loop, which is quicker, waits seldom, and few enough that the copied
// picture held in the muxer's interleaving queue until its sound is encoded stays small
// (under a second of it).
constexpr size_t KMaxWaitingFrames = 32;
// A waiting loop is woken once the encoder has taken this many of them, not for every frame:
// each wake-up costs both threads a switch.
constexpr size_t KResumeWaitingFrames = KMaxWaitingFrames / 2;

} // namespace

MixEncoder::MixEncoder(AVCodecContext* encoder)
    : _encoder(encoder)
{
    _thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "mix_encoder");
        Run();
    });
}

MixEncoder::~MixEncoder()
{
    Stop();
}

void MixEncoder::Stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _work.notify_one();
    if (_thread.joinable())
        _thread.join();
}

int MixEncoder::Push(AVFrame* frame)
{
    FramePtr waiting = MakeFrame();
    if (!waiting)
        return AVERROR(ENOMEM);
    av_frame_move_ref(waiting.get(), frame);
    std::unique_lock<std::mutex> lock(_mutex);
    if (_frames.size() >= KMaxWaitingFrames) {
        _loopWaiting = true;
        _room.wait(lock, [this] { return _error < 0 || _done || _frames.size() <= KResumeWaitingFrames; });
        _loopWaiting = false;
    }
    if (_error < 0)
        return _error;
    _frames.push_back(std::move(waiting));
    const bool wake = _encoderWaiting;
    lock.unlock();
    if (wake)
        _work.notify_one();
    return 0;
}

int MixEncoder::TakePackets(std::vector<PacketPtr>& packets)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (PacketPtr& packet : _packets)
        packets.push_back(std::move(packet));
    _packets.clear();
    return _error;
}

int MixEncoder::Finish(std::vector<PacketPtr>& packets)
{
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _end = true;
        _work.notify_one();
        _room.wait(lock, [this] { return _done; });
    }
    Stop();
    return TakePackets(packets);
}

void MixEncoder::Run()
{
    std::vector<PacketPtr> encoded;
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        if (!_stop && !_end && _frames.empty()) {
            _encoderWaiting = true;
            _work.wait(lock, [this] { return _stop || _end || !_frames.empty(); });
            _encoderWaiting = false;
        }
        if (_stop)
            return;
        FramePtr frame;
        if (!_frames.empty()) {
            frame = std::move(_frames.front());
            _frames.pop_front();
        }
        const bool room = _loopWaiting && _frames.size() <= KResumeWaitingFrames;
        lock.unlock();
        if (room)
            _room.notify_one();
        const int result = Encode(frame.get(), encoded);
        lock.lock();
        for (PacketPtr& packet : encoded)
            _packets.push_back(std::move(packet));
        encoded.clear();
        if (result < 0) {
            _error = result;
            _frames.clear();
        }
        if (result < 0 || !frame) {
            _done = true;
            _room.notify_one();
            return;
        }
    }
}

int MixEncoder::Encode(AVFrame* frame, std::vector<PacketPtr>& packets)
{
    const int result = avcodec_send_frame(_encoder, frame);
    if (result < 0 && !(frame == nullptr && result == AVERROR_EOF)) {
        LOG_ERROR(QString("%1: avcodec_send_frame failed, %2")
                      .arg(frame ? "EncodeAudioFrame" : "FlushEncoders", ErrorText(result)));
        return result;
    }
    return ReceivePackets(_encoder, "EncodeAudioFrame", [&packets](AVPacket* packet) {
        PacketPtr kept = MakePacket();
        if (!kept)
            return false;
        av_packet_move_ref(kept.get(), packet);
        packets.push_back(std::move(kept));
        return true;
    });
}

} // namespace Varnesk
