#include "MovieReader.h"

#include "ActionData.h"
#include "VideoFilesManager.h"

#include "Logger.h"
#include "FFmpegSetup.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <cstdint>
#include <limits>

namespace Varnesk {

namespace {

// A stream becomes the candidate of its kind when it is the first of that kind or when it
// is marked as the default and nothing else: the last such stream wins.
void ChooseStream(AVStream* stream, int index, int& chosenIndex, AVStream*& chosen)
{
    if (chosenIndex < 0 || stream->disposition == AV_DISPOSITION_DEFAULT) {
        chosenIndex = index;
        chosen = stream;
    }
}

} // namespace

MovieReader::MovieReader() = default;

MovieReader::MovieReader(const QString& path, bool withActionData)
{
    LoadMovie(path, withActionData);
}

MovieReader::~MovieReader()
{
    Deinit();
}

bool MovieReader::LoadMovie(const QString& path, bool withActionData)
{
    if (_valid)
        Deinit();
    Reset();

    InitializeFFmpeg();

    // Only local files: a path must never make the demuxer open a network or other protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* rawContext = nullptr;
    const int openResult = avformat_open_input(&rawContext, path.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (openResult < 0) {
        LOG_ERROR(FFMPEGErrorToString(openResult));
        LOG_ERROR("Filename " + path);
        return false;
    }
    FormatContextPtr context(rawContext);

    const int infoResult = avformat_find_stream_info(context.get(), nullptr);
    if (infoResult < 0) {
        LOG_ERROR(FFMPEGErrorToString(infoResult));
        return false;
    }
    if (context->pb)
        context->pb->eof_reached = 0;

    int audioIndex = -1, videoIndex = -1, subtitleIndex = -1;
    AVStream* audio = nullptr;
    AVStream* video = nullptr;
    AVStream* subtitle = nullptr;
    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        // Nothing is delivered from a stream until a decoder is opened on it.
        stream->discard = AVDISCARD_ALL;
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO: ChooseStream(stream, int(i), videoIndex, video); break;
        case AVMEDIA_TYPE_AUDIO: ChooseStream(stream, int(i), audioIndex, audio); break;
        case AVMEDIA_TYPE_SUBTITLE: ChooseStream(stream, int(i), subtitleIndex, subtitle); break;
        default: break;
        }
    }

    if (video && !avcodec_find_decoder(video->codecpar->codec_id)) {
        LOG_ERROR("Didn't find decoder for video stream for file: " + path);
        return false;
    }
    if (audio && !avcodec_find_decoder(audio->codecpar->codec_id)) {
        LOG_ERROR("Didn't find decoder for audio stream for file: " + path);
        return false;
    }
    if (!video)
        LOG_WARNING("Didn't find video stream for file: " + path);
    if (!audio) {
        LOG_WARNING(QString("Didn't find audio stream for file: %1, file type: %2")
                        .arg(path)
                        .arg(CameraFileTypeNumber(path)));
    }
    if (!video && !audio) {
        LOG_WARNING("No audio and video streams for file: " + path);
        return false;
    }

    _path = path;
    _formatContext = std::move(context);
    _audioStreamIndex = audioIndex;
    _videoStreamIndex = videoIndex;
    _subtitleStreamIndex = subtitleIndex;
    _audioStream = audio;
    _videoStream = video;
    _subtitleStream = subtitle;
    if (withActionData)
        _actionData = LoadSensorData(path);
    _valid = true;
    return true;
}

void MovieReader::Deinit()
{
    for (AVStream* stream : {_audioStream, _videoStream, _subtitleStream}) {
        if (stream)
            stream->discard = AVDISCARD_ALL;
    }
    _formatContext.reset();
    ReleaseSensorData();
    // Closing the context frees its streams: nothing may point at them any more.
    Reset();
}

void MovieReader::Reset()
{
    _valid = false;
    _path.clear();
    _formatContext.reset();
    _audioStreamIndex = _videoStreamIndex = _subtitleStreamIndex = -1;
    _audioStream = _videoStream = _subtitleStream = nullptr;
    _endOfFile = false;
    _readError = 0;
    _actionData = nullptr;
}

bool MovieReader::ReadFrame(AVPacket& packet) const
{
    if (!_valid) {
        LOG_WARNING(QString("MovieReader (%1) not valid for read.").arg(_path));
        return false;
    }
    AVFormatContext* context = _formatContext.get();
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
    _readError = ioError != 0 ? ioError : result;
    // Kept once reported: a seek back reads afresh, and a later end is not taken for this error.
    if (io)
        io->error = 0;
    LOG_ERROR(QString("MovieReader: reading %1 failed: %2 (code: %3)")
                  .arg(_path, FFMPEGErrorToString(_readError))
                  .arg(_readError));
    return false;
}

bool MovieReader::Seek(double seconds)
{
    if (!_valid) {
        LOG_WARNING(QString("MovieReader (%1) not valid for seek.").arg(_path));
        return false;
    }
    AVFormatContext* context = _formatContext.get();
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

bool MovieReader::Seek(long long position, long long relative, SeekType type)
{
    if (type == SeekByBytes) {
        if (!_valid) {
            LOG_WARNING(QString("MovieReader (%1) not valid for seek.").arg(_path));
            return false;
        }
        const int64_t lower = relative > 0 ? position - relative + 2 : std::numeric_limits<int64_t>::min();
        const int64_t upper = relative < 0 ? position - relative - 2 : std::numeric_limits<int64_t>::max();
        if (avformat_seek_file(_formatContext.get(), -1, lower, position, upper, AVSEEK_FLAG_BYTE) < 0) {
            LOG_ERROR(QString::asprintf("Error seeking to position %lld, relative %lld and seek type %d",
                                        position, relative, int(type)));
            return false;
        }
    } else if (!Seek(double(position))) {
        return false;
    }
    _endOfFile = false;
    return true;
}

int MovieReader::Width() const
{
    return _videoStream ? _videoStream->codecpar->width : -1;
}

int MovieReader::Height() const
{
    return _videoStream ? _videoStream->codecpar->height : -1;
}

int MovieReader::VideoBitrate() const
{
    return _videoStream ? int(_videoStream->codecpar->bit_rate) : -1;
}

int MovieReader::AudioBitrate() const
{
    return _audioStream ? int(_audioStream->codecpar->bit_rate) : -1;
}

double MovieReader::Duration() const
{
    LOG_ASSERT(_valid);
    return _valid ? double(_formatContext->duration) : 0.0;
}

const AVRational& MovieReader::VideoFramerate() const
{
    return _videoStream ? _videoStream->avg_frame_rate : NegativeQ;
}

const AVRational& MovieReader::AudioFramerate() const
{
    return _audioStream ? _audioStream->avg_frame_rate : NegativeQ;
}

int MovieReader::AudioSampleRate() const
{
    return _audioStream ? _audioStream->codecpar->sample_rate : -1;
}

int MovieReader::AudioChannels() const
{
    return _audioStream ? _audioStream->codecpar->ch_layout.nb_channels : -1;
}

uint64_t MovieReader::AudioChannelLayout() const
{
    if (!_audioStream)
        return std::numeric_limits<uint64_t>::max();
    const AVChannelLayout& layout = _audioStream->codecpar->ch_layout;
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

int MovieReader::CameraFileTypeNumber(const QString& path)
{
    // The recording mode lives in the camera file's video-data atom.
    MediaFileType type = MFTInvalid;
    return VideoFilesManager::Instance()->GetFileType(path, type) ? static_cast<int>(type) : -1;
}

ActionDataManager* MovieReader::LoadSensorData(const QString& path)
{
    // Null for a file that is not the camera's or holds no usable sensor data; the
    // manager logs why itself.
    return ActionDataManager::CreateInstance(path);
}

void MovieReader::ReleaseSensorData()
{
    // Pairs with LoadSensorData: the reader owns what that returned.
    delete _actionData;
    _actionData = nullptr;
}

} // namespace Varnesk
