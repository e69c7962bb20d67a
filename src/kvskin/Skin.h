#pragma once

#include "HighlightType.h"
#include "SkinTypes.h"

#include <QRectF>
#include <QSharedPointer>
#include <QVector>

class QPainter;

namespace Varnesk {
class ActionDataManager;
}

namespace KVSkinLib {

struct RenderData;

// An overlay skin, anchored at one corner of the video picture and drawn from the sensor
// values of each frame. The unit system is one process-wide setting shared by all skins.
//
// Until the skin files are read, every skin is a plain placeholder: a flat translucent box
// labelled with its overlay type at its corner of the viewport; a group skin is one box as
// wide as its members side by side.
class Skin
{
public:
    // The built-in skin of the type (1 to 6 and 8); null for OTNone, OTGroup and any other value.
    static QSharedPointer<Skin> CreateSkin(OverlayType type);
    // One skin of the group background followed by the listed types side by side.
    static QSharedPointer<Skin> CreateGroupSkin(const QVector<OverlayType>& types);

    // The video corner the skin is anchored to.
    void SetReferentOrigin(OriginSource origin);
    // The rectangle of the video picture inside the widget; ignored when its width or height
    // is 0 or less.
    void SetViewport(const QRectF& viewport);
    // The movie's sensor data (may be null) and the highlight's type.
    void Init(const Varnesk::ActionDataManager* data, HighlightType highlightType);
    // Paints the skin inside its viewport.
    void Render(QPainter* painter, const RenderData& data);

    static void SetMetricSystem(MetricSystem system);
    static MetricSystem GetMetricSystem();

private:
    explicit Skin(const QVector<OverlayType>& types);

    QVector<OverlayType> _types; // one type, or a group's members after the background
    OriginSource _origin = BottomLeft;
    QRectF _viewport = QRectF(0, 0, -1, -1);
    const Varnesk::ActionDataManager* _data = nullptr;
    HighlightType _highlightType = HighlightType(0);
};

} // namespace KVSkinLib
