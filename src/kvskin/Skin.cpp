#include "Skin.h"

#include "CamData.h"

#include <QPainter>

#include <atomic>

namespace KVSkinLib {

namespace {
// Written by the settings on the main thread, read by skins on any drawing thread.
std::atomic<int> sMetricSystem{MSMetric};

// Placeholder box: a quarter of the picture wide per overlay, a seventh high.
constexpr double KBoxWidthShare = 0.25;
constexpr double KBoxHeightShare = 1.0 / 7.0;

QString TypeName(OverlayType type)
{
    switch (type) {
    case OTSpeed:
        return QStringLiteral("Speed");
    case OTGForce:
        return QStringLiteral("G-force");
    case OTAltitude:
        return QStringLiteral("Altitude");
    case OTHeartRate:
        return QStringLiteral("Heart rate");
    case OT3DGForce:
        return QStringLiteral("3D G-force");
    case OTGpsTrace:
        return QStringLiteral("GPS trace");
    case OTGroupBackground:
        return QStringLiteral("Group");
    default:
        return QString();
    }
}

} // namespace

Skin::Skin(const QVector<OverlayType>& types)
    : _types(types)
{
}

QSharedPointer<Skin> Skin::CreateSkin(OverlayType type)
{
    if (type <= OTNone || type >= OTCount || type == OTGroup)
        return QSharedPointer<Skin>();
    return QSharedPointer<Skin>(new Skin({type}));
}

QSharedPointer<Skin> Skin::CreateGroupSkin(const QVector<OverlayType>& types)
{
    QVector<OverlayType> members{OTGroupBackground};
    for (OverlayType type : types) {
        // A type without a skin of its own is skipped, as a member that cannot be loaded.
        if (CreateSkin(type) && type != OTGroupBackground)
            members.append(type);
    }
    return QSharedPointer<Skin>(new Skin(members));
}

void Skin::SetReferentOrigin(OriginSource origin)
{
    _origin = origin;
}

void Skin::SetViewport(const QRectF& viewport)
{
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return;
    _viewport = viewport;
}

void Skin::Init(const Varnesk::ActionDataManager* data, HighlightType highlightType)
{
    _data = data;
    _highlightType = highlightType;
}

void Skin::Render(QPainter* painter, const RenderData&)
{
    if (!painter || _viewport.width() <= 0 || _viewport.height() <= 0)
        return;

    // A group is as wide as its members (the background is not one of them).
    const int boxes = _types.first() == OTGroupBackground ? qMax(1, _types.size() - 1) : 1;
    const double width = qMin(_viewport.width(), _viewport.width() * KBoxWidthShare * boxes);
    const double height = _viewport.height() * KBoxHeightShare;
    const bool right = _origin == TopRight || _origin == BottomRight;
    const bool top = _origin == TopLeft || _origin == TopRight;
    const QRectF box(right ? _viewport.right() - width : _viewport.left(),
                     top ? _viewport.top() : _viewport.bottom() - height, width, height);

    QStringList names;
    for (OverlayType type : _types) {
        if (type != OTGroupBackground || _types.size() == 1)
            names.append(TypeName(type));
    }

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillRect(box, QColor(0, 0, 0, 128));
    QFont font = painter->font();
    font.setPixelSize(qMax(8, int(height / 4)));
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(box.adjusted(height / 8, 0, -height / 8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      names.join(QStringLiteral(" + ")));
    painter->restore();
}

void Skin::SetMetricSystem(MetricSystem system)
{
    sMetricSystem.store(system);
}

MetricSystem Skin::GetMetricSystem()
{
    return static_cast<MetricSystem>(sMetricSystem.load());
}

} // namespace KVSkinLib
