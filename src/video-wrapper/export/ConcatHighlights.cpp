// The export step that joins a story's clip files into one movie by copying their packets,
// then mixes the story's music under it.
#include "VideoUtils.h"

#include "ExportControl.h"
#include "FFmpegSetup.h"
#include "FileUtils.h"
#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "private/ExportShared.h"
#include "private/ExportStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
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
// The music's temporary folder is named and locked as the program's other temporary folders
// of a story export are (LeftoverFiles in the program), so that the next start removes it when
// this run was killed in the middle of the mix, and leaves it alone while the run lives.
const char KMixFolderPrefix[] = "story-export-";
const char KFolderLockName[] = ".in-use.lock";

// The suffix of a music file as the copy's name takes it: letters and digits only.
QString PlainSuffix(const QString& path)
{
    QString suffix;
    for (const QChar c : QFileInfo(path).suffix()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            suffix += c;
    }
    return suffix.isEmpty() ? QStringLiteral("audio") : suffix;
}

// Where the packets of one piece go: its stream in the output and the offset of its times.
struct JoinTimes
{
    int64_t videoOffset = 0;
    int64_t audioOffset = 0;
    int64_t lastAudioDts = AV_NOPTS_VALUE;
};

// Copies the packets of one piece into the output; false on a read or write error or a stop.
bool JoinPiecePackets(JoinPiece& piece, AVFormatContext* output, JoinTimes& times, const ExportControl* control)
{
    AVStream* outVideo = output->streams[0];
    AVStream* outAudio = output->streams[1];
    PacketPtr packet = MakePacket();
    if (!packet) {
        LOG_ERROR("ConcatHighlights: av_packet_alloc failed");
        return false;
    }
    int64_t videoEnd = 0;
    int64_t audioEnd = 0;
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
        AVStream* out = video ? outVideo : outAudio;
        const int64_t offset = video ? times.videoOffset : times.audioOffset;
        int64_t& end = video ? videoEnd : audioEnd;
        end = std::max(end, packet->pts + packet->duration);
        packet->pts = av_rescale_q_rnd(packet->pts, in->time_base, out->time_base, KNearest) + offset;
        packet->dts = packet->dts == AV_NOPTS_VALUE
                          ? packet->pts
                          : av_rescale_q_rnd(packet->dts, in->time_base, out->time_base, KNearest) + offset;
        packet->duration = av_rescale_q_rnd(packet->duration, in->time_base, out->time_base, KNearest);
        packet->pos = -1;
        packet->stream_index = out->index;
        if (!video) {
            // A clip's sound starts with the encoder's priming, before the clip's first
            // picture: where that overlaps the end of the sound before it, it cannot be
            // placed and presents nothing of the clip.
            if (times.lastAudioDts != AV_NOPTS_VALUE && packet->dts <= times.lastAudioDts) {
                av_packet_unref(packet.get());
                continue;
            }
            times.lastAudioDts = packet->dts;
        }
        const int result = av_interleaved_write_frame(output, packet.get());
        av_packet_unref(packet.get());
        if (result < 0) {
            LOG_ERROR(QString("ConcatHighlights: error muxing packet, av_interleaved_write_frame failed, %1")
                          .arg(ErrorText(result)));
            return false;
        }
    }
    // The next piece starts after the longer stream of this one.
    const AVRational microseconds = ExportShared::KMicroseconds;
    const int64_t end = std::max(av_rescale_q(videoEnd, piece.video->time_base, microseconds),
                                 av_rescale_q(audioEnd, piece.audio->time_base, microseconds));
    times.videoOffset += av_rescale_q(end, microseconds, outVideo->time_base);
    times.audioOffset += av_rescale_q(end, microseconds, outAudio->time_base);
    return true;
}

// Opens every piece; false, logged with the piece's name, on the first that cannot be used.
bool OpenPieces(const QList<HlTranscodeAnalysisData>& records, std::vector<JoinPiece>& pieces)
{
    pieces.resize(size_t(records.size()));
    for (int i = 0; i < records.size(); ++i) {
        JoinPiece& piece = pieces[size_t(i)];
        if (!piece.file.Open(records.at(i).outputPath, "ConcatHighlights"))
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
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QString(KMixFolderPrefix) + "XXXXXX"));
    if (!folder.isValid()) {
        LOG_ERROR(QString("ConcatHighlights: could not create a temporary folder, %1").arg(folder.errorString()));
        return false;
    }
    // Held while the mix runs, and let go of (made after the folder) before the folder goes.
    QLockFile lock(folder.filePath(KFolderLockName));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        LOG_WARNING(QString("ConcatHighlights: cannot lock %1").arg(folder.path()));
    const QString audioPath = folder.filePath("tmpAudio." + PlainSuffix(musicPath));
    if (!QFile::copy(musicPath, audioPath)) {
        LOG_ERROR(QString("Could not copy audio file %1 to %2").arg(musicPath, audioPath));
        return false;
    }
    const QFileInfo target(output);
    QTemporaryFile mixed(target.dir().filePath("." + target.completeBaseName() + "-XXXXXX.mp4"));
    if (!mixed.open()) {
        LOG_ERROR(QString("ConcatHighlights: could not create a file beside %1, %2").arg(output, mixed.errorString()));
        return false;
    }
    const QString mixedPath = mixed.fileName();
    mixed.close();
    if (!VideoUtils::AddMusicToVideo(output, audioPath, mixedPath, control) || StopRequested(control))
        return false;
    // The mix keeps the joined movie's access rights, not the private ones of a temporary file.
    QFile::setPermissions(mixedPath, QFile::permissions(output));
    if (::rename(QFile::encodeName(mixedPath).constData(), QFile::encodeName(output).constData()) != 0) {
        LOG_ERROR(QString("Could not copy temp video file %1 to %2").arg(mixedPath, output));
        return false;
    }
    // Moved: nothing left for the temporary file to remove.
    mixed.setAutoRemove(false);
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
        joined = OpenPieces(pieces, opened) && out.Create(output, "ConcatHighlights")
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
