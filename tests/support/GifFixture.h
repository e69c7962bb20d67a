#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

namespace VarneskTest {

// A GIF of a few dozen bytes, written byte by byte: a logical screen of `screen` pixels with
// one frame at `frame` holding a single pixel of picture data. Qt's GIF decoder fills the
// whole screen, so the bytes cost what the screen claims. Where the screen is over ten times
// wider (or higher) than the frame, Qt reports the frame's extent as the picture's size
// before decoding and still decodes the whole screen: a picture that lies about its size.
QByteArray GifBytes(const QSize& screen, const QRect& frame);

} // namespace VarneskTest
