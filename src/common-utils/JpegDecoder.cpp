#include "JpegDecoder.h"

#include "Logger.h"
#include "PictureReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace Varnesk {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// What a decode makes, owned by Decode's frame: a jump back from libjpeg skips no destructor.
struct Decoding
{
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    QImage image;
    std::vector<JSAMPROW> rows;
};

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LOG_WARNING(QString("JPEG picture not decoded: ") + text);
    // libjpeg's own would end the process.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LOG_TRACE(QString("JPEG decoder: ") + text);
}

// Everything that outlives a jump back to setjmp lives in `d`, which the caller owns; this
// frame holds nothing with a destructor, and reads nothing it set after a jump.
bool DecodeInto(Decoding* d, const QByteArray& jpeg, int maxSide, int minHeight)
{
    jpeg_decompress_struct* decoder = &d->decoder;
    QImage* image = &d->image;
    if (setjmp(d->errors.jump))
        return false;
    jpeg_create_decompress(decoder);
    jpeg_mem_src(decoder, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(decoder, TRUE) != JPEG_HEADER_OK)
        return false;
    const QSize claimed(int(decoder->image_width), int(decoder->image_height));
    if (claimed.width() > maxSide || claimed.height() > maxSide || !PictureReader::IsWithinBound(claimed))
        return false;
    // Four-component pictures (CMYK) have no conversion to RGB in libjpeg.
    if (decoder->num_components != 1 && decoder->num_components != 3)
        return false;
    decoder->out_color_space = JCS_EXT_BGRA; // the byte order of Format_RGB32 on this machine's words
    decoder->scale_num = 1;
    decoder->scale_denom = 1;
    if (minHeight > 0)
        for (unsigned int denominator = 8; denominator > 1; denominator /= 2)
            if (claimed.height() / int(denominator) >= minHeight) {
                decoder->scale_denom = denominator;
                break;
            }
    jpeg_start_decompress(decoder);
    const QSize size(int(decoder->output_width), int(decoder->output_height));
    if (size.isEmpty() || decoder->output_components != 4) {
        jpeg_abort_decompress(decoder);
        return false;
    }
    *image = QImage(size, QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_abort_decompress(decoder);
        return false;
    }
    // Every row is offered at each call: asked for one row at a time, libjpeg decodes pairs of
    // rows of 4:2:0 pictures into a spare row and copies them out.
    d->rows.resize(size_t(size.height()));
    for (int y = 0; y < size.height(); ++y)
        d->rows[size_t(y)] = image->scanLine(y);
    while (decoder->output_scanline < decoder->output_height) {
        const JDIMENSION done = decoder->output_scanline;
        if (jpeg_read_scanlines(decoder, d->rows.data() + done, decoder->output_height - done) == 0)
            break;
    }
    // libjpeg pads a picture whose data ends early with grey rows itself; rows it did not
    // hand over at all get the same grey rather than whatever the memory held.
    for (int y = int(decoder->output_scanline); y < size.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image->scanLine(y)), size.width(), qRgb(128, 128, 128));
    jpeg_abort_decompress(decoder);
    return true;
}

} // namespace

QImage JpegDecoder::Decode(const QByteArray& jpeg, int maxSide, int minHeight)
{
    if (jpeg.isEmpty())
        return QImage();
    Decoding d;
    d.decoder.err = jpeg_std_error(&d.errors.base);
    d.errors.base.error_exit = ErrorExit;
    d.errors.base.output_message = OutputMessage;
    const bool decoded = DecodeInto(&d, jpeg, maxSide, minHeight);
    jpeg_destroy_decompress(&d.decoder);
    if (!decoded)
        return QImage();
    return d.image;
}

} // namespace Varnesk
