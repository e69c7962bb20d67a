// The export step that joins a story's clip files into one movie by copying their packets,
// then mixes the story's music under it.
#include "ExportSteps.h"

#include "ExportControl.h"
#include "FFmpegSetup.h"
#include "FileCommit.h"
#include "FileUtils.h"
#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "ScratchFolders.h"
#include "private/ExportShared.h"
#include "private/ExportStreams.h"
#include "private/SilentAacPacket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Varnesk {

namespace {

// One clip file of a join, opened, with the two streams it gives.
struct JoinPiece
{
    InFile file;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
};

constexpr AVRounding KNearest = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
// Where the joined movie stands. The pictures run at one rate: each piece's first picture
// comes one picture's length after the last one of the piece before. The sound is one
// unbroken run of whole encoder frames (a frame copied into the middle of a stream sounds for
// its whole length, whatever its packet says), each piece's sound placed against its own
// pictures to within half a frame: what would start later than that is left out, a gap gets
// frames of silence.
struct JoinTimes
{
    int64_t videoStart = 0;             // the next piece's first picture, output video time base
    int64_t soundNext = AV_NOPTS_VALUE; // the next sound frame, output audio time base
    PacketPtr silence;                  // an encoded silent frame, made when first needed
};

// The length of one picture of `stream` in `timeBase`; 0 when the stream names no rate.
int64_t PictureLength(const AVStream* stream, AVRational timeBase)
{
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_rescale_q_rnd(1, av_inv_q(rate), timeBase, KNearest) : 0;
}

// Hands the packet to the muxer; false, logged, when it is refused.
bool WriteJoinPacket(AVFormatContext* output, AVPacket* packet)
{
    const int result = av_interleaved_write_frame(output, packet);
    av_packet_unref(packet);
    if (result < 0) {
        LOG_ERROR(QString("ConcatHighlights: error muxing packet, av_interleaved_write_frame failed, %1")
                      .arg(ErrorText(result)));
        return false;
    }
    return true;
}

// Fills the sound with silent frames of `frame` up to within half a frame of `until`.
bool FillSilence(AVFormatContext* output, JoinTimes& times, int64_t until, int64_t frame)
{
    AVStream* outAudio = output->streams[1];
    while (frame > 0 && until - times.soundNext >= (frame + 1) / 2) {
        if (!times.silence && !(times.silence = MakeSilentAacPacket(outAudio->codecpar)))
            return false;
        PacketPtr packet(av_packet_clone(times.silence.get()));
        if (!packet) {
            LOG_ERROR("ConcatHighlights: av_packet_clone failed");
            return false;
        }
        packet->pts = packet->dts = times.soundNext;
        packet->duration = frame;
        packet->stream_index = outAudio->index;
        packet->pos = -1;
        times.soundNext += frame;
        if (!WriteJoinPacket(output, packet.get()))
            return false;
    }
    return true;
}

// Copies the packets of one piece into the output; false on a read or write error or a stop.
bool JoinPiecePackets(JoinPiece& piece, AVFormatContext* output, JoinTimes& times, const ExportControl* control)
{
    AVStream* outVideo = output->streams[0];
    AVStream* outAudio = output->streams[1];
    const AVRational videoBase = outVideo->time_base;
    const AVRational soundBase = outAudio->time_base;
    PacketPtr packet = MakePacket();
    if (!packet) {
        LOG_ERROR("ConcatHighlights: av_packet_alloc failed");
        return false;
    }
    // The piece's time 0 is its first picture.
    const int64_t zero = piece.video->start_time != AV_NOPTS_VALUE ? piece.video->start_time : 0;
    const int64_t picture = PictureLength(piece.video, videoBase);
    const int64_t soundStart = av_rescale_q_rnd(times.videoStart, videoBase, soundBase, KNearest);
    const int64_t soundZero = av_rescale_q_rnd(zero, piece.video->time_base, soundBase, KNearest);
    // What one sound packet sounds for; without a frame size, each packet's own length.
    const int frameSize = outAudio->codecpar->frame_size;
    const int sampleRate = outAudio->codecpar->sample_rate;
    const int64_t soundFrame =
        frameSize > 0 && sampleRate > 0 ? av_rescale_q(frameSize, AVRational{1, sampleRate}, soundBase) : 0;
    // How long the piece's pictures last, as far as its file says.
    const int64_t picturesLength =
        piece.video->duration > 0 ? av_rescale_q_rnd(piece.video->duration, piece.video->time_base, soundBase, KNearest)
                                  : INT64_MAX / 4;
    int64_t videoEnd = times.videoStart;
    for (;;) {
        if (StopRequested(control)) {
            LOG_TRACE("ConcatHighlights: stopped");
            return false;
        }
        const ReadResult read = piece.file.Read(packet.get(), "ConcatHighlights", control);
        if (read == ReadResult::Failed)
            return false;
        if (read == ReadResult::End)
            break;
        if (read == ReadResult::Again)
            continue; // stopped while waiting: said above
        const bool video = packet->stream_index == piece.video->index;
        AVStream* in = video ? piece.video : packet->stream_index == piece.audio->index ? piece.audio : nullptr;
        if (!in || packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->pos = -1;
        if (video) {
            const int64_t dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts;
            packet->pts = av_rescale_q_rnd(packet->pts - zero, in->time_base, videoBase, KNearest) + times.videoStart;
            packet->dts = av_rescale_q_rnd(dts - zero, in->time_base, videoBase, KNearest) + times.videoStart;
            packet->duration =
                picture > 0 ? picture : av_rescale_q_rnd(packet->duration, in->time_base, videoBase, KNearest);
            packet->stream_index = outVideo->index;
            videoEnd = std::max(videoEnd, packet->pts + packet->duration);
            if (!WriteJoinPacket(output, packet.get()))
                return false;
            continue;
        }
        const int64_t duration = av_rescale_q_rnd(packet->duration, in->time_base, soundBase, KNearest);
        const int64_t frame = soundFrame > 0 ? soundFrame : duration;
        const int64_t half = (frame + 1) / 2;
        // Where the packet's sound belongs against the pictures.
        const int64_t at = soundStart + av_rescale_q_rnd(packet->pts, in->time_base, soundBase, KNearest) - soundZero;
        if (times.soundNext == AV_NOPTS_VALUE)
            times.soundNext = at - soundStart < half ? at : soundStart;
        // Sound mostly past the piece's pictures is left out, and so is sound that would
        // start half a frame late or more (the sound before it still sounds there: the
        // encoder's priming at a clip's start); a gap before it is filled.
        if (at - soundStart >= picturesLength - frame / 2) {
            av_packet_unref(packet.get());
            continue;
        }
        if (!FillSilence(output, times, at, frame)) {
            av_packet_unref(packet.get());
            return false;
        }
        if (times.soundNext - at >= half) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->pts = packet->dts = times.soundNext;
        packet->duration = duration;
        packet->stream_index = outAudio->index;
        times.soundNext += frame;
        if (!WriteJoinPacket(output, packet.get()))
            return false;
    }
    // The piece's sound lasts as long as its pictures; the next piece starts one picture
    // after this one's last.
    if (times.soundNext == AV_NOPTS_VALUE)
        times.soundNext = soundStart;
    if (!FillSilence(output, times, av_rescale_q_rnd(videoEnd, videoBase, soundBase, KNearest), soundFrame))
        return false;
    times.videoStart = videoEnd;
    return true;
}

// Opens every piece; false, logged with the piece's name, on the first that cannot be used.
bool OpenPieces(const QList<HlTranscodeAnalysisData>& records, std::vector<JoinPiece>& pieces,
                const ExportControl* control)
{
    pieces.resize(size_t(records.size()));
    for (int i = 0; i < records.size(); ++i) {
        JoinPiece& piece = pieces[size_t(i)];
        if (!piece.file.Open(records.at(i).outputPath, "ConcatHighlights", control))
            return false;
        piece.video = GetStream(piece.file.ctx.get(), AV_CODEC_ID_H264);
        piece.audio = GetStream(piece.file.ctx.get(), AV_CODEC_ID_AAC);
        if (!piece.video || !piece.audio) {
            LOG_ERROR(QString("ConcatHighlights: %1 has no %2")
                          .arg(piece.file.path, piece.video ? "AAC sound" : "H.264 picture"));
            return false;
        }
    }
    return true;
}

// How `piece` differs from `first` in what its packets need to be decoded under the first
// piece's parameters (the joined movie has only those): picture size, pixel format and
// profile, sound's sample rate, channels and profile. Empty when they match.
QString Difference(const JoinPiece& piece, const JoinPiece& first)
{
    const auto differs = [](const QString& what, const QString& value, const QString& firstValue) {
        return QString("%1 %2 (first clip %3)").arg(what, value, firstValue);
    };
    const auto profile = [](const AVCodecParameters* par) {
        const char* name = avcodec_profile_name(par->codec_id, par->profile);
        return name ? QString(name) : QString::number(par->profile);
    };
    const AVCodecParameters* video = piece.video->codecpar;
    const AVCodecParameters* firstVideo = first.video->codecpar;
    if (video->width != firstVideo->width || video->height != firstVideo->height)
        return differs("picture size", QString("%1x%2").arg(video->width).arg(video->height),
                       QString("%1x%2").arg(firstVideo->width).arg(firstVideo->height));
    if (video->format != firstVideo->format) {
        const auto format = [](int value) {
            const char* name = av_get_pix_fmt_name(AVPixelFormat(value));
            return name ? QString(name) : QString::number(value);
        };
        return differs("pixel format", format(video->format), format(firstVideo->format));
    }
    if (video->profile != firstVideo->profile)
        return differs("picture profile", profile(video), profile(firstVideo));
    const AVCodecParameters* sound = piece.audio->codecpar;
    const AVCodecParameters* firstSound = first.audio->codecpar;
    if (sound->sample_rate != firstSound->sample_rate)
        return differs("sample rate", QString("%1 Hz").arg(sound->sample_rate),
                       QString("%1 Hz").arg(firstSound->sample_rate));
    if (sound->ch_layout.nb_channels != firstSound->ch_layout.nb_channels)
        return differs("sound channels", QString::number(sound->ch_layout.nb_channels),
                       QString::number(firstSound->ch_layout.nb_channels));
    if (sound->profile != firstSound->profile)
        return differs("sound profile", profile(sound), profile(firstSound));
    return QString();
}

// Every piece is copied under the first piece's parameters: one that differs would be written
// as a movie players cannot show. Such a story is refused, naming the clip and what differs
// (the export's failure text), rather than the clip re-encoded here: the transcoder makes its
// one fixed format, which cannot match a first clip of another profile either. The clip is
// named by the movie it was made from, where its record says.
bool PiecesMatch(const QList<HlTranscodeAnalysisData>& records, const std::vector<JoinPiece>& pieces,
                 const ExportControl* control)
{
    for (size_t i = 1; i < pieces.size(); ++i) {
        const QString difference = Difference(pieces[i], pieces.front());
        if (difference.isEmpty())
            continue;
        const QString& source = records.at(int(i)).sourcePath;
        LOG_ERROR(QString("ConcatHighlights: %1 differs from the first clip %2: %3")
                      .arg(pieces[i].file.path, pieces.front().file.path, difference));
        if (control)
            control->NoteClipMismatch(source.isEmpty() ? pieces[i].file.path : source, difference);
        return false;
    }
    return true;
}

// Writes the joined movie into output; false when any piece or the output fails.
bool JoinPieces(std::vector<JoinPiece>& pieces, OutFile& output, const ExportControl* control, int steps)
{
    AVFormatContext* out = output.ctx.get();
    // The picture first, then the sound, made like the first piece's.
    for (AVStream* in : {pieces.front().video, pieces.front().audio}) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        if (!stream || !VideoUtils::CloneStreamProperties(in, stream)) {
            LOG_ERROR("ConcatHighlights: failed creating output stream");
            return false;
        }
    }
    if (!output.OpenFile("ConcatHighlights"))
        return false;
    const int result = avformat_write_header(out, nullptr);
    if (result < 0) {
        LOG_ERROR(QString("ConcatHighlights: avformat_write_header failed, %1").arg(ErrorText(result)));
        return false;
    }
    JoinTimes times;
    int reported = 0;
    const int n = int(pieces.size());
    for (int i = 0; i < n; ++i) {
        LOG_TRACE(QString("ConcatHighlights: concating HL %1 ...").arg(pieces[size_t(i)].file.path));
        if (!JoinPiecePackets(pieces[size_t(i)], out, times, control))
            return false;
        const int p = int(int64_t(i) * steps / n);
        if (control && p > reported) {
            control->ReportProgress(p - reported);
            reported = p;
        }
    }
    return output.Finish("ConcatHighlights");
}

// Mixes the music under the joined movie at `output`, through a copy under a plain name and a
// mix written beside the movie and moved over it once complete.
bool MixMusic(const QString& output, const QString& musicPath, const ExportControl* control)
{
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QString(ScratchFolders::KStoryExportFolderPrefix) + "XXXXXX"));
    if (!folder.isValid()) {
        LOG_ERROR(QString("ConcatHighlights: could not create a temporary folder, %1").arg(folder.errorString()));
        return false;
    }
    // Held while the mix runs, and let go of (made after the folder) before the folder goes.
    QLockFile lock(folder.filePath(ScratchFolders::KFolderLockName));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        LOG_WARNING(QString("ConcatHighlights: cannot lock %1").arg(folder.path()));
    const QString audioPath = folder.filePath("tmpAudio." + FileUtils::PlainSuffix(musicPath, "audio"));
    if (!QFile::copy(musicPath, audioPath)) {
        LOG_ERROR(QString("Could not copy audio file %1 to %2").arg(musicPath, audioPath));
        return false;
    }
    // The mix is written beside the movie and takes its place (and its access rights) once it
    // is whole and on the disk.
    FileCommit mixed(output);
    QString error;
    if (!mixed.Create(&error)) {
        LOG_ERROR(QString("ConcatHighlights: could not create a file beside %1, %2").arg(output, error));
        return false;
    }
    if (!VideoUtils::AddMusicToVideo(output, audioPath, mixed.PartialPath(), control) || StopRequested(control))
        return false;
    if (!mixed.Commit(FileCommit::Mode::Replace, &error)) {
        LOG_ERROR(QString("Could not copy temp video file %1 to %2: %3").arg(mixed.PartialPath(), output, error));
        return false;
    }
    return true;
}

} // namespace

bool VideoUtils::ConcatHighlights(const QList<HlTranscodeAnalysisData>& pieces, const char* outPath,
                                  QString musicPath, bool deletePieces, const ExportControl* control, int steps)
{
    const QByteArray outBytes(outPath ? outPath : "");
    const QString output = QFile::decodeName(outBytes);
    LOG_TRACE(QString("ConcatHighlights: video %1").arg(output));
    InitializeFFmpeg();
    if (pieces.isEmpty() || outBytes.isEmpty()) {
        LOG_ERROR("ConcatHighlights: nothing to join");
        return false;
    }

    bool joined = false;
    {
        std::vector<JoinPiece> opened;
        OutFile out;
        joined = OpenPieces(pieces, opened, control) && PiecesMatch(pieces, opened, control)
                 && out.Create(output, "ConcatHighlights", control)
                 && JoinPieces(opened, out, control, steps);
    }
    // Nothing partial stays at the destination; the pieces stay.
    const auto fail = [&output] {
        if (QFileInfo::exists(output) || QFileInfo(output).isSymLink())
            FileUtils::RemoveFile(output);
        return false;
    };
    if (!joined)
        return fail();

    if (deletePieces) {
        for (const HlTranscodeAnalysisData& record : pieces) {
            const bool removed = QFile::remove(record.outputPath);
            LOG_ASSERT(removed);
        }
    }
    if (!musicPath.isEmpty() && !MixMusic(output, musicPath, control))
        return fail();
    LOG_TRACE("ConcatHighlights succeeded");
    return true;
}

} // namespace Varnesk
