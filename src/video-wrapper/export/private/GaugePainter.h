#pragma once

#include "private/FFmpegHolders.h"

#include <QRect>
#include <QSharedPointer>
#include <QVector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <memory>
#include <vector>

struct SwsContext;
class QImage;

namespace KVSkinLib {
class Skin;
struct RenderData;
} // namespace KVSkinLib

namespace Varnesk {

// Paints a story clip's gauges into its planar YUV pictures. Only the rectangles the gauges
// can draw in are converted to RGB, painted and converted back; every other pixel stays as it
// came. Each rectangle is converted with a margin around it, so that the conversions see the
// same neighbours as a conversion of the whole picture would and the gauges' pixels come out
// the same; only the rectangle itself (on the chroma grid) is written back.
// Made and used by one thread.
class GaugePainter
{
public:
    GaugePainter();
    ~GaugePainter();
    GaugePainter(const GaugePainter&) = delete;
    GaugePainter& operator=(const GaugePainter&) = delete;

    // Works out the areas of the skins, already laid out for pictures of that size, and makes
    // their conversions; false, logged, for a format that is not planar YUV or when a
    // conversion or buffer cannot be made.
    bool Prepare(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins, int width, int height,
                 AVPixelFormat format);
    // Paints the skins from `data` into the writable picture of the prepared size and format.
    bool Paint(AVFrame* picture, const KVSkinLib::RenderData& data);
    // The rectangles Paint writes, in picture pixels; none before Prepare.
    QVector<QRect> Areas() const;

private:
    struct SwsFreer
    {
        void operator()(SwsContext* context) const;
    };
    using ScalerPtr = std::unique_ptr<SwsContext, SwsFreer>;

    struct Area
    {
        QRect written;      // on the chroma grid, inside the picture
        QRect converted;    // written with the conversions' margin, inside the picture
        QVector<int> skins; // painted here, in drawing order
        ScalerPtr toRgb;
        ScalerPtr fromRgb;
        FramePtr rgb;
        FramePtr yuv;
        std::unique_ptr<QImage> image; // over rgb's buffer
    };

    // The areas of the skins, merged where their conversions would overlap.
    void PlaceAreas(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins);
    QRect Converted(const QRect& written) const;
    bool MakeConversions(Area& area);

    QVector<QSharedPointer<KVSkinLib::Skin>> _skins;
    std::vector<Area> _areas;
    int _width = 0;
    int _height = 0;
    AVPixelFormat _format = AV_PIX_FMT_NONE;
    int _chromaShiftX = 0;
    int _chromaShiftY = 0;
};

} // namespace Varnesk
