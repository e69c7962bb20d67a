/*
 * Holds one decoded frame by reference: Init comes before Take, which empties the slot first
 * because av_frame_move_ref overwrites its target.
 */
#include "VideoPicture.h"

extern "C" {
#include <libavutil/frame.h>
}

bool VideoPicture::Init()
{
    if (!frame)
        frame = av_frame_alloc();
    return frame != nullptr;
}

void VideoPicture::Fini()
{
    av_frame_free(&frame);
}

void VideoPicture::Take(AVFrame* source)
{
    av_frame_unref(frame);
    av_frame_move_ref(frame, source);
}

void VideoPicture::Release()
{
    if (frame)
        av_frame_unref(frame);
}
