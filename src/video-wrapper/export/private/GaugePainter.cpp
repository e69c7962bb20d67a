/*
 * Draws gauge skins over decoded yuv420p pictures, touching only the pixels the gauges cover.
 * Prepare places a rectangle for each skin, merges those that overlap and gives each resulting
 * area a transparent layer; it has to succeed before Paint is called. For each picture and area,
 * Paint clears the layer, renders the skins into it, finds the painted columns of each row and
 * blends those into the three planes. The row spans link one picture to the next: they tell Blend
 * what to lay down now and ClearLayer what to wipe next time.
 */
#include "private/GaugePainter.h"

#include "Logger.h"
#include "Skin.h"
#include "private/YuvBlend.h"

#include <QImage>
#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Varnesk {

namespace {

// Division truncates towards zero, so this rounds down only for values from 0 up, which the caller
// ensures with std::max. On a grid of 2, 7 becomes 6.
int AlignDown(int value, int grid)
{
    return value / grid * grid;
}

int AlignUp(int value, int grid)
{
    // On a grid of 2, 7 becomes 8 and 8 stays 8.
    return (value + grid - 1) / grid * grid;
}

// Whether 16 pixels of the layer are all transparent.
bool Blank(const uint32_t* pixels)
{
#if defined(__SSE2__)
    const auto load = [pixels](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at)); };
    const __m128i any = _mm_or_si128(_mm_or_si128(load(0), load(4)), _mm_or_si128(load(8), load(12)));
    // A byte of `any` is zero only if that byte is zero in all four groups of four pixels. The
    // comparison turns each zero byte into 0xff and the mask takes one bit from each of the 16
    // bytes, so 0xffff means nothing is painted.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xffff;
#else
    uint32_t any = 0;
    for (int i = 0; i < 16; ++i)
        any |= pixels[i];
    return any == 0;
#endif
}

} // namespace

GaugePainter::GaugePainter() = default;

// Defined here because the header only forward-declares QImage, and destroying an area's layer
// needs the full type.
GaugePainter::~GaugePainter() = default;

bool GaugePainter::Prepare(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins, int width, int height,
                           AVPixelFormat format, AVColorSpace space, AVColorRange range)
{
    _areas.clear();
    _sourceSpace = space;
    _sourceRange = range;
    // The areas refer to skins by their index in this list, so it is kept as given, null entries
    // included.
    _skins = skins;
    _width = width;
    _height = height;
    _format = format;
    if (format != AV_PIX_FMT_YUV420P || width <= 0 || height <= 0) {
        LOG_ERROR(QString("GaugePainter: cannot paint into pictures of format %1, %2x%3")
                      .arg(int(format))
                      .arg(width)
                      .arg(height));
        return false;
    }
    // The layers are made after this, as merging changes the rectangles they are sized by.
    PlaceAreas(skins);
    for (Area& area : _areas) {
        area.layer = std::make_unique<QImage>(area.written.size(), QImage::Format_ARGB32_Premultiplied);
        if (area.layer->isNull()) {
            LOG_ERROR("GaugePainter: cannot allocate the layer of a gauge's area");
            _areas.clear();
            return false;
        }
        // A new QImage holds undefined pixels, and ClearLayer wipes only what the spans name. The
        // full fill and the empty spans together give the first Paint a layer that is truly
        // transparent.
        area.layer->fill(Qt::transparent);
        area.spans.assign(size_t(area.written.height()), {0, 0});
    }
    return true;
}

void GaugePainter::PlaceAreas(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins)
{
    // Areas start and end on the chroma grid: a chroma sample is either the area's or not.
    const int gridX = 2;
    const int gridY = 2;
    const QRect picture(0, 0, _width, _height);
    for (int i = 0; i < skins.size(); ++i) {
        if (!skins.at(i))
            continue;
        // A skin that reports an empty drawing area gets the whole picture.
        QRect written = picture;
        const QRectF drawn = skins.at(i)->DrawingArea();
        if (!drawn.isEmpty()) {
            // Edges are rounded outwards, first to whole pixels and then to the grid: a drawing
            // from 11.3 to 32.4 gets the columns from 10 up to 34.
            const int left = AlignDown(std::max(0, int(std::floor(drawn.left()))), gridX);
            const int top = AlignDown(std::max(0, int(std::floor(drawn.top()))), gridY);
            // The picture's edge is applied after the rounding, so in a picture of odd width or
            // height an area may end off the grid; Blend allows for such a last row.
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
    // Overlapping gauges share one layer: the later one is painted over the earlier one as it
    // would be on the picture, and the chroma means see both.
    for (bool merged = true; merged;) {
        // The search starts again after each merge, because the larger rectangle may now reach an
        // area that neither part touched. It ends because each merge leaves one area fewer.
        merged = false;
        for (size_t i = 0; i < _areas.size() && !merged; ++i) {
            for (size_t j = i + 1; j < _areas.size() && !merged; ++j) {
                if (!_areas[i].written.intersects(_areas[j].written))
                    continue;
                _areas[i].written = _areas[i].written.united(_areas[j].written);
                _areas[i].skins += _areas[j].skins;
                // Indices are in drawing order, so sorting restores it: {0, 2} joined with {1}
                // gives {0, 1, 2}.
                std::sort(_areas[i].skins.begin(), _areas[i].skins.end());
                _areas.erase(_areas.begin() + long(j));
                merged = true;
            }
        }
    }
}

bool GaugePainter::Paint(AVFrame* picture, const KVSkinLib::RenderData& data)
{
    // Blend works out plane addresses from the prepared rectangles without checking them again, so
    // a smaller picture would be written outside its buffers.
    if (picture->width != _width || picture->height != _height || picture->format != _format) {
        LOG_ERROR("GaugePainter::Paint: the picture is not of the prepared size and format");
        return false;
    }
    const YuvBlend::Matrix& matrix = ColourMatrix(picture, _sourceSpace, _sourceRange);
    for (Area& area : _areas) {
        // This relies on the spans of the previous Paint, so it must run before FindSpans replaces
        // them.
        ClearLayer(area);
        {
            // The inner scope ends the painter before the layer's pixels are read directly.
            QPainter painter(area.layer.get());
            // Skins draw in picture coordinates, while the layer starts at the area's corner.
            painter.translate(-area.written.x(), -area.written.y());
            for (int index : qAsConst(area.skins))
                _skins.at(index)->Render(&painter, data);
        }
        FindSpans(area);
        Blend(area, picture, matrix);
    }
    return true;
}

void GaugePainter::ClearLayer(Area& area)
{
    for (int y = 0; y < area.written.height(); ++y) {
        std::pair<int, int>& span = area.spans[size_t(y)];
        if (span.first < span.second) {
            uint32_t* row = reinterpret_cast<uint32_t*>(area.layer->scanLine(y));
            std::fill(row + span.first, row + span.second, 0u);
        }
        span = {0, 0};
    }
}

void GaugePainter::FindSpans(Area& area)
{
    // A transparent premultiplied pixel is 0 in all four bytes. Rows are scanned 16 pixels at
    // a time from either end: a gauge covers a small part of its rectangle.
    constexpr int KBlock = 16;
    const int width = area.written.width();
    for (int y = 0; y < area.written.height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(area.layer->constScanLine(y));
        int first = 0;
        while (first + KBlock <= width && Blank(row + first))
            first += KBlock;
        while (first < width && !row[first])
            ++first;
        if (first == width) {
            area.spans[size_t(y)] = {0, 0};
            continue;
        }
        int end = width;
        // Staying above `first` keeps the block scan from passing the painted pixel found there,
        // and that pixel also stops the single steps below. In a row of 40 with columns 18 to 21
        // painted, `first` goes 16, 17, 18 and `end` goes 40, 24, 23, 22, giving {18, 22}.
        while (end - KBlock > first && Blank(row + end - KBlock))
            end -= KBlock;
        while (!row[end - 1])
            --end;
        area.spans[size_t(y)] = {first, end};
    }
}

const YuvBlend::Matrix& GaugePainter::ColourMatrix(const AVFrame* picture, AVColorSpace sourceSpace,
                                                   AVColorRange sourceRange)
{
    // A space other than these (BT.2020, ...) does not come with 8-bit 4:2:0 camera pictures:
    // taken as no tag.
    // 1: BT.709, 0: BT.601, -1: no tag.
    const auto bt709Of = [](AVColorSpace space) {
        switch (space) {
        case AVCOL_SPC_BT709: return 1;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_FCC: return 0;
        default: return -1;
        }
    };
    int bt709 = bt709Of(picture->colorspace);
    if (bt709 < 0)
        bt709 = bt709Of(sourceSpace);
    // Untagged: the picture's own height (the story's size, which the movie is written in)
    // decides, as it does for the player.
    if (bt709 < 0)
        bt709 = picture->height >= 720 ? 1 : 0;
    AVColorRange range = picture->color_range;
    if (range == AVCOL_RANGE_UNSPECIFIED)
        range = sourceRange;
    // Anything not tagged as full range counts as limited, including a range named by neither the
    // picture nor the source. An untagged 1280x720 picture thus gets KBt709Limited and an untagged
    // 640x480 one KBt601Limited.
    const bool full = range == AVCOL_RANGE_JPEG;
    if (bt709)
        return full ? YuvBlend::KBt709Full : YuvBlend::KBt709Limited;
    return full ? YuvBlend::KBt601Full : YuvBlend::KBt601Limited;
}

void GaugePainter::Blend(const Area& area, AVFrame* picture, const YuvBlend::Matrix& matrix) const
{
    const QRect& w = area.written;
    const auto layerRow = [&area](int y) { return reinterpret_cast<const uint32_t*>(area.layer->constScanLine(y)); };
    for (int y = 0; y < w.height(); ++y) {
        const std::pair<int, int>& span = area.spans[size_t(y)];
        // The row is widened to ptrdiff_t before it is multiplied, so the offset cannot overflow
        // an int.
        uint8_t* luma = picture->data[0] + ptrdiff_t(w.y() + y) * picture->linesize[0] + w.x();
        YuvBlend::LumaRow(layerRow(y) + span.first, luma + span.first, span.second - span.first, matrix);
    }
    // Each chroma sample covers two rows of two pixels; the layer starts on that grid.
    for (int y = 0; y < w.height(); y += 2) {
        const bool twoRows = y + 1 < w.height();
        std::pair<int, int> span = area.spans[size_t(y)];
        if (twoRows) {
            const std::pair<int, int>& next = area.spans[size_t(y + 1)];
            // An empty row is {0, 0}, and taking the minimum with it would stretch the span to
            // column 0, so the spans are joined only when both rows are painted: {5, 9} and {8,
            // 12} give {5, 12}.
            if (span.first >= span.second)
                span = next;
            else if (next.first < next.second)
                span = {std::min(span.first, next.first), std::max(span.second, next.second)};
        }
        if (span.first >= span.second)
            continue;
        // Chroma samples start on even columns, so a span from 5 is widened to 4; the added pixel
        // is transparent but counts in the sample's mean. With the area at x = 10 this is chroma
        // column 7, and the halving is exact because the area's corner and `first` are both even.
        const int first = span.first & ~1;
        const int chromaRow = (w.y() + y) / 2;
        const int chromaColumn = (w.x() + first) / 2;
        // In an area of odd height the last row has no partner, which the null pointer says.
        YuvBlend::ChromaRow(layerRow(y) + first, twoRows ? layerRow(y + 1) + first : nullptr, span.second - first,
                            picture->data[1] + ptrdiff_t(chromaRow) * picture->linesize[1] + chromaColumn,
                            picture->data[2] + ptrdiff_t(chromaRow) * picture->linesize[2] + chromaColumn, matrix);
    }
}

// There may be fewer rectangles than skins, since overlapping ones are merged and those outside
// the picture have none.
QVector<QRect> GaugePainter::Areas() const
{
    QVector<QRect> areas;
    for (const Area& area : _areas)
        areas << area.written;
    return areas;
}

} // namespace Varnesk
