#include "private/GaugePainter.h"

#include "Logger.h"
#include "Skin.h"

#include <QImage>
#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace Varnesk {

namespace {

// Picture pixels converted around a written rectangle: the conversions' filters reach a few
// pixels past a pixel, so the pixels written see what they see in the whole picture.
constexpr int KConversionMargin = 16;
// The converted rectangle starts on this grid across (which keeps the planes' rows aligned for
// the conversions' vector code) and ends on the other.
constexpr int KConvertedStartX = 32;
constexpr int KConvertedGrid = 16;

int AlignDown(int value, int grid)
{
    return value / grid * grid;
}

int AlignUp(int value, int grid)
{
    return (value + grid - 1) / grid * grid;
}

// Bytes per pixel of a plane of a planar format; 0 for a plane the format does not have.
int PixelStep(const AVPixFmtDescriptor* desc, int plane)
{
    for (int c = 0; c < desc->nb_components; ++c) {
        if (desc->comp[c].plane == plane)
            return desc->comp[c].step;
    }
    return 0;
}

} // namespace

void GaugePainter::SwsFreer::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

GaugePainter::GaugePainter() = default;

GaugePainter::~GaugePainter() = default;

bool GaugePainter::Prepare(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins, int width, int height,
                           AVPixelFormat format)
{
    _areas.clear();
    _skins = skins;
    _width = width;
    _height = height;
    _format = format;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    constexpr uint64_t KNotPlanarYuv =
        AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM
        | AV_PIX_FMT_FLAG_FLOAT;
    if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || (desc->flags & KNotPlanarYuv) || desc->nb_components < 3
        || width <= 0 || height <= 0) {
        LOG_ERROR(QString("GaugePainter: cannot paint into pictures of format %1, %2x%3")
                      .arg(int(format))
                      .arg(width)
                      .arg(height));
        return false;
    }
    _chromaShiftX = desc->log2_chroma_w;
    _chromaShiftY = desc->log2_chroma_h;
    PlaceAreas(skins);
    for (Area& area : _areas) {
        if (!MakeConversions(area)) {
            _areas.clear();
            return false;
        }
    }
    return true;
}

QRect GaugePainter::Converted(const QRect& written) const
{
    const int left = std::max(0, AlignDown(written.left() - KConversionMargin, KConvertedStartX));
    const int top = std::max(0, AlignDown(written.top() - KConversionMargin, KConvertedGrid));
    const int right = std::min(_width, AlignUp(written.left() + written.width() + KConversionMargin, KConvertedGrid));
    const int bottom =
        std::min(_height, AlignUp(written.top() + written.height() + KConversionMargin, KConvertedGrid));
    return QRect(left, top, right - left, bottom - top);
}

void GaugePainter::PlaceAreas(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins)
{
    const int gridX = 1 << _chromaShiftX;
    const int gridY = 1 << _chromaShiftY;
    const QRect picture(0, 0, _width, _height);
    for (int i = 0; i < skins.size(); ++i) {
        if (!skins.at(i))
            continue;
        QRect written = picture;
        const QRectF drawn = skins.at(i)->DrawingArea();
        if (!drawn.isEmpty()) {
            const int left = AlignDown(std::max(0, int(std::floor(drawn.left()))), gridX);
            const int top = AlignDown(std::max(0, int(std::floor(drawn.top()))), gridY);
            const int right = std::min(_width, AlignUp(int(std::ceil(drawn.right())), gridX));
            const int bottom = std::min(_height, AlignUp(int(std::ceil(drawn.bottom())), gridY));
            written = QRect(left, top, right - left, bottom - top);
        }
        if (written.width() <= 0 || written.height() <= 0)
            continue; // drawn outside the picture
        Area area;
        area.written = written;
        area.skins << i;
        _areas.push_back(std::move(area));
    }
    // Two areas whose conversions overlap become one: the second would read pixels the first
    // has already painted.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < _areas.size() && !merged; ++i) {
            for (size_t j = i + 1; j < _areas.size() && !merged; ++j) {
                if (!Converted(_areas[i].written).intersects(Converted(_areas[j].written)))
                    continue;
                _areas[i].written = _areas[i].written.united(_areas[j].written);
                _areas[i].skins += _areas[j].skins;
                std::sort(_areas[i].skins.begin(), _areas[i].skins.end());
                _areas.erase(_areas.begin() + long(j));
                merged = true;
            }
        }
    }
    for (Area& area : _areas)
        area.converted = Converted(area.written);
}

bool GaugePainter::MakeConversions(Area& area)
{
    const int width = area.converted.width();
    const int height = area.converted.height();
    // 32-bit pixels in the machine's word order (AV_PIX_FMT_RGB32 is QImage::Format_RGB32):
    // Qt paints them without converting every span, and swscale converts them with its
    // vector code. The converter's alpha is 255 throughout, as Format_RGB32 wants.
    area.toRgb.reset(sws_getContext(width, height, _format, width, height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
    area.fromRgb.reset(sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, _format, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
    area.rgb = MakeFrame();
    area.yuv = MakeFrame();
    if (!area.toRgb || !area.fromRgb || !area.rgb || !area.yuv) {
        LOG_ERROR("GaugePainter: cannot make the conversions of a gauge's area");
        return false;
    }
    area.rgb->format = AV_PIX_FMT_RGB32;
    area.yuv->format = _format;
    for (AVFrame* frame : {area.rgb.get(), area.yuv.get()}) {
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            LOG_ERROR("GaugePainter: cannot allocate the buffers of a gauge's area");
            return false;
        }
    }
    // The painter draws straight into the RGB buffer: no row copies either way.
    area.image = std::make_unique<QImage>(area.rgb->data[0], width, height, area.rgb->linesize[0],
                                          QImage::Format_RGB32);
    return true;
}

bool GaugePainter::Paint(AVFrame* picture, const KVSkinLib::RenderData& data)
{
    if (picture->width != _width || picture->height != _height || picture->format != _format) {
        LOG_ERROR("GaugePainter::Paint: the picture is not of the prepared size and format");
        return false;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(_format);
    // Where (x, y) of the picture lies in plane `plane` of `data` with rows of `linesize`.
    const auto at = [this, desc](uint8_t* const data[], const int linesize[], int plane, int x, int y) {
        const bool chroma = plane == 1 || plane == 2;
        const int px = chroma ? x >> _chromaShiftX : x;
        const int py = chroma ? y >> _chromaShiftY : y;
        return data[plane] + ptrdiff_t(py) * linesize[plane] + ptrdiff_t(px) * PixelStep(desc, plane);
    };
    for (Area& area : _areas) {
        const QRect& c = area.converted;
        const uint8_t* source[4] = {};
        for (int plane = 0; plane < 4 && picture->data[plane]; ++plane)
            source[plane] = at(picture->data, picture->linesize, plane, c.x(), c.y());
        if (sws_scale(area.toRgb.get(), source, picture->linesize, 0, c.height(), area.rgb->data,
                      area.rgb->linesize)
            <= 0) {
            LOG_ERROR("GaugePainter::Paint: the conversion to RGB failed");
            return false;
        }
        {
            QPainter painter(area.image.get());
            painter.translate(-c.x(), -c.y());
            for (int index : qAsConst(area.skins))
                _skins.at(index)->Render(&painter, data);
        }
        if (sws_scale(area.fromRgb.get(), area.rgb->data, area.rgb->linesize, 0, c.height(), area.yuv->data,
                      area.yuv->linesize)
            <= 0) {
            LOG_ERROR("GaugePainter::Paint: the conversion back from RGB failed");
            return false;
        }
        // Only the written rectangle goes back into the picture.
        const QRect& w = area.written;
        for (int plane = 0; plane < 4 && picture->data[plane]; ++plane) {
            const bool chroma = plane == 1 || plane == 2;
            const int shiftX = chroma ? _chromaShiftX : 0;
            const int shiftY = chroma ? _chromaShiftY : 0;
            const int columns = AV_CEIL_RSHIFT(w.x() + w.width(), shiftX) - (w.x() >> shiftX);
            const int rows = AV_CEIL_RSHIFT(w.y() + w.height(), shiftY) - (w.y() >> shiftY);
            av_image_copy_plane(at(picture->data, picture->linesize, plane, w.x(), w.y()), picture->linesize[plane],
                                at(area.yuv->data, area.yuv->linesize, plane, w.x() - c.x(), w.y() - c.y()),
                                area.yuv->linesize[plane], columns * PixelStep(desc, plane), rows);
        }
    }
    return true;
}

QVector<QRect> GaugePainter::Areas() const
{
    QVector<QRect> areas;
    for (const Area& area : _areas)
        areas << area.written;
    return areas;
}

} // namespace Varnesk
