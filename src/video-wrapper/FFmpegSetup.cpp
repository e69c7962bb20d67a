/*
 * Runs the library set-up and fills in the packet queues' sentinel under one once-flag, then
 * raises an atomic flag that can be read without waiting.
 */
#include "FFmpegSetup.h"

#include "FFmpegUtils.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <atomic>
#include <mutex>

namespace Varnesk {

namespace {

std::once_flag sInitOnce;
std::atomic<bool> sInitialized{false};

char sFlushText[] = "FLUSH";

void PrepareFlushPacket()
{
    AVPacket* packet = getFlushPacket();
    *packet = AVPacket{};
    packet->pts = AV_NOPTS_VALUE;
    packet->dts = AV_NOPTS_VALUE;
    packet->pos = -1;
    // The address of this text marks the sentinel; its characters are not payload, hence the size
    // of zero.
    packet->data = reinterpret_cast<uint8_t*>(sFlushText);
    packet->size = 0;
}

} // namespace

void InitializeFFmpeg()
{
    std::call_once(sInitOnce, [] {
        InitFFMPEG();
        PrepareFlushPacket();
        // Set last, so that whoever reads true finds the sentinel filled in as well.
        sInitialized.store(true);
    });
}

bool IsFFmpegInitialized()
{
    return sInitialized.load();
}

} // namespace Varnesk
