#pragma once

#include <QByteArray>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVPacket;

namespace Varnesk {

// The frame rate reported for a stream the movie does not have.
extern const AVRational NegativeQ;

// One-time set-up of the FFmpeg libraries; only InitializeFFmpeg calls it.
void InitFFMPEG();

// The text of an FFmpeg error code (falls back to the C library's text).
QString FFMPEGErrorToString(int code);

// What the export steps hand FFmpeg as a file name: the bytes QFile itself uses for the path,
// behind the file protocol so that no part of the name is read as another protocol.
QByteArray FfmpegFileName(const QString& path);

// Opens a movie of the export steps for reading (avformat_open_input's result): the MP4
// demuxer only (playlists name further files) and the file protocol only. `name` as made by
// FfmpegFileName.
int OpenMp4Input(AVFormatContext** ctx, const char* name);

// The process-wide FLUSH sentinel pushed through the packet queues. A packet is the
// sentinel when its data pointer equals the sentinel's; it is never freed or changed.
AVPacket* getFlushPacket();

} // namespace Varnesk
