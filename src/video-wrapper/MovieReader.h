#pragma once

#include "FFmpegUtils.h"
#include "private/FFmpegHolders.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace Varnesk {

class ActionDataManager;
class MovieDemuxer;

// One opened movie file: the demuxer, the chosen video, audio and subtitle streams,
// packet reading and seeking. No lock of its own: while a movie plays only the engine's
// frame-reader thread reads and seeks; other threads call the accessors only. The demuxer is
// shared with that thread (Demuxer), so that a read held by a device that stopped answering
// can be left behind when the reader goes.
class MovieReader
{
public:
    enum SeekType
    {
        SeekByTime = 0,
        SeekByBytes = 1
    };

    // How much of the file is looked at before the streams are taken.
    enum class Probe
    {
        // The streams are probed by decoding their first packets.
        Full,
        // An MP4 whose header tells every video and sound stream's decoder what it needs
        // (picture size and codec configuration, sample rate and channels) is taken as its
        // header describes it, without decoding; any other file is probed in full.
        HeaderWhenComplete
    };

    MovieReader();
    MovieReader(const QString& path, bool withActionData, Probe probe = Probe::Full);
    ~MovieReader();

    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    bool LoadMovie(const QString& path, bool withActionData, Probe probe = Probe::Full);
    void Deinit();

    // Reads the next packet of any stream that is not discarded; the packet then belongs to
    // the caller. False at the end of the file (IsEndOfFile) and on read errors (ReadError).
    bool ReadFrame(AVPacket& packet) const;
    // Seeks to the key frame at or before the time, counted from the movie's start.
    bool Seek(double seconds);
    // SeekByBytes: seeks to a byte position; any other type: to whole seconds.
    bool Seek(long long position, long long relative, SeekType type);

    bool IsValid() const { return _valid; }
    const QString& Path() const { return _path; }
    bool IsEndOfFile() const;
    // The FFmpeg error of the last read when it failed otherwise than at the end of the file
    // (a disk or card that fails, a damaged file); 0 after a read that worked or the end.
    int ReadError() const;
    // The engine clears the flag after each seek it serves.
    void ClearEndOfFile();

    AVFormatContext* FormatContext() const;
    // The demuxer the reads and seeks go through, for a thread that reads and may be left
    // behind in a read (it keeps the demuxer then); null unless valid.
    const std::shared_ptr<MovieDemuxer>& Demuxer() const { return _demuxer; }
    int AudioStreamIndex() const { return _audioStreamIndex; }
    int VideoStreamIndex() const { return _videoStreamIndex; }
    int SubtitleStreamIndex() const { return _subtitleStreamIndex; }
    AVStream* AudioStream() const { return _audioStream; }
    AVStream* VideoStream() const { return _videoStream; }
    AVStream* SubtitleStream() const { return _subtitleStream; }
    // The movie's sensor data; null unless asked for when loading (or attached since) and
    // present in the file.
    ActionDataManager* ActionData() const { return _actionData; }
    // Takes the sensor data of a reader loaded without it, read apart (LoadSensorData); the
    // reader owns it from here on. Refused, and deleted, for an invalid reader or one that
    // has sensor data already: false then. Not while another thread uses the accessors.
    bool AttachSensorData(ActionDataManager* data);
    // The file's sensor data, or null when it has none; the caller owns it. Any thread.
    static ActionDataManager* LoadSensorData(const QString& path);

    int Width() const;
    int Height() const;
    int VideoBitrate() const;
    int AudioBitrate() const;
    // The container's duration in microseconds.
    double Duration() const;
    const AVRational& VideoFramerate() const;
    const AVRational& AudioFramerate() const;
    int AudioSampleRate() const;
    int AudioChannels() const;
    // The channel mask of the audio stream (0 when its layout has no mask); all bits set
    // without audio.
    uint64_t AudioChannelLayout() const;

private:
    void Reset();
    // Tells the log which camera recording mode the file was made in; -1 when unknown.
    static int CameraFileTypeNumber(const QString& path);
    void ReleaseSensorData();

    bool _valid = false;
    QString _path;
    std::shared_ptr<MovieDemuxer> _demuxer; // null unless valid
    int _audioStreamIndex = -1;
    int _videoStreamIndex = -1;
    int _subtitleStreamIndex = -1;
    AVStream* _audioStream = nullptr;    // borrowed from the format context
    AVStream* _videoStream = nullptr;
    AVStream* _subtitleStream = nullptr;
    ActionDataManager* _actionData = nullptr; // owned
};

} // namespace Varnesk
