#pragma once

#include <cstdint>

struct AVFrame;

// One decoded picture in the video decoder's picture queue: a reference to the decoder's own
// YUV 4:2:0 frame, taken over without copying its planes. The queue's slots are allocated
// once and hold a reference only while the picture waits to be shown, so the pictures held
// are bounded by the number of slots.
struct VideoPicture
{
    AVFrame* frame = nullptr; // allocated once; holds a reference while queued
    double pts = 0.0;         // presentation time in seconds
    double duration = 0.0;    // display duration in seconds
    int64_t pos = -1;         // byte position of the frame's packet, -1 when absent
    bool skip = false;        // discard instead of showing (flush, stop)

    // Allocates the slot's frame (without planes); false when out of memory.
    bool Init();
    void Fini();
    // Takes over the frame's reference, leaving it blank; drops what the slot held.
    void Take(AVFrame* source);
    // Drops the slot's reference, giving the planes back to the decoder.
    void Release();
};
