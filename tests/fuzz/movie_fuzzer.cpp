// A movie file as the program opens camera files and imported movies through FFmpeg: the
// whole input is the file. The movie reader opens it twice, once probing its streams in full
// (as the library's information and the single-video player do, with the sensor data) and
// once taking an MP4's header as it describes the streams (as the story player does), and
// the movie information copies what the first reader found.
//
// What must hold: the reader takes the streams its rule names (the first of a kind, or the
// last one marked as the default and nothing else) and only streams it has a decoder for;
// every stream stays quiet until a decoder claims it; the header open tells the player what
// the full probe tells; the information mirrors its reader, lists every metadata entry, and
// reads a creation time in the form FFmpeg writes it as that very moment; reading the claimed
// streams ends at the end of the file or at an error, never both, and a seek back to the
// start works again.

#include "FuzzSupport.h"

#include "MovieInfo.h"
#include "MovieReader.h"
#include "VideoFilesManager.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cstdlib>

using Varnesk::MovieInfo;
using Varnesk::MovieReader;

namespace VarneskFuzz {

namespace {

// Larger files add nothing the demuxers read differently; a camera seed is about 300 KB.
const size_t KMaxInputBytes = 4 * 1024 * 1024;
// Packets read from the claimed streams: enough for every seed movie, bounded for a file that
// claims millions of empty samples.
const int KMaxPackets = 3000;

// The stream of a kind the reader's rule names: the first one, or the last one that is marked
// as the default and nothing else. -1 without a stream of the kind.
int ExpectedStream(const AVFormatContext* context, AVMediaType type)
{
    int chosen = -1;
    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != type)
            continue;
        if (chosen < 0 || stream->disposition == AV_DISPOSITION_DEFAULT)
            chosen = int(i);
    }
    return chosen;
}

void CheckStream(const MovieReader& reader, int index, const AVStream* stream, AVMediaType type, bool needsDecoder)
{
    const AVFormatContext* context = reader.FormatContext();
    Check(index == ExpectedStream(context, type), "the reader took another stream than its rule names");
    if (index < 0) {
        Check(stream == nullptr, "a reader without a stream of a kind holds one");
        return;
    }
    Check(index < int(context->nb_streams) && stream == context->streams[index],
          "a reader's stream is not the one at its index");
    Check(stream->codecpar->codec_type == type, "a reader's stream is of another kind");
    if (needsDecoder)
        Check(avcodec_find_decoder(stream->codecpar->codec_id) != nullptr, "the reader took a stream without a decoder");
}

void CheckReader(const MovieReader& reader, const QString& path)
{
    if (!reader.IsValid()) {
        Check(reader.FormatContext() == nullptr && reader.Path().isEmpty() && reader.ActionData() == nullptr
                  && reader.VideoStreamIndex() < 0 && reader.AudioStreamIndex() < 0
                  && reader.SubtitleStreamIndex() < 0 && !reader.VideoStream() && !reader.AudioStream()
                  && !reader.SubtitleStream(),
              "a reader that failed to open holds part of a movie");
        return;
    }
    Check(reader.Path() == path && reader.FormatContext() != nullptr, "an open reader without its movie");
    Check(reader.VideoStreamIndex() >= 0 || reader.AudioStreamIndex() >= 0, "an open reader without video and sound");
    CheckStream(reader, reader.VideoStreamIndex(), reader.VideoStream(), AVMEDIA_TYPE_VIDEO, true);
    CheckStream(reader, reader.AudioStreamIndex(), reader.AudioStream(), AVMEDIA_TYPE_AUDIO, true);
    CheckStream(reader, reader.SubtitleStreamIndex(), reader.SubtitleStream(), AVMEDIA_TYPE_SUBTITLE, false);
    const AVFormatContext* context = reader.FormatContext();
    for (unsigned int i = 0; i < context->nb_streams; ++i)
        Check(context->streams[i]->discard == AVDISCARD_ALL, "a stream is delivered before a decoder claims it");
    Check(reader.Duration() == double(context->duration), "the reader's length is not the container's");
    // Read without harm: the engine asks them of every movie.
    reader.Width();
    reader.Height();
    reader.VideoBitrate();
    reader.AudioBitrate();
    reader.VideoFramerate();
    reader.AudioFramerate();
    reader.AudioSampleRate();
    reader.AudioChannels();
    reader.AudioChannelLayout();
}

// FFmpeg writes a creation time it took from a header as "%Y-%m-%dT%H:%M:%S.%06dZ" in UTC
// (avpriv_dict_set_timestamp), the year with as many digits as it has. The moment that text
// names; invalid for any other text and where QDateTime cannot hold the date.
QDateTime FfmpegCreationTime(const QString& text)
{
    static const QRegularExpression form(
        "^(-?[0-9]{1,9})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{6})Z\\z");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return QDateTime();
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).toInt() / 1000);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

void CheckInfo(const MovieInfo& info, const MovieReader& reader)
{
    Check(info.IsValid() == reader.IsValid(), "the information's validity is not its reader's");
    if (!reader.IsValid())
        return;
    const AVFormatContext* context = reader.FormatContext();
    Check(info.FilePath() == reader.Path(), "the information names another file");
    Check(info.HasVideoStream() == (reader.VideoStreamIndex() >= 0)
              && info.HasAudioStream() == (reader.AudioStreamIndex() >= 0)
              && info.HasSubtitleStream() == (reader.SubtitleStreamIndex() >= 0),
          "the information's streams are not its reader's");
    Check(info.StartTime() == context->start_time && info.Duration() == context->duration,
          "the information's start or length is not the container's");
    Check(info.VideoCodecName()
                  == QString::fromUtf8(avcodec_get_name(reader.VideoStream() ? reader.VideoStream()->codecpar->codec_id
                                                                             : AV_CODEC_ID_NONE))
              && info.AudioCodecName()
                     == QString::fromUtf8(avcodec_get_name(
                         reader.AudioStream() ? reader.AudioStream()->codecpar->codec_id : AV_CODEC_ID_NONE)),
          "the information's codec names are not its streams'");

    // Every entry of the container's metadata, the last one of a repeated key.
    QMap<QString, QString> expected;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        expected.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
    const QMap<QString, QString> metadata = info.Metadata();
    Check(metadata == expected, "the information's metadata is not the container's");

    const auto creation = metadata.constFind("creation_time");
    if (creation == metadata.constEnd()) {
        Check(info.CreationTime().isNull(), "a creation time without a creation_time entry");
        return;
    }
    const QDateTime written = FfmpegCreationTime(*creation);
    if (written.isValid()) {
        // The text's fraction is in microseconds; a millisecond may be rounded either way.
        Check(info.CreationTime().isValid()
                  && std::llabs(info.CreationTime().toMSecsSinceEpoch() - written.toMSecsSinceEpoch()) <= 1,
              "a creation time FFmpeg wrote does not read as the moment it names");
    }
}

// The sample rate and channel count an AAC configuration record (AudioSpecificConfig) names
// plainly; false for another codec, a record cut short, or channels laid out in a program
// config element.
bool AacConfiguration(const AVCodecParameters* parameters, int& rate, int& channels)
{
    static const int KRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    static const int KChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};
    if (parameters->codec_id != AV_CODEC_ID_AAC || !parameters->extradata || parameters->extradata_size < 2)
        return false;
    const uint8_t* bytes = parameters->extradata;
    const int bitCount = parameters->extradata_size * 8;
    int position = 0;
    const auto bits = [&](int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++position)
            value = (value << 1) | (position < bitCount ? (bytes[position / 8] >> (7 - position % 8)) & 1 : 0);
        return value;
    };
    if (bits(5) == 31)
        bits(6);
    const unsigned rateIndex = bits(4);
    if (rateIndex == 15)
        rate = int(bits(24));
    else if (rateIndex < sizeof(KRates) / sizeof(KRates[0]))
        rate = KRates[rateIndex];
    else
        return false;
    const unsigned channelConfiguration = bits(4);
    if (position > bitCount || channelConfiguration == 0 || channelConfiguration > 7)
        return false;
    channels = KChannels[channelConfiguration];
    return true;
}

// Equal rates, the unknown one (0/0, which av_cmp_q orders with nothing) included.
bool SameRational(AVRational a, AVRational b)
{
    return (a.num == b.num && a.den == b.den) || av_cmp_q(a, b) == 0;
}

// The header open of the story player against the full probe of the same file.
void CheckHeaderAgainstProbe(const MovieReader& header, const MovieReader& probed)
{
    if (!probed.IsValid())
        return;
    Check(header.IsValid(), "a movie the full probe opens does not open from its header");
    Check(header.VideoStreamIndex() == probed.VideoStreamIndex() && header.AudioStreamIndex() == probed.AudioStreamIndex()
              && header.SubtitleStreamIndex() == probed.SubtitleStreamIndex(),
          "the header open takes other streams than the full probe");
    const AVFormatContext* headerContext = header.FormatContext();
    const AVFormatContext* probedContext = probed.FormatContext();
    Check(headerContext->start_time == probedContext->start_time && header.Duration() == probed.Duration(),
          "the header open tells another start or length than the full probe");
    if (const AVStream* video = header.VideoStream()) {
        const AVStream* probedVideo = probed.VideoStream();
        Check(header.Width() == probed.Width() && header.Height() == probed.Height(),
              "the header open tells another picture size than the full probe");
        // The decoders take 4:2:0 in either range: the header tells the layout, the pictures the
        // range. Pictures that do not decode tell the probe no format at all; the header's stands
        // then, and the decoder meets the damage as it plays.
        const int headerFormat = video->codecpar->format;
        const int probedFormat = probedVideo->codecpar->format;
        Check(probedFormat == AV_PIX_FMT_NONE || headerFormat == probedFormat
                  || (probedFormat == AV_PIX_FMT_YUVJ420P && headerFormat == AV_PIX_FMT_YUV420P),
              "the header open tells another picture format than the full probe");
        Check(SameRational(video->time_base, probedVideo->time_base)
                  && SameRational(header.VideoFramerate(), probed.VideoFramerate()),
              "the header open tells another time base or frame rate than the full probe");
    }
    // The sound's rate and channels are those of its configuration record. Its packets may
    // carry another configuration (a program config element, SBR), which only decoding finds,
    // as with the pictures' range: the full probe is held to the record where it agrees with it.
    int configuredRate = 0;
    int configuredChannels = 0;
    if (header.AudioStream()
        && (!AacConfiguration(header.AudioStream()->codecpar, configuredRate, configuredChannels)
            || (probed.AudioSampleRate() == configuredRate && probed.AudioChannels() == configuredChannels))) {
        Check(header.AudioSampleRate() == probed.AudioSampleRate() && header.AudioChannels() == probed.AudioChannels(),
              "the header open tells another sound format than the full probe");
    }
}

// Reads the claimed streams as the engine does, going on after a failed read as it does after
// a damaged packet: every packet comes from a stream of the movie, a good read clears the end
// and the error, and a failed read ends at the end of the file or at an error, never both.
void ReadClaimedStreams(MovieReader& reader)
{
    if (!reader.IsValid())
        return;
    for (AVStream* stream : {reader.VideoStream(), reader.AudioStream()}) {
        if (stream)
            stream->discard = AVDISCARD_DEFAULT;
    }
    const int streams = int(reader.FormatContext()->nb_streams);
    Varnesk::PacketPtr packet = Varnesk::MakePacket();
    Check(packet != nullptr, "cannot make a packet");
    int failuresInARow = 0;
    for (int read = 0; read < KMaxPackets && failuresInARow < 3; ++read) {
        if (reader.ReadFrame(*packet)) {
            Check(packet->stream_index >= 0 && packet->stream_index < streams, "a packet of a stream the movie lacks");
            Check(packet->size == 0 || packet->data != nullptr, "a packet without its bytes");
            Check(!reader.IsEndOfFile() && reader.ReadError() == 0, "a good read left the end or an error set");
            av_packet_unref(packet.get());
            failuresInARow = 0;
            continue;
        }
        Check(reader.IsEndOfFile() != (reader.ReadError() != 0),
              "a failed read ended both at the end and at an error, or at neither");
        if (reader.IsEndOfFile())
            break;
        ++failuresInARow;
    }
    if (reader.Seek(0, 0, MovieReader::SeekByTime))
        Check(!reader.IsEndOfFile(), "a seek to the start left the end of the file set");
}

} // namespace

int MovieInput(const uint8_t* data, size_t size)
{
    // A camera file's name: the reader asks the camera-file layer about files of that kind.
    static const QString path = WorkFolder() + "/MOV_0001.MP4";
    static const bool quiet = [] {
        // FFmpeg reports every damaged box; a fuzzer shows only its findings.
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    Q_UNUSED(quiet);
    if (size > KMaxInputBytes || !WriteFile(path, data, size))
        return 0;

    {
        MovieReader probed(path, true, MovieReader::Probe::Full);
        CheckReader(probed, path);
        MovieInfo info;
        Check(info.Load(probed) == probed.IsValid(), "loading the information disagrees with its reader");
        CheckInfo(info, probed);

        MovieReader header(path, false, MovieReader::Probe::HeaderWhenComplete);
        CheckReader(header, path);
        CheckHeaderAgainstProbe(header, probed);
        ReadClaimedStreams(header);
    }
    // The camera-file layer keeps what it read of the file until told; the next input is
    // another file under the same name.
    Varnesk::VideoFilesManager::Instance()->ReleaseMovieFile(path);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::MovieInput)
