#include "MovieReader.h"

#include "ActionData.h"
#include "VideoFilesManager.h"

#include "Logger.h"
#include "FFmpegSetup.h"
#include "private/MovieDemuxer.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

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

// Reads the bits of an H.264 parameter set, its emulation-prevention bytes taken out.
class NalBits
{
public:
    NalBits(const uint8_t* data, int size)
    {
        int zeros = 0;
        for (int i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            _bytes.push_back(data[i]);
        }
    }

    bool Ok() const { return _ok; }

    unsigned Bits(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            if (_position >= _bytes.size() * 8) {
                _ok = false;
                return 0;
            }
            value = (value << 1) | ((_bytes[_position / 8] >> (7 - _position % 8)) & 1);
            ++_position;
        }
        return value;
    }

    // An unsigned Exp-Golomb number.
    unsigned Golomb()
    {
        int zeros = 0;
        while (_ok && Bits(1) == 0) {
            if (++zeros > 31) {
                _ok = false;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (1u << zeros) - 1 + Bits(zeros);
    }

private:
    std::vector<uint8_t> _bytes;
    size_t _position = 0;
    bool _ok = true;
};

// What the first sequence parameter set of an H.264 stream's MP4 configuration record tells
// the decoder of its pictures.
struct H264Pictures
{
    // 4:2:0 with 8 bits is AV_PIX_FMT_YUV420P, anything else AV_PIX_FMT_NONE. Full-range streams
    // decode to the "J" variant of the same layout; the decoder tells that with its pictures.
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // The size of the pictures the decoder puts out: the coded size less the cropping.
    int width = 0;
    int height = 0;
};

// Passes over a scaling list of the parameter set (its deltas, until one ends the list).
void SkipScalingList(NalBits& bits, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && bits.Ok(); ++j) {
        if (next != 0) {
            // The delta is a signed Exp-Golomb number: code k stands for ceil(k/2) with sign.
            const unsigned code = bits.Golomb();
            const int delta = (code & 1) ? int((code + 1) / 2) : -int(code / 2);
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

// The record's first parameter set read as far as the picture size; false, with nothing
// known, when the record does not read, or names a size or cropping the decoder would refuse.
bool ReadH264Pictures(const AVCodecParameters* parameters, H264Pictures& pictures)
{
    const uint8_t* record = parameters->extradata;
    const int size = parameters->extradata_size;
    // version 1, profile, compatibility, level, length size, count of SPS, then its length.
    if (!record || size < 8 || record[0] != 1 || (record[5] & 0x1f) == 0)
        return false;
    const int spsSize = (record[6] << 8) | record[7];
    if (spsSize < 4 || 8 + spsSize > size || (record[8] & 0x1f) != 7)
        return false;
    NalBits bits(record + 9, spsSize - 1);
    const unsigned profile = bits.Bits(8);
    bits.Bits(16); // constraint flags and level
    bits.Golomb(); // seq_parameter_set_id
    unsigned chroma = 1;
    unsigned lumaDepth = 0;
    unsigned chromaDepth = 0;
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        chroma = bits.Golomb();
        if (chroma == 3)
            bits.Bits(1); // separate_colour_plane_flag
        lumaDepth = bits.Golomb();
        chromaDepth = bits.Golomb();
        bits.Bits(1); // qpprime_y_zero_transform_bypass_flag
        if (bits.Bits(1)) { // seq_scaling_matrix_present_flag
            const int lists = chroma != 3 ? 8 : 12;
            for (int i = 0; i < lists && bits.Ok(); ++i) {
                if (bits.Bits(1))
                    SkipScalingList(bits, i < 6 ? 16 : 64);
            }
        }
        break;
    default: break;
    }
    bits.Golomb(); // log2_max_frame_num_minus4
    const unsigned orderType = bits.Golomb();
    if (orderType == 0) {
        bits.Golomb(); // log2_max_pic_order_cnt_lsb_minus4
    } else if (orderType == 1) {
        bits.Bits(1); // delta_pic_order_always_zero_flag
        // Signed Exp-Golomb numbers, passed over as their unsigned codes.
        bits.Golomb(); // offset_for_non_ref_pic
        bits.Golomb(); // offset_for_top_to_bottom_field
        const unsigned cycle = bits.Golomb();
        if (cycle > 255)
            return false;
        for (unsigned i = 0; i < cycle && bits.Ok(); ++i)
            bits.Golomb(); // offset_for_ref_frame
    } else if (orderType != 2) {
        return false;
    }
    bits.Golomb(); // max_num_ref_frames
    bits.Bits(1); // gaps_in_frame_num_value_allowed_flag
    const uint64_t widthInBlocks = uint64_t(bits.Golomb()) + 1;
    const uint64_t heightInUnits = uint64_t(bits.Golomb()) + 1;
    const unsigned framesOnly = bits.Bits(1);
    if (!framesOnly)
        bits.Bits(1); // mb_adaptive_frame_field_flag
    bits.Bits(1); // direct_8x8_inference_flag
    uint64_t cropX = 0;
    uint64_t cropY = 0;
    if (bits.Bits(1)) { // frame_cropping_flag: left, right, top, bottom in chroma samples
        cropX = uint64_t(bits.Golomb()) + bits.Golomb();
        cropY = uint64_t(bits.Golomb()) + bits.Golomb();
    }
    if (!bits.Ok())
        return false;
    pictures.format = chroma == 1 && lumaDepth == 0 && chromaDepth == 0 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NONE;
    // The size in 4:2:0 terms; other layouts are not taken from the header anyway.
    const uint64_t width = widthInBlocks * 16;
    const uint64_t height = heightInUnits * 16 * (2 - framesOnly);
    const uint64_t cropWidth = 2 * cropX;
    const uint64_t cropHeight = 2 * (2 - framesOnly) * cropY;
    if (width > 16384 || height > 16384 || cropWidth >= width || cropHeight >= height)
        return false;
    pictures.width = int(width - cropWidth);
    pictures.height = int(height - cropHeight);
    return true;
}

// Takes the streams as the demuxer's reading of the header describes them, when that gives
// every video and sound stream what its decoder and the player need, so that probing (which
// decodes the first packets of every stream) would add nothing they use. Only MP4 headers are
// trusted: they carry the codec configuration, the picture size, the sample rate, the channels
// and every sample's time. The picture size of the sample entry must be the one the stream's
// parameter set gives the decoder. What probing would also have found and the player uses is
// filled in: the video's picture format (which the header does not carry; the parameter set
// tells it) and the movie's start, the earliest start of its streams. A video or sound stream
// whose start the header does not give (no sample time of it was read) leaves the start to the
// first packets, and a movie header that gives no length leaves it to the streams: the probe
// reads them. False, with nothing changed, when the header does not tell enough.
bool TakeFromHeader(AVFormatContext* context)
{
    if (!context->iformat || !context->iformat->name || std::strncmp(context->iformat->name, "mov,", 4) != 0)
        return false;
    // A movie header without a length (no time scale of its own) leaves the length to the
    // probe, which takes it from the streams.
    if (context->duration == AV_NOPTS_VALUE)
        return false;
    std::vector<std::pair<AVCodecParameters*, AVPixelFormat>> pictureFormats;
    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters* parameters = context->streams[i]->codecpar;
        const bool played = parameters->codec_type == AVMEDIA_TYPE_VIDEO || parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        if (played && context->streams[i]->start_time == AV_NOPTS_VALUE)
            return false;
        switch (parameters->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            if (parameters->codec_id != AV_CODEC_ID_H264 || parameters->width <= 0 || parameters->height <= 0)
                return false;
            // The decoder puts out the pictures its parameter set describes: a sample entry that
            // tells another size is not what the player will get.
            H264Pictures pictures;
            if (!ReadH264Pictures(parameters, pictures) || pictures.format == AV_PIX_FMT_NONE
                || pictures.width != parameters->width || pictures.height != parameters->height)
                return false;
            pictureFormats.emplace_back(parameters, pictures.format);
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            if (parameters->codec_id != AV_CODEC_ID_AAC || parameters->sample_rate <= 0
                || parameters->ch_layout.nb_channels <= 0 || parameters->extradata_size <= 0)
                return false;
            break;
        default: break;
        }
    }
    if (pictureFormats.empty())
        return false;

    for (const auto& [parameters, format] : pictureFormats) {
        if (parameters->format < 0)
            parameters->format = format;
    }
    if (context->start_time == AV_NOPTS_VALUE) {
        int64_t start = INT64_MAX;
        for (unsigned int i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            if (stream->start_time != AV_NOPTS_VALUE)
                start = std::min(start, av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
        }
        if (start != INT64_MAX)
            context->start_time = start;
    }
    return true;
}

} // namespace

MovieReader::MovieReader() = default;

MovieReader::MovieReader(const QString& path, bool withActionData, Probe probe)
{
    LoadMovie(path, withActionData, probe);
}

MovieReader::~MovieReader()
{
    Deinit();
}

bool MovieReader::LoadMovie(const QString& path, bool withActionData, Probe probe)
{
    if (_valid)
        Deinit();
    Reset();

    InitializeFFmpeg();

    // Only local files: a path must never make the demuxer open a network or other protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    auto demuxer = std::make_shared<MovieDemuxer>(path);
    const int openResult = demuxer->Open(&options);
    av_dict_free(&options);
    if (openResult < 0) {
        LOG_ERROR(FFMPEGErrorToString(openResult));
        LOG_ERROR("Filename " + path);
        return false;
    }
    AVFormatContext* const context = demuxer->Context();

    if (probe != Probe::HeaderWhenComplete || !TakeFromHeader(context)) {
        const int infoResult = avformat_find_stream_info(context, nullptr);
        if (infoResult < 0) {
            LOG_ERROR(FFMPEGErrorToString(infoResult));
            return false;
        }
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
    _demuxer = std::move(demuxer);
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
    // A thread left behind in a read may still use the streams: they are left as they are.
    if (!_demuxer || !_demuxer->IsLeftBehind()) {
        for (AVStream* stream : {_audioStream, _videoStream, _subtitleStream}) {
            if (stream)
                stream->discard = AVDISCARD_ALL;
        }
    }
    // The context closes with the last share of the demuxer: here, or on the thread left behind.
    _demuxer.reset();
    ReleaseSensorData();
    // Closing the context frees its streams: nothing may point at them any more.
    Reset();
}

void MovieReader::Reset()
{
    _valid = false;
    _path.clear();
    _demuxer.reset();
    _audioStreamIndex = _videoStreamIndex = _subtitleStreamIndex = -1;
    _audioStream = _videoStream = _subtitleStream = nullptr;
    _actionData = nullptr;
}

bool MovieReader::ReadFrame(AVPacket& packet) const
{
    if (!_valid) {
        LOG_WARNING(QString("MovieReader (%1) not valid for read.").arg(_path));
        return false;
    }
    return _demuxer->ReadFrame(packet);
}

bool MovieReader::IsEndOfFile() const
{
    return _demuxer && _demuxer->IsEndOfFile();
}

int MovieReader::ReadError() const
{
    return _demuxer ? _demuxer->ReadError() : 0;
}

void MovieReader::ClearEndOfFile()
{
    if (_demuxer)
        _demuxer->ClearEndOfFile();
}

AVFormatContext* MovieReader::FormatContext() const
{
    return _demuxer ? _demuxer->Context() : nullptr;
}

bool MovieReader::Seek(double seconds)
{
    if (!_valid) {
        LOG_WARNING(QString("MovieReader (%1) not valid for seek.").arg(_path));
        return false;
    }
    return _demuxer->Seek(seconds);
}

bool MovieReader::Seek(long long position, long long relative, SeekType type)
{
    if (!_valid) {
        LOG_WARNING(QString("MovieReader (%1) not valid for seek.").arg(_path));
        return false;
    }
    if (!(type == SeekByBytes ? _demuxer->SeekBytes(position, relative) : _demuxer->Seek(double(position))))
        return false;
    _demuxer->ClearEndOfFile();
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
    return _valid ? double(_demuxer->Context()->duration) : 0.0;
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

bool MovieReader::AttachSensorData(ActionDataManager* data)
{
    if (!data)
        return false;
    if (!_valid || _actionData) {
        delete data;
        return false;
    }
    _actionData = data;
    return true;
}

void MovieReader::ReleaseSensorData()
{
    // Pairs with LoadSensorData and AttachSensorData: the reader owns what they gave it.
    delete _actionData;
    _actionData = nullptr;
}

} // namespace Varnesk
