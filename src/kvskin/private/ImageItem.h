#pragma once

#include "SkinPicture.h"
#include "VisualSkinItem.h"

#include <QImage>

namespace KVSkinLib {

struct CamData;
struct CamDataStats;

// One picture of a gauge scaled to the item's size; with the control CT_3DGForce also the
// moving ball and bar of the 3D G-force indicator drawn over it.
class ImageItem : public VisualSkinItem
{
public:
    ImageItem();
    explicit ImageItem(const QImage& image);
    ~ImageItem() override;

    Type getType() const override { return SITImage; }
    void Calculate() override;
    void Render(QPainter* painter, const RenderData& data) const override;
    void DrawIndicators(QPainter* painter, const CamData& values, const CamDataStats& stats) const;

    const QImage& GetScaledImage() const { return _scaledImage; }

private:
    QImage _image;
    QImage _scaledImage;
    // The part of the scaled picture that is drawn.
    SkinPicture::Trimmed _drawnImage;
};

} // namespace KVSkinLib
