#pragma once

#include "VisualSkinItem.h"

#include <QColor>

namespace KVSkinLib {

// The rounded panel a gauge's number sits on.
class BackgroundItem : public VisualSkinItem
{
public:
    BackgroundItem();
    ~BackgroundItem() override;

    Type getType() const override { return SITBackground; }
    void Render(QPainter* painter, const RenderData& data) const override;

    void SetColor(const QColor& color) { _color = color; }
    const QColor& GetColor() const { return _color; }

private:
    QColor _color{Qt::white};
};

} // namespace KVSkinLib
