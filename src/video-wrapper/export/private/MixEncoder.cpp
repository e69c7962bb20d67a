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
    : m_encoder(encoder)
{
    m_thread = std::thread([this] {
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
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

int MixEncoder::Push(AVFrame* frame)
{
    FramePtr waiting = MakeFrame();
    if (!waiting)
        return AVERROR(ENOMEM);
    av_frame_move_ref(waiting.get(), frame);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_frames.size() >= KMaxWaitingFrames) {
        m_loopWaiting = true;
        m_room.wait(lock, [this] { return m_error < 0 || m_done || m_frames.size() <= KResumeWaitingFrames; });
        m_loopWaiting = false;
    }
    if (m_error < 0)
        return m_error;
    m_frames.push_back(std::move(waiting));
    const bool wake = m_encoderWaiting;
    lock.unlock();
    if (wake)
        m_work.notify_one();
    return 0;
}

int MixEncoder::TakePackets(std::vector<PacketPtr>& packets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (PacketPtr& packet : m_packets)
        packets.push_back(std::move(packet));
    m_packets.clear();
    return m_error;
}

int MixEncoder::Finish(std::vector<PacketPtr>& packets)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_end = true;
        m_work.notify_one();
        m_room.wait(lock, [this] { return m_done; });
    }
    Stop();
    return TakePackets(packets);
}

void MixEncoder::Run()
{
    std::vector<PacketPtr> encoded;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_stop && !m_end && m_frames.empty()) {
            m_encoderWaiting = true;
            m_work.wait(lock, [this] { return m_stop || m_end || !m_frames.empty(); });
            m_encoderWaiting = false;
        }
        if (m_stop)
            return;
        FramePtr frame;
        if (!m_frames.empty()) {
            frame = std::move(m_frames.front());
            m_frames.pop_front();
        }
        const bool room = m_loopWaiting && m_frames.size() <= KResumeWaitingFrames;
        lock.unlock();
        if (room)
            m_room.notify_one();
        const int result = Encode(frame.get(), encoded);
        lock.lock();
        for (PacketPtr& packet : encoded)
            m_packets.push_back(std::move(packet));
        encoded.clear();
        if (result < 0) {
            m_error = result;
            m_frames.clear();
        }
        if (result < 0 || !frame) {
            m_done = true;
            m_room.notify_one();
            return;
        }
    }
}

int MixEncoder::Encode(AVFrame* frame, std::vector<PacketPtr>& packets)
{
    int result = avcodec_send_frame(m_encoder, frame);
    if (result < 0 && !(frame == nullptr && result == AVERROR_EOF)) {
        LOG_ERROR(QString("%1: avcodec_send_frame failed, %2")
                      .arg(frame ? "EncodeAudioFrame" : "FlushEncoders", ErrorText(result)));
        return result;
    }
    for (;;) {
        PacketPtr packet = MakePacket();
        if (!packet)
            return AVERROR(ENOMEM);
        result = avcodec_receive_packet(m_encoder, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0) {
            LOG_ERROR(QString("EncodeAudioFrame: avcodec_receive_packet failed, %1").arg(ErrorText(result)));
            return result;
        }
        packets.push_back(std::move(packet));
    }
}

} // namespace Varnesk
