// The export step that cuts a highlight without re-encoding it (CopyHighlight): the source's
// coded pictures and sound go into the new file as they are.
//
// A cut can only begin at a key picture, and the in-point seldom is one. The copy therefore
// starts at the key picture before the in-point and the file's edit list starts the shown
// movie at the in-point: a player decodes the pictures in front of it but shows none of them.
// Every shown picture is the source's own, bit for bit, and the sound has no seam at all.
// The sound starts one AAC frame before the in-point, so that the decoder has the frame its
// first shown samples overlap with. Without B-pictures the out-point needs nothing: the copy
// ends with the last picture before it, the sound with the frame across it, shortened to it. Sources the copy cannot take as they are (another
// codec, B-pictures, sound other than AAC) are left to the re-encoding cut.
#include "ExportSteps.h"

#include "FFmpegSetup.h"
#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "private/ExportShared.h"
#include "private/ExportStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <cmath>
#include <deque>
#include <limits>

namespace Varnesk {

namespace {

using ExportShared::KMicroseconds;
using ExportShared::Number;

// How far before the in-point the read starts: the seek lands on a key picture at or before
// it, with the sound from there, so that the sound frame before the in-point is read too.
const int64_t KLeadUs = 100000;

const char* const KWho = "CopyHighlight";

// One copy: made on the stack of the cutting thread, used once.
class ClipCopy
{
public:
    ClipCopy(const QString& in, const QString& out, const HlTranscodeAnalysisData& clip)
        : m_inPath(in), m_outPath(out), m_clip(clip)
    {
    }

    VideoUtils::HighlightCopy Run();

private:
    // Picks the picture and sound streams; false when the source is not one the copy takes.
    bool FindStreams();
    bool CreateOutput();
    bool Seek();
    // Takes one packet of the source; false on a write error (*encode: B-pictures found).
    bool TakePicture(PacketPtr packet, bool* encode);
    bool TakeSound(PacketPtr packet);
    // Writes a packet of the source stream `in` at its time less the in-point's.
    bool Write(AVPacket* packet, const AVStream* in, const OutStream& out, int64_t origin);
    bool Stopped() const { return StopRequested(m_clip.control.get()); }

    QString m_inPath;
    QString m_outPath;
    HlTranscodeAnalysisData m_clip;
    InFile m_in;
    OutFile m_out;
    AVStream* m_picture = nullptr;
    AVStream* m_sound = nullptr;
    OutStream m_pictureOut;
    OutStream m_soundOut;
    int64_t m_pictureDuration = 0; // in the picture stream's time base
    int64_t m_inPoint = 0;         // the clip's start, picture time base
    int64_t m_pictureCount = 0;    // the clip's length in pictures
    // The shown movie's start: the first shown picture's time (picture and sound time base).
    int64_t m_origin = AV_NOPTS_VALUE;
    int64_t m_soundOrigin = AV_NOPTS_VALUE;
    int64_t m_soundEnd = 0;        // sound time base, from the origin
    int64_t m_picturesWritten = 0;
    bool m_picturesDone = false;
    bool m_soundDone = false;
    // Until the first shown picture is read: the pictures from the key picture before it on,
    // and the sound read so far.
    std::deque<PacketPtr> m_leadPictures;
    std::deque<PacketPtr> m_leadSound;
    // The last sound frame that ends at or before the origin, written right before the first
    // one that does not.
    PacketPtr m_soundBefore;
};

bool ClipCopy::FindStreams()
{
    AVFormatContext* ctx = m_in.ctx.get();
    bool otherSound = false;
    // The same streams the re-encoding cut uses: the last H.264 picture and the last AAC sound.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_id == AV_CODEC_ID_H264)
            m_picture = stream;
        else if (par->codec_id == AV_CODEC_ID_AAC)
            m_sound = stream;
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            otherSound = true;
    }
    if (!m_picture || (otherSound && !m_sound))
        return false;
    // Pictures shown in another order than they are coded would need their order settled at
    // both ends.
    if (m_picture->codecpar->video_delay > 0)
        return false;
    AVRational rate = m_picture->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = m_picture->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return false;
    m_pictureDuration = av_rescale_q(1, av_inv_q(rate), m_picture->time_base);
    if (m_pictureDuration <= 0)
        return false;
    const double length = (m_clip.end - m_clip.start) * av_q2d(rate);
    m_pictureCount = std::max<int64_t>(1, std::llround(length));
    return true;
}

bool ClipCopy::CreateOutput()
{
    if (!m_out.Create(m_outPath, KWho, m_clip.control.get()))
        return false;
    AVFormatContext* ctx = m_out.ctx.get();
    const auto add = [ctx](const AVStream* in, OutStream* out) {
        out->stream = avformat_new_stream(ctx, nullptr);
        if (!out->stream || !VideoUtils::CloneStreamProperties(in, out->stream))
            return false;
        out->index = out->stream->index;
        out->sourceIndex = in->index;
        return true;
    };
    if (!add(m_picture, &m_pictureOut) || (m_sound && !add(m_sound, &m_soundOut))) {
        LOG_ERROR(QString("%1: the streams of %2 cannot be made").arg(KWho, m_outPath));
        return false;
    }
    int result = av_dict_copy(&ctx->metadata, m_in.ctx->metadata, AV_DICT_DONT_OVERWRITE);
    if (result >= 0)
        result = av_dict_set(&ctx->metadata, "duration", nullptr, 0);
    if (result >= 0)
        result = av_dict_copy(&m_pictureOut.stream->metadata, m_picture->metadata, AV_DICT_DONT_OVERWRITE);
    if (result >= 0 && m_sound)
        result = av_dict_copy(&m_soundOut.stream->metadata, m_sound->metadata, AV_DICT_DONT_OVERWRITE);
    if (result < 0) {
        LOG_ERROR(QString("%1: the metadata cannot be copied, %2").arg(KWho, ErrorText(result)));
        return false;
    }
    if (!m_out.OpenFile(KWho))
        return false;
    // The pictures and sound in front of the in-point keep their negative times: the muxer
    // turns them into the edit list that starts the shown movie at the in-point.
    ctx->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    // The edit lists' lengths are counted in the movie's time scale: in the sound's samples
    // they end the sound where the source's sound ends (in milliseconds, the muxer's own
    // scale, a partial last frame would lose up to a millisecond).
    Dictionary options;
    if (m_sound && m_sound->codecpar->sample_rate > 0)
        av_dict_set_int(&options.options, "movie_timescale", m_sound->codecpar->sample_rate, 0);
    result = avformat_write_header(ctx, &options.options);
    if (result < 0) {
        LOG_ERROR(QString("%1: avformat_write_header failed for %2, %3").arg(KWho, m_outPath, ErrorText(result)));
        return false;
    }
    return true;
}

bool ClipCopy::Seek()
{
    AVFormatContext* ctx = m_in.ctx.get();
    const int64_t fileStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    const int64_t inPoint = fileStart + int64_t(std::llround(m_clip.start * AV_TIME_BASE));
    m_inPoint = av_rescale_q(inPoint, KMicroseconds, m_picture->time_base);
    const int64_t target = inPoint - KLeadUs;
    if (target <= fileStart)
        return true;
    const int result = avformat_seek_file(ctx, -1, std::numeric_limits<int64_t>::min(), target, target, 0);
    if (result < 0) {
        LOG_ERROR(QString("%1: avformat_seek_file failed in %2, ts: %3, %4")
                      .arg(KWho, m_inPath)
                      .arg(target)
                      .arg(ErrorText(result)));
        return false;
    }
    return true;
}

bool ClipCopy::Write(AVPacket* packet, const AVStream* in, const OutStream& out, int64_t origin)
{
    packet->pts -= origin;
    packet->dts -= origin;
    packet->pos = -1;
    av_packet_rescale_ts(packet, in->time_base, out.stream->time_base);
    return m_out.Write(packet, out, KWho) >= 0;
}

bool ClipCopy::TakePicture(PacketPtr packet, bool* encode)
{
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (packet->pts == AV_NOPTS_VALUE || packet->pts != packet->dts) {
        // Reordered pictures after all (the stream's header did not tell): re-encoded instead.
        *encode = true;
        return false;
    }
    if (m_origin == AV_NOPTS_VALUE) {
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (key)
            m_leadPictures.clear();
        else if (m_leadPictures.empty())
            return true; // nothing to decode it from
        // The first picture shown is the one nearest the in-point.
        const bool shown = packet->pts >= m_inPoint - m_pictureDuration / 2;
        m_leadPictures.push_back(std::move(packet));
        if (!shown)
            return true;
        m_origin = m_leadPictures.back()->pts;
        if (m_sound)
            m_soundOrigin = av_rescale_q(m_origin, m_picture->time_base, m_sound->time_base);
        m_soundEnd = av_rescale_q(m_pictureCount * m_pictureDuration, m_picture->time_base,
                                  m_sound ? m_sound->time_base : m_picture->time_base);
        for (PacketPtr& lead : m_leadPictures) {
            if (!Write(lead.get(), m_picture, m_pictureOut, m_origin))
                return false;
        }
        m_leadPictures.clear();
        m_picturesWritten = 1;
        std::deque<PacketPtr> sound;
        sound.swap(m_leadSound);
        for (PacketPtr& frame : sound) {
            if (!TakeSound(std::move(frame)))
                return false;
        }
        return true;
    }
    if (m_picturesDone || packet->pts - m_origin >= m_pictureCount * m_pictureDuration - m_pictureDuration / 2) {
        m_picturesDone = true;
        return true;
    }
    ++m_picturesWritten;
    return Write(packet.get(), m_picture, m_pictureOut, m_origin);
}

bool ClipCopy::TakeSound(PacketPtr packet)
{
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (packet->pts == AV_NOPTS_VALUE)
        return true;
    if (m_origin == AV_NOPTS_VALUE) {
        m_leadSound.push_back(std::move(packet));
        return true;
    }
    const int64_t start = packet->pts - m_soundOrigin;
    if (start + packet->duration <= 0) {
        m_soundBefore = std::move(packet);
        return true;
    }
    if (m_soundDone || start >= m_soundEnd) {
        m_soundDone = true;
        return true;
    }
    if (m_soundBefore) {
        PacketPtr before = std::move(m_soundBefore);
        if (!Write(before.get(), m_sound, m_soundOut, m_soundOrigin))
            return false;
    }
    // The sound ends with the last picture: the frame across the end is decoded whole, and
    // its shortened length ends the sound's edit list there.
    if (start + packet->duration > m_soundEnd)
        packet->duration = m_soundEnd - start;
    return Write(packet.get(), m_sound, m_soundOut, m_soundOrigin);
}

VideoUtils::HighlightCopy ClipCopy::Run()
{
    using Result = VideoUtils::HighlightCopy;
    const double start = m_clip.start;
    const double end = m_clip.end;
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || start >= end) {
        LOG_ERROR(QString("%1: invalid clip range, start: %2, end: %3").arg(KWho, Number(start), Number(end)));
        return Result::Failed;
    }
    if (!m_in.Open(m_inPath, KWho, m_clip.control.get()))
        return Result::Failed;
    if (!FindStreams())
        return Result::NeedsEncoding;
    if (!Seek() || !CreateOutput())
        return Result::Failed;

    PacketPtr packet = MakePacket();
    if (!packet)
        return Result::Failed;
    while (!Stopped() && !(m_picturesDone && (m_soundDone || !m_sound))) {
        const ReadResult read = m_in.Read(packet.get(), KWho, m_clip.control.get());
        if (read == ReadResult::Failed)
            return Result::Failed;
        if (read != ReadResult::Packet)
            break; // the end, or stopped while waiting
        const int index = packet->stream_index;
        if (index != m_picture->index && (!m_sound || index != m_sound->index)) {
            av_packet_unref(packet.get());
            continue;
        }
        PacketPtr taken(av_packet_alloc());
        if (!taken)
            return Result::Failed;
        av_packet_move_ref(taken.get(), packet.get());
        bool encode = false;
        const bool written = index == m_picture->index ? TakePicture(std::move(taken), &encode)
                                                       : TakeSound(std::move(taken));
        if (encode) {
            LOG_TRACE(QString("%1: %2 has reordered pictures; it is re-encoded").arg(KWho, m_inPath));
            return Result::NeedsEncoding;
        }
        if (!written)
            return Result::Failed;
    }
    if (Stopped()) {
        LOG_TRACE(QString("%1: stopped: %2").arg(KWho, m_outPath));
        return Result::Failed;
    }
    // Frame-exact: the source may end up to one picture before the clip's end.
    if (m_origin == AV_NOPTS_VALUE || m_picturesWritten + 1 < m_pictureCount) {
        LOG_ERROR(QString("%1: %2 ends before the end of the clip at %3 s").arg(KWho, m_inPath, Number(end)));
        return Result::Failed;
    }
    if (!m_out.Finish(KWho))
        return Result::Failed;
    if (m_clip.control)
        m_clip.control->ReportProgress(int(m_clip.progressWeight * 100));
    return Result::Copied;
}

} // namespace

VideoUtils::HighlightCopy VideoUtils::CopyHighlight(const QString& in, const QString& out,
                                                    const HlTranscodeAnalysisData& clip)
{
    LOG_TRACE(QString("CopyHighlight: video %1, HL %2, start: %3, end: %4")
                  .arg(in, out, Number(clip.start), Number(clip.end)));
    InitializeFFmpeg();
    ClipCopy copy(in, out, clip);
    const HighlightCopy result = copy.Run();
    LOG_TRACE(QString("CopyHighlight %1")
                  .arg(result == HighlightCopy::Copied ? "succeeded"
                                                       : result == HighlightCopy::Failed ? "failed" : "left to re-encoding"));
    return result;
}

} // namespace Varnesk
