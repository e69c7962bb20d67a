#include "VideoPicture.h"

extern "C" {
#include <libavutil/mem.h>
}

void VideoPicture::InitYUVData(int lineSize, int height)
{
    const size_t lumaSize = size_t(lineSize) * size_t(height);
    data[0] = static_cast<uint8_t*>(av_malloc(lumaSize));
    data[1] = static_cast<uint8_t*>(av_malloc(lumaSize / 2));
    data[2] = static_cast<uint8_t*>(av_malloc(lumaSize / 2));
    linesize[0] = lineSize;
    linesize[1] = lineSize / 2;
    linesize[2] = lineSize / 2;
}

void VideoPicture::FiniYUVData()
{
    av_freep(&data[0]);
    av_freep(&data[1]);
    av_freep(&data[2]);
}
