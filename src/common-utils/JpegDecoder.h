#pragma once

#include <QByteArray>
#include <QImage>

namespace Varnesk {

// Decodes a JPEG picture held in memory with libjpeg straight into the pixels of a
// QImage::Format_RGB32 picture: no image plug-in to look up, no reader object, no second pass
// over the header and no conversion of the decoded rows afterwards. Made for the small
// preview pictures inside camera movies, read by the hundred for thumbnails; other pictures
// go through PictureReader.
class JpegDecoder
{
public:
    // The picture, or null when the data is no JPEG picture, when its header claims a side
    // beyond `maxSide` or a size beyond PictureReader's bound, or when libjpeg gives up on
    // it. With `minHeight` > 0 the picture is decoded at the smallest of 1/2, 1/4 and 1/8 of
    // its size that keeps it at least that high (libjpeg's scaled inverse DCT: a fraction of
    // the work). Data that ends early or is damaged after the header gives what could be
    // decoded, as Qt's reader does.
    static QImage Decode(const QByteArray& jpeg, int maxSide, int minHeight = 0);
};

} // namespace Varnesk
