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
        : _inPath(in), _outPath(out), _clip(clip)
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
    bool Stopped() const { return StopRequested(_clip.control.get()); }

    QString _inPath;
    QString _outPath;
    HlTranscodeAnalysisData _clip;
    InFile _in;
    OutFile _out;
    AVStream* _picture = nullptr;
    AVStream* _sound = nullptr;
    OutStream _pictureOut;
    OutStream _soundOut;
    int64_t _pictureDuration = 0; // in the picture stream's time base
    int64_t _inPoint = 0;         // the clip's start, picture time base
    int64_t _pictureCount = 0;    // the clip's length in pictures
    // The shown movie's start: the first shown picture's time (picture and sound time base).
    int64_t _origin = AV_NOPTS_VALUE;
    int64_t _soundOrigin = AV_NOPTS_VALUE;
    int64_t _soundEnd = 0;        // sound time base, from the origin
    int64_t _picturesWritten = 0;
    bool _picturesDone = false;
    bool _soundDone = false;
    // Until the first shown picture is read: the pictures from the key picture before it on,
    // and the sound read so far.
    std::deque<PacketPtr> _leadPictures;
    std::deque<PacketPtr> _leadSound;
    // The last sound frame that ends at or before the origin, written right before the first
    // one that does not.
    PacketPtr _soundBefore;
};

bool ClipCopy::FindStreams()
{
    AVFormatContext* ctx = _in.ctx.get();
    bool otherSound = false;
    // The same streams the re-encoding cut uses: the last H.264 picture and the last AAC sound.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* stream = ctx->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_id == AV_CODEC_ID_H264)
            _picture = stream;
        else if (par->codec_id == AV_CODEC_ID_AAC)
            _sound = stream;
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            otherSound = true;
    }
    if (!_picture || (otherSound && !_sound))
        return false;
    // Pictures shown in another order than they are coded would need their order settled at
    // both ends.
    if (_picture->codecpar->video_delay > 0)
        return false;
    AVRational rate = _picture->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = _picture->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return false;
    _pictureDuration = av_rescale_q(1, av_inv_q(rate), _picture->time_base);
    if (_pictureDuration <= 0)
        return false;
    const double length = (_clip.end - _clip.start) * av_q2d(rate);
    _pictureCount = std::max<int64_t>(1, std::llround(length));
    return true;
}

bool ClipCopy::CreateOutput()
{
    if (!_out.Create(_outPath, KWho, _clip.control.get()))
        return false;
    AVFormatContext* ctx = _out.ctx.get();
    const auto add = [ctx](const AVStream* in, OutStream* out) {
        out->stream = avformat_new_stream(ctx, nullptr);
        if (!out->stream || !VideoUtils::CloneStreamProperties(in, out->stream))
            return false;
        out->index = out->stream->index;
        out->sourceIndex = in->index;
        return true;
    };
    if (!add(_picture, &_pictureOut) || (_sound && !add(_sound, &_soundOut))) {
        LOG_ERROR(QString("%1: the streams of %2 cannot be made").arg(KWho, _outPath));
        return false;
    }
    int result = av_dict_copy(&ctx->metadata, _in.ctx->metadata, AV_DICT_DONT_OVERWRITE);
    if (result >= 0)
        result = av_dict_set(&ctx->metadata, "duration", nullptr, 0);
    if (result >= 0)
        result = av_dict_copy(&_pictureOut.stream->metadata, _picture->metadata, AV_DICT_DONT_OVERWRITE);
    if (result >= 0 && _sound)
        result = av_dict_copy(&_soundOut.stream->metadata, _sound->metadata, AV_DICT_DONT_OVERWRITE);
    if (result < 0) {
        LOG_ERROR(QString("%1: the metadata cannot be copied, %2").arg(KWho, ErrorText(result)));
        return false;
    }
    if (!_out.OpenFile(KWho))
        return false;
    // The pictures and sound in front of the in-point keep their negative times: the muxer
    // turns them into the edit list that starts the shown movie at the in-point.
    ctx->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    // The edit lists' lengths are counted in the movie's time scale: in the sound's samples
    // they end the sound where the source's sound ends (in milliseconds, the muxer's own
    // scale, a partial last frame would lose up to a millisecond).
    Dictionary options;
    if (_sound && _sound->codecpar->sample_rate > 0)
        av_dict_set_int(&options.options, "movie_timescale", _sound->codecpar->sample_rate, 0);
    result = avformat_write_header(ctx, &options.options);
    if (result < 0) {
        LOG_ERROR(QString("%1: avformat_write_header failed for %2, %3").arg(KWho, _outPath, ErrorText(result)));
        return false;
    }
    return true;
}

bool ClipCopy::Seek()
{
    AVFormatContext* ctx = _in.ctx.get();
    const int64_t fileStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    const int64_t inPoint = fileStart + int64_t(std::llround(_clip.start * AV_TIME_BASE));
    _inPoint = av_rescale_q(inPoint, KMicroseconds, _picture->time_base);
    const int64_t target = inPoint - KLeadUs;
    if (target <= fileStart)
        return true;
    const int result = avformat_seek_file(ctx, -1, std::numeric_limits<int64_t>::min(), target, target, 0);
    if (result < 0) {
        LOG_ERROR(QString("%1: avformat_seek_file failed in %2, ts: %3, %4")
                      .arg(KWho, _inPath)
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
    return _out.Write(packet, out, KWho) >= 0;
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
    if (_origin == AV_NOPTS_VALUE) {
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (key)
            _leadPictures.clear();
        else if (_leadPictures.empty())
            return true; // nothing to decode it from
        // The first picture shown is the one nearest the in-point.
        const bool shown = packet->pts >= _inPoint - _pictureDuration / 2;
        _leadPictures.push_back(std::move(packet));
        if (!shown)
            return true;
        _origin = _leadPictures.back()->pts;
        if (_sound)
            _soundOrigin = av_rescale_q(_origin, _picture->time_base, _sound->time_base);
        _soundEnd = av_rescale_q(_pictureCount * _pictureDuration, _picture->time_base,
                                  _sound ? _sound->time_base : _picture->time_base);
        for (PacketPtr& lead : _leadPictures) {
            if (!Write(lead.get(), _picture, _pictureOut, _origin))
                return false;
        }
        _leadPictures.clear();
        _picturesWritten = 1;
        std::deque<PacketPtr> sound;
        sound.swap(_leadSound);
        for (PacketPtr& frame : sound) {
            if (!TakeSound(std::move(frame)))
                return false;
        }
        return true;
    }
    if (_picturesDone || packet->pts - _origin >= _pictureCount * _pictureDuration - _pictureDuration / 2) {
        _picturesDone = true;
        return true;
    }
    ++_picturesWritten;
    return Write(packet.get(), _picture, _pictureOut, _origin);
}

bool ClipCopy::TakeSound(PacketPtr packet)
{
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (packet->pts == AV_NOPTS_VALUE)
        return true;
    if (_origin == AV_NOPTS_VALUE) {
        _leadSound.push_back(std::move(packet));
        return true;
    }
    const int64_t start = packet->pts - _soundOrigin;
    if (start + packet->duration <= 0) {
        _soundBefore = std::move(packet);
        return true;
    }
    if (_soundDone || start >= _soundEnd) {
        _soundDone = true;
        return true;
    }
    if (_soundBefore) {
        PacketPtr before = std::move(_soundBefore);
        if (!Write(before.get(), _sound, _soundOut, _soundOrigin))
            return false;
    }
    // The sound ends with the last picture: the frame across the end is decoded whole, and
    // its shortened length ends the sound's edit list there.
    if (start + packet->duration > _soundEnd)
        packet->duration = _soundEnd - start;
    return Write(packet.get(), _sound, _soundOut, _soundOrigin);
}

VideoUtils::HighlightCopy ClipCopy::Run()
{
    using Result = VideoUtils::HighlightCopy;
    const double start = _clip.start;
    const double end = _clip.end;
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || start >= end) {
        LOG_ERROR(QString("%1: invalid clip range, start: %2, end: %3").arg(KWho, Number(start), Number(end)));
        return Result::Failed;
    }
    if (!_in.Open(_inPath, KWho, _clip.control.get()))
        return Result::Failed;
    if (!FindStreams())
        return Result::NeedsEncoding;
    if (!Seek() || !CreateOutput())
        return Result::Failed;

    PacketPtr packet = MakePacket();
    if (!packet)
        return Result::Failed;
    while (!Stopped() && !(_picturesDone && (_soundDone || !_sound))) {
        const ReadResult read = _in.Read(packet.get(), KWho, _clip.control.get());
        if (read == ReadResult::Failed)
            return Result::Failed;
        if (read != ReadResult::Packet)
            break; // the end, or stopped while waiting
        const int index = packet->stream_index;
        if (index != _picture->index && (!_sound || index != _sound->index)) {
            av_packet_unref(packet.get());
            continue;
        }
        PacketPtr taken(av_packet_alloc());
        if (!taken)
            return Result::Failed;
        av_packet_move_ref(taken.get(), packet.get());
        bool encode = false;
        const bool written = index == _picture->index ? TakePicture(std::move(taken), &encode)
                                                       : TakeSound(std::move(taken));
        if (encode) {
            LOG_TRACE(QString("%1: %2 has reordered pictures; it is re-encoded").arg(KWho, _inPath));
            return Result::NeedsEncoding;
        }
        if (!written)
            return Result::Failed;
    }
    if (Stopped()) {
        LOG_TRACE(QString("%1: stopped: %2").arg(KWho, _outPath));
        return Result::Failed;
    }
    // Frame-exact: the source may end up to one picture before the clip's end.
    if (_origin == AV_NOPTS_VALUE || _picturesWritten + 1 < _pictureCount) {
        LOG_ERROR(QString("%1: %2 ends before the end of the clip at %3 s").arg(KWho, _inPath, Number(end)));
        return Result::Failed;
    }
    if (!_out.Finish(KWho))
        return Result::Failed;
    if (_clip.control)
        _clip.control->ReportProgress(int(_clip.progressWeight * 100));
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
