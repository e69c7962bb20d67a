#pragma once

#include "private/FFmpegHolders.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Varnesk {

// Encodes the music mixer's sound on a thread of its own ("mix_encoder"), so that the mixer's
// loop reads, decodes and mixes the next frames while the encoder works on the last ones. The
// packets come out in the encoder's order, the same as encoding on the loop's thread would give.
//
// Threads: every method runs on the loop's thread; the encoder context is used only by the
// encoder thread between Start and Finish (or the destructor).
class MixEncoder
{
public:
    // `encoder` is opened and outlives this object; not owned.
    explicit MixEncoder(AVCodecContext* encoder);
    // Stops the thread without encoding what still waits.
    ~MixEncoder();
    MixEncoder(const MixEncoder&) = delete;
    MixEncoder& operator=(const MixEncoder&) = delete;

    // Takes the frame's data (the frame is left empty); once KMaxWaitingFrames frames wait,
    // waits until the encoder has taken half of them. 0, or the encoder's error once it has
    // failed.
    int Push(AVFrame* frame);
    // Moves the packets encoded so far to the end of `packets`. 0, or the encoder's error.
    int TakePackets(std::vector<PacketPtr>& packets);
    // Encodes what waits, then drains the encoder, and ends the thread; the last packets are
    // added to `packets`. 0, or the encoder's error.
    int Finish(std::vector<PacketPtr>& packets);

private:
    void Run();
    // Encodes one frame (null: the end) and collects what the encoder gives out. Encoder
    // thread, unlocked.
    int Encode(AVFrame* frame, std::vector<PacketPtr>& packets);
    void Stop();

    AVCodecContext* const _encoder;
    std::thread _thread;

    // Between the two threads.
    std::mutex _mutex;
    std::condition_variable _work;    // a frame, the end or a stop, for the encoder thread
    std::condition_variable _room;    // room for frames, or the thread is done, for the loop
    std::deque<FramePtr> _frames;     // waiting for the encoder
    std::vector<PacketPtr> _packets;  // encoded, waiting to be written
    bool _end = false;                // no more frames: drain the encoder
    bool _stop = false;               // end at once
    bool _done = false;               // the thread has drained the encoder or failed
    int _error = 0;
    bool _encoderWaiting = false; // for a frame: wake it
    bool _loopWaiting = false;    // for room: wake it
};

} // namespace Varnesk
