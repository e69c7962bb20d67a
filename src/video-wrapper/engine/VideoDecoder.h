#pragma once

#include "FinishFence.h"
#include "PacketQueue.h"
#include "VideoPicture.h"
#include "private/FFmpegHolders.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>

struct AVCodec;
struct AVFrame;
struct AVStream;

namespace Varnesk {

class MovieStreamerPrivate;
class VideoRenderer;

// Decodes the video stream of one playing movie on its own thread, keeps a few pictures
// ready (enough that a busy GUI thread does not hold the decoder up) and hands the due one
// to a renderer on the GUI thread. While the movie's sound plays the audio clock is the
// master: pictures are delayed, repeated or dropped to follow it; until then they keep
// their own pace. Owned by the playback engine.
//
// Threads: Open, Start, RefreshVideo and the destructor run on the GUI thread; PacketQueuePut,
// RequireSeek, IsVideoStreamingCompleted run on the frame reader, which also calls Stop at
// the end of a run; Work, GetVideoFrame and QueuePicture run on the decoder thread.
class VideoDecoder : public QObject
{
    Q_OBJECT
public:
    class VideoDecoderThread : public QThread
    {
    public:
        explicit VideoDecoderThread(VideoDecoder& decoder);
        FinishFence fence;

    protected:
        void run() override;

    private:
        VideoDecoder& _decoder;
    };

    // Any thread: a codec context of these stream parameters, opened (the costly part of
    // Open: the codec's threads are made here); null when it cannot be opened.
    static CodecContextPtr OpenCodec(const AVCodecParameters* parameters, AVRational timeBase);
    // Null when the stream cannot be decoded into YUV 4:2:0 pictures. A codec context that
    // OpenCodec made for this stream's parameters is used; without one it is opened here.
    static VideoDecoder* Open(AVStream* stream, MovieStreamerPrivate* owner, CodecContextPtr opened = nullptr);
    ~VideoDecoder() override;

    void Start();
    void Stop();

    bool PacketQueuePut(AVPacket* packet) { return _packetQueue.Put(packet); }
    void PacketQueueFlush() { _packetQueue.Flush(); }
    int PacketQueueSize() const { return _packetQueue.Size(); }
    int PacketQueueCount() const { return _packetQueue.Count(); }
    void SetQueueRunningLowCallback(int count, std::function<void()> callback)
    {
        _packetQueue.SetRunningLowCallback(count, std::move(callback));
    }

    // Frame reader: called after the packet queue was flushed and before the FLUSH packet is
    // put; frames decoded until that FLUSH are dropped.
    void RequireSeek(double seconds);
    bool SeekRequired() const { return _seekRequired.load(std::memory_order_acquire); }
    bool SeekPending() const
    {
        return _seekRequired.load(std::memory_order_acquire) || _seekRefreshRequired.load(std::memory_order_acquire);
    }
    bool IsVideoStreamingCompleted() const;
    // Frame reader: true once when the demuxer landed after the seek target (streams without
    // an index land on any packet before the target, and pictures only start at the next
    // key picture). demuxTarget is where to seek the demuxer instead; the decoders keep
    // their target.
    bool TakeReseek(double& demuxTarget, double& target);
    bool IsRunning() const { return _videoDecoderThread.isRunning(); }

    // Shows the picture that is due; true when one was handed to the renderer.
    bool RefreshVideo(VideoRenderer* renderer, double& shownPts);
    // GUI thread: a picture decoded ahead for the seek to `target` (a prepared highlight's
    // first picture, pts its time): shown by RefreshVideo whenever no picture of this decoder
    // has been shown since the last flush, until the decoder's own first picture is shown or
    // a seek elsewhere drops it. The frame's reference is taken over.
    void SetLeadPicture(FramePtr frame, double pts, double target);
    // GUI thread: a seek to `seconds` begins; the lead picture stays only for its own target.
    void SeekBegins(double seconds);
    bool HasLeadPicture() const { return _leadFrame != nullptr; }
    // Waits until a picture is queued (or the decoder stops, or the run ends: see
    // WakePictureWaiter), at most timeoutMs; true when one waits to be shown.
    bool WaitForPicture(int timeoutMs);
    // Frame reader: the run has ended (its end is reported); a WaitForPicture returns at once.
    void WakePictureWaiter();
    // The run plays on: the decoder thread, idle while it was paused, decodes again at once.
    void WakeIdle();
    double VideoClock() const;
    // Pts of the picture shown last; NoPts() while none has been shown since the last flush.
    double LastPts() const;
    static double NoPts();

    // The correction of a picture's display delay that keeps the video on the master clock.
    double ComputeDelay(double delay) const;
    // The same for a given difference video clock - master clock, in seconds.
    static double SyncedDelay(double delay, double clockDifference);

signals:
    void DecoderFlushed();

private:
    VideoDecoder(MovieStreamerPrivate* owner, AVStream* stream, CodecContextPtr codecContext);
    void Work();
    int GetVideoFrame(AVFrame* frame);
    int QueuePicture(AVFrame* frame, double pts, int64_t pos, bool seeking);
    void HandleFlush();
    // Asks the frame reader to seek the demuxer before the place it went to; false when it
    // went before the movie's start already.
    bool RequestReseek();
    void NextPicture();
    // Shows the lead picture when nothing was shown since the last flush and no picture of
    // the decoder's own waits; true when it was handed to the renderer.
    bool ShowLeadPicture(VideoRenderer* renderer, double& shownPts);
    void DropLeadPicture();
    void SetShown(double pts, int64_t pos, double now);
    // Seconds that one frame of the stream lasts: the frame's own duration, else the
    // stream's guessed frame rate.
    double FrameDelay(const AVFrame* frame) const;
    double FramePts(const AVFrame* frame) const;

    MovieStreamerPrivate* _owner;
    VideoDecoderThread _videoDecoderThread;
    AVStream* _stream;
    CodecContextPtr _codecContext;
    std::atomic<bool> _abort{false};
    std::atomic<bool> _streamEnded{false};
    std::atomic<bool> _seekRequired{false};
    std::atomic<bool> _seekRefreshRequired{false};
    std::atomic<double> _seekTarget{0.0}; // seconds from the movie's start
    PacketQueue _packetQueue;

    std::mutex _pictureMutex;
    std::condition_variable _slotFreed;
    std::condition_variable _pictureQueued;
    std::condition_variable _idleWake;      // the decoder thread idles on it: paused or at the end
    bool _waiterWoken = false;              // (_pictureMutex) the run ended since the last WaitForPicture
    static constexpr int KPictureSlots = 4;
    VideoPicture _pictures[KPictureSlots];  // a ring of references to decoded frames
    std::atomic<int> _pictureCount{0};      // pictures waiting to be shown
    int _readIndex = 0;                     // GUI thread only
    int _writeIndex = 0;                    // decoder thread only

    FramePtr _leadFrame;                    // GUI thread: the picture shown ahead of the decoder's own, or null
    // The lead picture's pts while it is the picture on screen, else NoPts(): a start or a
    // flush before the decoder's own first picture keeps telling its time.
    std::atomic<double> _leadShownPts{0.0};
    double _leadPts = 0.0;                  // GUI thread
    double _leadTarget = 0.0;               // GUI thread: the seek target the lead picture belongs to
    int _joinRefreshes = 0;                 // GUI thread: refreshes left that take the joining audio clock
    std::atomic<double> _frameTimer{0.0};   // wall seconds at which the last shown picture became due
    double _lastPts;                        // (locked) pts of the last shown picture, or NoPts()
    std::atomic<double> _lastDuration{0.0}; // last accepted distance between two shown pictures
    double _lastDroppedPts;                 // (locked) pts of the last picture dropped before queuing
    int64_t _lastDroppedPos = -1;           // (locked)
    double _currentPts = 0.0;               // (locked) pts of the shown picture
    double _currentPtsDrift = 0.0;          // (locked) that pts minus the wall clock when shown
    int64_t _currentPos = -1;               // (locked)
    double _decoderClock = 0.0;             // decoder thread: pts the next picture would have
    int64_t _framePos = -1;                 // decoder thread: byte position of the last packet sent
    FramePtr _heldFrame;                    // decoder thread: last frame dropped before a seek target
    std::atomic<bool> _reseekRequested{false};
    std::atomic<double> _reseekTarget{0.0};  // where the demuxer is to seek for the running seek
    std::atomic<double> _demuxTarget{0.0};   // where the demuxer last went for the running seek
    // Frames still in the codec or in the decoder thread's hands belong to the place before a
    // seek until the FLUSH that follows it: set by RequireSeek (before the frame reader puts
    // that FLUSH) and by a re-seek, cleared by the decoder thread when it handles a FLUSH.
    std::atomic<bool> _awaitingFlush{false};
    bool _firstAfterFlush = false;           // decoder thread: no frame decoded since the last FLUSH
    mutable std::mutex _clockMutex;             // guards the (locked) fields read by other threads
};

} // namespace Varnesk
