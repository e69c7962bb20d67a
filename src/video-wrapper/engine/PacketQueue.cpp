/*
 * Passes packets between two threads under one mutex. Put appends a packet and wakes a waiting
 * Get, which hands ownership to its caller. FLUSH packets also get a number in a second deque, so
 * both deques must change under the same lock.
 */
#include "PacketQueue.h"

#include "FFmpegUtils.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace Varnesk {

PacketQueue::PacketQueue(const std::atomic<bool>& abort)
    : _abort(abort)
{
}

PacketQueue::~PacketQueue()
{
    Flush();
}

bool PacketQueue::IsFlushPacket(const AVPacket* packet)
{
    // Compares the data pointer, not the packet's address, so a struct copy of the sentinel counts
    // as one too.
    return packet && packet->data && packet->data == getFlushPacket()->data;
}

void PacketQueue::Release(AVPacket*& packet)
{
    if (packet && !IsFlushPacket(packet))
        av_packet_free(&packet);
    packet = nullptr;
}

bool PacketQueue::Put(AVPacket* packet)
{
    AVPacket* queued = nullptr;
    if (IsFlushPacket(packet)) {
        queued = packet;
    } else {
        // The frame reader's end-of-file marker (no data, size 0) stays blank: a decoder drains on it.
        if ((packet->data || packet->size) && av_packet_make_refcounted(packet) < 0)
            return false;
        queued = av_packet_alloc();
        if (!queued)
            return false;
        av_packet_move_ref(queued, packet);
    }
    {
        std::unique_lock<std::mutex> locker(_mutex);
        // Only the sentinel is queued as the caller's own pointer; other packets were moved into a
        // new one.
        if (queued == packet)
            _flushNumbers.push_back(++_flushesPut);
        _packets.push_back(queued);
        // A packet of 1000 bytes adds 1096, a blank end marker 96; Get subtracts the same amount.
        _size.fetch_add(queued->size + KPacketOverhead, std::memory_order_acq_rel);
    }
    // Woken after the lock is let go: the decoder does not wake only to wait for the lock.
    _packetAvailable.notify_all();
    return true;
}

void PacketQueue::SetRunningLowCallback(int count, std::function<void()> callback)
{
    // Written without the lock, so set this before the taking thread calls Get.
    _lowCount = count;
    _runningLow = std::move(callback);
}

AVPacket* PacketQueue::Get()
{
    std::unique_lock<std::mutex> locker(_mutex);
    for (;;) {
        // Checked before the queue, so an abort wins over waiting packets; those stay queued until
        // Flush.
        if (_abort.load(std::memory_order_acquire))
            return nullptr;
        if (!_packets.empty()) {
            AVPacket* packet = _packets.front();
            _packets.pop_front();
            if (IsFlushPacket(packet) && !_flushNumbers.empty()) {
                _flushTaken = _flushNumbers.front();
                _flushNumbers.pop_front();
            }
            _size.fetch_sub(packet->size + KPacketOverhead, std::memory_order_acq_rel);
            const bool low = int(_packets.size()) < _lowCount;
            // The callback runs unlocked because Count or Put on this queue would lock the same
            // non-recursive mutex. With a count of 5, taking one of five packets leaves 4 and
            // triggers it.
            locker.unlock();
            if (low && _runningLow)
                _runningLow();
            return packet;
        }
        _packetAvailable.wait(locker);
    }
}

void PacketQueue::Flush()
{
    std::unique_lock<std::mutex> locker(_mutex);
    for (AVPacket*& packet : _packets)
        Release(packet);
    _packets.clear();
    // The put counter is kept, so numbers of dropped FLUSH packets are not used again.
    _flushNumbers.clear();
    _size.store(0, std::memory_order_release);
}

unsigned PacketQueue::NextFlushNumber() const
{
    std::unique_lock<std::mutex> locker(_mutex);
    return _flushesPut + 1;
}

int PacketQueue::Count() const
{
    std::unique_lock<std::mutex> locker(_mutex);
    return int(_packets.size());
}

} // namespace Varnesk
