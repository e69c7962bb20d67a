/*
 * Forwards the public skin interface to a shared SkinPrivate, which does the loading, layout and
 * painting. The factories return a Skin only around an implementation that was obtained, and null
 * otherwise. A default-constructed Skin has no implementation: its setters and Render do nothing,
 * and its getters return neutral values. The unit system bypasses the instance and goes to static
 * functions of SkinPrivate.
 */
#include "Skin.h"

#include "Logger.h"
#include "SkinPrivate.h"

#include <QHash>

namespace KVSkinLib {

namespace {
// What the accessors of a skin without an implementation hand out.
const QSizeF KNoSize(-1, -1);
const QPointF KNoPoint(0, 0);
const QString KNoText;
// GetWidgetSetItems returns this list by non-const reference, so whatever a caller adds to it
// stays visible to other skins without an implementation on the same thread. One list per thread
// keeps threads from sharing it.
thread_local QList<QSharedPointer<WidgetSetItem>> sNoSets;
} // namespace

Skin::Skin() = default;

Skin::Skin(QSharedPointer<SkinPrivate> d)
    : d(std::move(d))
{
}

Skin::~Skin() = default;

QSharedPointer<Skin> Skin::Load(QString path)
{
    const QSharedPointer<SkinPrivate> skin = SkinPrivate::Load(path);
    if (!skin) {
        LOG_ASSERT(false);
        return {};
    }
    return QSharedPointer<Skin>::create(skin);
}

QSharedPointer<Skin> Skin::CreateSkin(OverlayType type)
{
    static const QHash<int, QString> files{{OTSpeed, "speed.skin"},
                                           {OTGForce, "gforce.skin"},
                                           {OTAltitude, "altitude.skin"},
                                           {OTHeartRate, "heartrate.skin"},
                                           {OT3DGForce, "3dgforce.skin"},
                                           {OTGpsTrace, "trailblazer.skin"},
                                           {OTGroupBackground, "groupbackground.skin"}};
    // A kind without an entry, such as OTNone or OTGroup, yields an empty string and so a null
    // skin, without reaching the assertion in Load.
    const QString file = files.value(type);
    if (file.isEmpty())
        return {};
    // The leading colon selects Qt's resource system: OTSpeed loads
    // ":/resources/skins/speed.skin".
    return Load(QStringLiteral(":/resources/skins/") + file);
}

QSharedPointer<Skin> Skin::CreateGroupSkin(const QVector<OverlayType>& types)
{
    // The background must stay first, as CreateGroup treats the first skin as such. A type that
    // gives no skin still takes its place as a null pointer, so two types always make a list of
    // three.
    QVector<QSharedPointer<Skin>> skins{CreateSkin(OTGroupBackground)};
    for (OverlayType type : types)
        skins.append(CreateSkin(type));
    return CreateGroup(skins);
}

QSharedPointer<Skin> Skin::CreateGroup(const QVector<QSharedPointer<Skin>>& skins)
{
    const QSharedPointer<SkinPrivate> group = SkinPrivate::CreateGroup(skins);
    if (!group) {
        LOG_ASSERT(false);
        return {};
    }
    return QSharedPointer<Skin>::create(group);
}

void Skin::Render(QPainter* painter, const RenderData& data)
{
    if (d)
        d->Render(painter, data);
}

QImage Skin::ToImage(QImage::Format format)
{
    return d ? d->ToImage(format) : QImage();
}

QRectF Skin::DrawingArea() const
{
    return d ? d->DrawingArea() : QRectF();
}

void Skin::Init(const Varnesk::ActionDataManager* sensorData, HighlightType highlightType)
{
    if (d)
        d->Init(sensorData, highlightType);
}

void Skin::SetViewport(const QRectF& viewport)
{
    if (d)
        d->SetViewport(viewport);
}

QRectF Skin::Viewport() const
{
    // The negative width and height make this rectangle invalid, which tells it apart from a
    // viewport of zero size at the origin.
    return d ? d->Viewport() : QRectF(0, 0, -1, -1);
}

void Skin::Size(const QSizeF& size)
{
    if (d)
        d->Size(size);
}

const QSizeF& Skin::Size() const
{
    // The result is a reference, so the fallback has to be an object that outlives the call; the
    // same holds for OriginPoint, Filepath, Name and Version.
    return d ? d->Size() : KNoSize;
}

void Skin::SetOriginPoint(const QPointF& point)
{
    if (d)
        d->SetOriginPoint(point);
}

const QPointF& Skin::OriginPoint() const
{
    return d ? d->OriginPoint() : KNoPoint;
}

void Skin::SetReferentOrigin(OriginSource corner)
{
    if (d)
        d->SetReferentOrigin(corner);
}

bool Skin::GetSwapWidgetOriginHorizontally() const
{
    return d && d->GetSwapWidgetOriginHorizontally();
}

bool Skin::GetSwapWidgetOriginVertically() const
{
    return d && d->GetSwapWidgetOriginVertically();
}

void Skin::SetCamDataStats(const CamDataStats& stats)
{
    if (d)
        d->SetCamDataStats(stats);
}

QString Skin::GetPersonName()
{
    return d ? d->GetPersonName() : QString();
}

void Skin::SetPersonName(QString name)
{
    if (d)
        d->SetPersonName(name);
}

double Skin::GetWeight()
{
    return d ? d->GetWeight() : 0;
}

void Skin::SetWeight(double weight)
{
    if (d)
        d->SetWeight(weight);
}

const QString& Skin::Filepath() const
{
    return d ? d->Filepath() : KNoText;
}

const QString& Skin::Name() const
{
    return d ? d->Name() : KNoText;
}

const QString& Skin::Version() const
{
    return d ? d->Version() : KNoText;
}

QList<QSharedPointer<WidgetSetItem>>& Skin::GetWidgetSetItems()
{
    return d ? d->GetWidgetSetItems() : sNoSets;
}

MetricSystem Skin::GetMetricSystem()
{
    return SkinPrivate::GetMetricSystem();
}

void Skin::SetMetricSystem(MetricSystem system)
{
    SkinPrivate::SetMetricSystem(system);
}

} // namespace KVSkinLib
