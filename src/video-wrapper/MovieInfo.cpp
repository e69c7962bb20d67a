/*
 * Takes a snapshot of what an opened movie's container reports, so that the getters need neither
 * the file nor the reader afterwards. Loading by path opens a temporary reader and passes it to
 * the other Load, which does the copying. The values sit in a shared data block: writing through
 * it first detaches from other copies, so loading one object leaves its copies unchanged.
 */
#include "MovieInfo.h"

#include "MovieReader.h"
#include "private/MovieInfoData.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace Varnesk {

namespace {

QString CodecName(const AVStream* stream)
{
    // A missing stream gives FFmpeg's name for no codec, "none", rather than an empty string.
    return QString::fromUtf8(avcodec_get_name(stream ? stream->codecpar->codec_id : AV_CODEC_ID_NONE));
}

} // namespace

MovieInfo::MovieInfo()
    : d(new MovieInfoData)
{
}

MovieInfo::MovieInfo(const QString& path)
    : MovieInfo()
{
    // The result is dropped here; IsValid tells the caller whether the file could be opened.
    Load(path, true);
}

// Defaulted here rather than in the header because the shared pointer needs the complete
// MovieInfoData to copy or delete it.
MovieInfo::MovieInfo(const MovieInfo& other) = default;
MovieInfo& MovieInfo::operator=(const MovieInfo& other) = default;
MovieInfo::~MovieInfo() = default;

bool MovieInfo::Load(const QString& path, bool withActionData)
{
    MovieReader reader;
    reader.LoadMovie(path, withActionData);
    return Load(reader);
}

bool MovieInfo::Load(const MovieReader& reader)
{
    // Must come before the context is used: a reader that failed to load has none.
    if (!reader.IsValid()) {
        d->valid = false;
        return false;
    }

    d->valid = true;
    d->hasAudioStream = reader.AudioStreamIndex() >= 0;
    d->hasVideoStream = reader.VideoStreamIndex() >= 0;
    d->hasSubtitleStream = reader.SubtitleStreamIndex() >= 0;
    d->filePath = reader.Path();

    const AVFormatContext* context = reader.FormatContext();
    d->startTimeUs = context->start_time;
    d->durationUs = context->duration;
    d->bitrate = int(context->bit_rate);
    d->videoCodecName = CodecName(reader.VideoStream());
    d->audioCodecName = CodecName(reader.AudioStream());

    // FFmpeg keeps metadata as UTF-8 text.
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with the suffix flag matches every entry, and passing the previous entry moves
    // on to the next; null ends the loop.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        d->metadata.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));

    const auto creation = d->metadata.constFind("creation_time");
    // A missing or unreadable creation time gives an invalid QDateTime, and the load still
    // succeeds.
    d->creationTime = creation != d->metadata.constEnd() ? QDateTime::fromString(*creation, Qt::ISODate)
                                                         : QDateTime();
    return true;
}

bool MovieInfo::IsValid() const
{
    return d->valid;
}

bool MovieInfo::HasVideoStream() const
{
    return d->hasVideoStream;
}

bool MovieInfo::HasAudioStream() const
{
    return d->hasAudioStream;
}

bool MovieInfo::HasSubtitleStream() const
{
    return d->hasSubtitleStream;
}

QString MovieInfo::FilePath() const
{
    return d->filePath;
}

int64_t MovieInfo::StartTime() const
{
    return d->startTimeUs;
}

int64_t MovieInfo::Duration() const
{
    return d->durationUs;
}

double MovieInfo::DurationSeconds() const
{
    // Microseconds to seconds: 2500000 gives 2.5.
    return double(d->durationUs) / 1000000.0;
}

int MovieInfo::Bitrate() const
{
    return d->bitrate;
}

QString MovieInfo::VideoCodecName() const
{
    return d->videoCodecName;
}

QString MovieInfo::AudioCodecName() const
{
    return d->audioCodecName;
}

QDateTime MovieInfo::CreationTime() const
{
    return d->creationTime;
}

QMap<QString, QString> MovieInfo::Metadata() const
{
    return d->metadata;
}

} // namespace Varnesk
