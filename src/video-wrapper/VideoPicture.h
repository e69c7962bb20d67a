#pragma once

#include <cstddef>
#include <cstdint>

// One decoded picture in the video decoder's picture queue: three planes of YUV 4:2:0.
// The plane pointers come first so that a pointer to the picture can stand for the array
// of three plane pointers the renderer takes.
struct VideoPicture
{
    uint8_t* data[3] = {nullptr, nullptr, nullptr}; // Y, U and V, allocated with av_malloc
    int linesize[3] = {0, 0, 0};                    // bytes per row: width, width/2, width/2
    double pts = 0.0;                               // presentation time in seconds
    double duration = 0.0;                          // display duration in seconds
    int64_t pos = -1;                               // byte position of the frame's packet, -1 when absent
    bool skip = false;                              // discard instead of showing (flush, stop)

    // Allocates the planes for pictures lineSize pixels wide; each chroma plane gets half the
    // luma size (twice what 4:2:0 needs).
    void InitYUVData(int lineSize, int height);
    void FiniYUVData();
};

static_assert(offsetof(VideoPicture, data) == 0, "the renderer takes a picture as its plane pointers");
