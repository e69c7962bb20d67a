/*
 * Keeps two graphics items per stored highlight of one movie in step with the play bar. Init and
 * each change notice for that movie build the markers from the files manager's list, and a layout
 * pass then moves them to the bar position of their start time. Visibility depends on the shown
 * flag and the set of selected ids, and is applied again when either is set or markers are built.
 * Init places nothing, so OnRecalculateLayout has to follow it.
 */
#include "HighlightsHandler.h"

#include "private/HighlightMarkerItem.h"
#include "Logger.h"
#include "MovieStreamer.h"
#include "VideoControls.h"
#include "VideoFilesManager.h"

#include <QDir>
#include <QGraphicsScene>
#include <QPainterPath>

namespace Varnesk {

namespace {

QColor MarkerColour(const KVTag& tag)
{
    const QColor colour = KVTag::GetHighlightColour(HighlightType(tag.type), false);
    return colour.isValid() ? colour : QColor(Qt::white);
}

QUuid TagId(const KVTag& tag)
{
    QUuid id;
    tag.UniqueId(id);
    return id;
}

} // namespace

HighlightsHandler::HighlightsHandler(VideoControls* controls, MovieStreamer* streamer, QGraphicsScene* scene,
                                     QObject* parent)
    : QObject(parent)
    , _controls(controls)
    , _streamer(streamer)
    , _scene(scene)
{
    // Queued: the manager announces changes with the file's lock held, from any thread.
    connect(VideoFilesManager::Instance(), SIGNAL(HighlightsChanged(QString)), this,
            SLOT(OnHighlightsChanged(QString)), Qt::QueuedConnection);
}

HighlightsHandler::~HighlightsHandler()
{
    // The items' click callbacks capture this handler, so they must not stay in the scene after
    // it.
    Deinit();
}

void HighlightsHandler::Init(const QString& videoPath)
{
    _videoPath = videoPath;
    // This only appends: a second Init needs a Deinit first, or the old markers stay beside the
    // new ones.
    CreateMarkers();
}

void HighlightsHandler::CreateMarkers()
{
    QVector<KVTag> tags;
    VideoFilesManager::Instance()->GetHighlights(_videoPath, tags);
    if (!_scene)
        return;
    for (const KVTag& tag : qAsConst(tags)) {
        // Skipped tags leave no gap in the indexes: if the second of three is not in use, index 1
        // is the third.
        if (!tag.IsInUse())
            continue;
        Marker marker;
        marker.tag = tag;
        marker.id = TagId(tag);
        const QColor colour = MarkerColour(tag);
        const QString path = _videoPath;
        auto open = [this, path, tag]() { emit LoadHighlight(path, tag); };

        QPainterPath pin;
        pin.addEllipse(QPointF(0, -KPinHeight), KPinHeadRadius, KPinHeadRadius);
        // The stem runs from y = -26 to -4, where the point's circle of radius 4 begins.
        pin.addRect(QRectF(-1, -KPinHeight, 2, KPinHeight - KPointRadius));
        // Stem and head overlap; the default odd-even rule would leave a hole there.
        pin.setFillRule(Qt::WindingFill);
        marker.pin = new HighlightMarkerItem(pin, colour, open);
        marker.pin->setZValue(KMarkerZOrder);

        QPainterPath point;
        point.addEllipse(QPointF(0, 0), KPointRadius, KPointRadius);
        marker.point = new HighlightMarkerItem(point, colour, open);
        marker.point->setZValue(KMarkerZOrder);

        _scene->addItem(marker.pin);
        _scene->addItem(marker.point);
        _markers.append(marker);
    }
    UpdateVisibility();
}

void HighlightsHandler::Deinit()
{
    for (const Marker& marker : qAsConst(_markers)) {
        // A scene that went first took its items with it.
        if (!_scene)
            break;
        // removeItem hands ownership back, so the delete is ours.
        _scene->removeItem(marker.pin);
        _scene->removeItem(marker.point);
        delete marker.pin;
        delete marker.point;
    }
    // The selection and the shown flag are kept, so rebuilt markers regain their pins by id.
    _markers.clear();
}

void HighlightsHandler::OnRecalculateLayout()
{
    if (!_controls || !_scene)
        return;
    for (const Marker& marker : qAsConst(_markers)) {
        const QPoint position = _controls->GetPositionForTime(marker.tag.start);
        marker.pin->setPos(position);
        marker.point->setPos(position);
    }
}

void HighlightsHandler::Show()
{
    _shown = true;
    UpdateVisibility();
}

void HighlightsHandler::Hide()
{
    _shown = false;
    UpdateVisibility();
}

void HighlightsHandler::HighlightsSelectionChanged(const QList<KVTag>& selected)
{
    _selected.clear();
    for (const KVTag& tag : selected)
        _selected.insert(TagId(tag));
    UpdateVisibility();
}

void HighlightsHandler::UpdateVisibility()
{
    if (!_scene)
        return;
    for (const Marker& marker : qAsConst(_markers)) {
        marker.pin->setVisible(_shown && _selected.contains(marker.id));
        marker.point->setVisible(_shown);
    }
}

bool HighlightsHandler::IsClusterExpanded() const
{
    return false;
}

void HighlightsHandler::ColapseCluster()
{
}

QVector<KVTag> HighlightsHandler::GetHighlights() const
{
    QVector<KVTag> tags;
    for (const Marker& marker : _markers)
        tags.append(marker.tag);
    return tags;
}

bool HighlightsHandler::IsPinShown(int index) const
{
    return index >= 0 && index < _markers.size() && _markers[index].pin->isVisible();
}

QPointF HighlightsHandler::GetPointCentre(int index) const
{
    if (index < 0 || index >= _markers.size())
        return QPointF();
    // The circle is drawn around the item's own origin, so its position is the centre.
    return _markers[index].point->pos();
}

void HighlightsHandler::OnHighlightsChanged(const QString& path)
{
    if (_videoPath.isEmpty() || QDir::cleanPath(path) != QDir::cleanPath(_videoPath))
        return;
    Deinit();
    CreateMarkers();
    // New items sit at the scene's origin until this runs; the signal comes last so that listeners
    // find the markers in place.
    OnRecalculateLayout();
    emit HighlightsReloaded();
}

} // namespace Varnesk
