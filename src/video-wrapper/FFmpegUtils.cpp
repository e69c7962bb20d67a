#include "FFmpegUtils.h"

#include "Logger.h"

#include <QFile>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavdevice/avdevice.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstring>

namespace Varnesk {

const AVRational NegativeQ = {-1, 1};

namespace {

// Never handed to FFmpeg for freeing: its data pointer only marks the sentinel.
AVPacket sFlushPacket = {};

} // namespace

QByteArray FfmpegFileName(const QString& path)
{
    return QByteArrayLiteral("file:") + QFile::encodeName(path);
}

int OpenMp4Input(AVFormatContext** ctx, const char* name)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int result = avformat_open_input(ctx, name, av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    return result;
}

void InitFFMPEG()
{
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    // Codec, format and filter registration happen inside FFmpeg itself; network set-up is
    // left out on purpose because movies are only ever read from local files.
    avdevice_register_all();
    LOG_MESSAGE("FFMPEG library initialized.");
}

QString FFMPEGErrorToString(int code)
{
    char buffer[1024] = {};
    if (av_strerror(code, buffer, sizeof(buffer)) < 0) {
        const char* text = std::strerror(-code);
        return text ? QString::fromLocal8Bit(text) : QString("");
    }
    return QString::fromUtf8(buffer);
}

AVPacket* getFlushPacket()
{
    return &sFlushPacket;
}

} // namespace Varnesk
