#pragma once

#include <QRect>
#include <QSharedPointer>
#include <QVector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <memory>
#include <utility>
#include <vector>

struct AVFrame;
class QImage;

namespace KVSkinLib {
class Skin;
struct RenderData;
} // namespace KVSkinLib

namespace Varnesk {

namespace YuvBlend {
struct Matrix;
}

// Paints a story clip's gauges into its yuv420p pictures, as ffmpeg's overlay filter lays a
// transparent picture over a movie. The gauges are painted into a transparent layer the size
// of their rectangle, and the layer is laid over the picture (YuvBlend). Pixels the gauges
// leave untouched keep the decoder's values bit for bit. The gauges' colours are turned into
// YUV by the matrix and range the picture is shown by (ColourMatrix).
// Made and used by one thread.
class GaugePainter
{
public:
    GaugePainter();
    ~GaugePainter();
    GaugePainter(const GaugePainter&) = delete;
    GaugePainter& operator=(const GaugePainter&) = delete;

    // Works out the areas of the skins, already laid out for pictures of that size, and makes
    // their layers; false, logged, for pictures that are not yuv420p (every story clip is) or
    // when a layer cannot be made. `space` and `range` are the source movie's tags, for
    // pictures that carry none of their own.
    bool Prepare(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins, int width, int height,
                 AVPixelFormat format, AVColorSpace space = AVCOL_SPC_UNSPECIFIED,
                 AVColorRange range = AVCOL_RANGE_UNSPECIFIED);
    // Paints the skins from `data` into the writable picture of the prepared size and format.
    bool Paint(AVFrame* picture, const KVSkinLib::RenderData& data);
    // The rectangles Paint may write, in picture pixels, on the chroma grid; none before
    // Prepare.
    QVector<QRect> Areas() const;

    // The matrix a player shows `picture` by: the picture's own colour space and range; where
    // it names none, the source's; where that names none either, what players take for a movie
    // without tags: BT.709 for HD pictures (720 rows and more), BT.601 below, limited range.
    static const YuvBlend::Matrix& ColourMatrix(const AVFrame* picture, AVColorSpace sourceSpace,
                                                AVColorRange sourceRange);

private:
    struct Area
    {
        QRect written;                 // on the chroma grid, inside the picture
        QVector<int> skins;            // painted here, in drawing order
        std::unique_ptr<QImage> layer; // premultiplied ARGB, the size of `written`
        // Per row of the layer, the columns [first, end) that hold painted pixels; empty
        // (first == end) for a row painted nowhere. Outside them the layer is transparent.
        std::vector<std::pair<int, int>> spans;
    };

    // The areas of the skins, merged where they overlap.
    void PlaceAreas(const QVector<QSharedPointer<KVSkinLib::Skin>>& skins);
    // Makes the area's layer transparent again, where the last painting left pixels.
    static void ClearLayer(Area& area);
    // Finds the columns of each of the layer's rows that the painting reached.
    static void FindSpans(Area& area);
    // Lays the area's painted layer over the picture's planes.
    void Blend(const Area& area, AVFrame* picture, const YuvBlend::Matrix& matrix) const;

    QVector<QSharedPointer<KVSkinLib::Skin>> _skins;
    std::vector<Area> _areas;
    int _width = 0;
    int _height = 0;
    AVPixelFormat _format = AV_PIX_FMT_NONE;
    AVColorSpace _sourceSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange _sourceRange = AVCOL_RANGE_UNSPECIFIED;
};

} // namespace Varnesk
