#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

struct AVPacket;

namespace Varnesk {

// First-in first-out queue of demuxed packets between the frame-reader thread and one
// decoder thread. Queued packets are reference-counted and owned by the queue; the FLUSH
// sentinel travels as itself and is never freed.
class PacketQueue
{
public:
    // The per-packet overhead counted in Size(): the size of the packet record itself.
    static constexpr int KPacketOverhead = 96;

    // abort is the owning decoder's stop flag: a blocked Get gives up once it is set and
    // the queue is woken (any Put does that).
    explicit PacketQueue(const std::atomic<bool>& abort);
    ~PacketQueue();

    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Frame reader: moves the packet's reference into the queue (the caller's packet is left
    // blank). False when its data cannot be made reference-counted; nothing is queued then.
    bool Put(AVPacket* packet);
    // Decoder thread: blocks until a packet arrives; null once abort is set. The caller owns
    // the packet and hands it to Release (the sentinel is returned as itself).
    AVPacket* Get();
    // Frees every queued packet.
    void Flush();
    // Called on the taking thread whenever Get leaves fewer than count packets queued, so
    // that the frame reader refills the queue at once instead of after its pause.
    void SetRunningLowCallback(int count, std::function<void()> callback);

    // Bytes queued: packet sizes plus KPacketOverhead per packet.
    int Size() const { return _size.load(std::memory_order_acquire); }
    int Count() const;
    bool IsEmpty() const { return Count() == 0; }

    // The FLUSH packets put are numbered from 1 on: the number the next one will get, and the
    // number of the last one Get returned (on the taking thread). A decoder tells the FLUSH
    // put for a seek from an older one it may still have taken after the seek began.
    unsigned NextFlushNumber() const;
    unsigned LastFlushTaken() const { return _flushTaken; }

    static bool IsFlushPacket(const AVPacket* packet);
    // Frees a packet taken out of a queue; the sentinel is left alone.
    static void Release(AVPacket*& packet);

private:
    const std::atomic<bool>& _abort;
    // Standard locks: thread checkers see them.
    mutable std::mutex _mutex;
    std::condition_variable _packetAvailable;
    std::deque<AVPacket*> _packets; // oldest first
    std::deque<unsigned> _flushNumbers; // of the FLUSH packets queued, oldest first
    unsigned _flushesPut = 0;
    unsigned _flushTaken = 0;       // taking thread only
    std::atomic<int> _size{0};
    int _lowCount = 0;
    std::function<void()> _runningLow;
};

} // namespace Varnesk
