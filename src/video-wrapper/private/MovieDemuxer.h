#pragma once

#include "private/FFmpegHolders.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace Varnesk {

// The demuxer of one open movie file and what its reads leave behind: the format context,
// the end-of-file flag and the error of the last read. Shared: the MovieReader owns it, and a
// thread that reads through it (the engine's frame reader) holds it for its run, so that a
// read held by a device that stopped answering can be left behind owning all it uses when the
// reader and the engine go.
//
// Interrupt(true) makes the calls into FFmpeg give up at FFmpeg's next look (the context's
// interrupt_callback, in place before the file is opened): a read that waits in the kernel
// ends with that wait, and the next one does not start. Once left behind (LeaveBehind) every
// further call fails at once without touching the context; only the call under way, on the
// thread left behind, goes on with it.
//
// No lock of its own: one thread reads and seeks at a time, the others read the context's
// fixed fields only.
class MovieDemuxer
{
public:
    explicit MovieDemuxer(const QString& path);
    ~MovieDemuxer();
    MovieDemuxer(const MovieDemuxer&) = delete;
    MovieDemuxer& operator=(const MovieDemuxer&) = delete;

    // Opens the file; FFmpeg's result (negative on failure, with no context then).
    int Open(AVDictionary** options);
    // Any thread: the opens of movie files this process has begun so far (tools and tests
    // tell by it whether a player opened its file again).
    static int OpenCount() { return sOpens.load(std::memory_order_acquire); }
    AVFormatContext* Context() const { return _context.get(); }
    const QString& Path() const { return _path; }

    // As MovieReader's.
    bool ReadFrame(AVPacket& packet);
    bool Seek(double seconds);
    bool SeekBytes(long long position, long long relative);
    bool IsEndOfFile() const { return _endOfFile.load(std::memory_order_relaxed); }
    int ReadError() const { return _readError.load(std::memory_order_relaxed); }
    void ClearEndOfFile() { _endOfFile.store(false, std::memory_order_relaxed); }
    // av_read_pause / av_read_play (network streams only; nothing for files).
    void SetPaused(bool paused);

    // Any thread.
    void Interrupt(bool on) { _interrupted.store(on, std::memory_order_release); }
    void LeaveBehind() { _leftBehind.store(true, std::memory_order_release); }
    bool IsLeftBehind() const { return _leftBehind.load(std::memory_order_acquire); }

private:
    static int InterruptCallback(void* opaque);
    // False, with a warning, once left behind.
    bool Usable(const char* what) const;

    static std::atomic<int> sOpens;

    const QString _path;
    FormatContextPtr _context;
    std::atomic<bool> _interrupted{false};
    std::atomic<bool> _leftBehind{false};
    // Atomic only because a thread left behind inside a read may still set them when its read
    // comes back, while another thread's calls are refused.
    std::atomic<bool> _endOfFile{false}; // set by ReadFrame at the end, cleared by reads and seeks
    std::atomic<int> _readError{0};      // set by ReadFrame when a read fails, cleared by the next good one
};

} // namespace Varnesk
