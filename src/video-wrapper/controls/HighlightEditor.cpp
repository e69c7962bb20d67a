/*
 * Builds four graphics items for one highlight and keeps them in line with the play bar. The
 * constructor fixes the colour and the trim range; Init creates the items and hands them to the
 * scene, and OnRecalculateLayout then places them from the tag's current times. Init, Deinit and
 * the destructor all clear up through RemoveItems, and pressing the icon reports the movie's path
 * through BackToMovie.
 */
#include "HighlightEditor.h"

#include "private/HighlightMarkerItem.h"
#include "Logger.h"
#include "MovieStreamer.h"
#include "VideoControls.h"

#include <QGraphicsScene>
#include <QPainterPath>

#include <algorithm>

namespace Varnesk {

HighlightEditor::HighlightEditor(QObject* parent, VideoControls* controls, MovieStreamer* streamer, KVTag& tag)
    : QObject(parent)
    , _controls(controls)
    , _streamer(streamer)
    , _tag(tag)
{
    _colour = KVTag::GetHighlightColour(HighlightType(tag.type), false);
    if (!_colour.isValid())
        _colour = Qt::white;
    // Worked out once, so later changes to the tag do not move the range. A highlight from 3 to 12
    // s in a 15 s movie gets 0 to 15 s: -2 is raised to 0 and 17 cut to the duration. Without a
    // streamer only the lower limit is clamped.
    _minStartTime = std::max(0.0f, tag.start - KRangeMarginSeconds);
    _maxEndTime = tag.end + KRangeMarginSeconds;
    if (streamer)
        _maxEndTime = std::min(_maxEndTime, static_cast<float>(streamer->Duration()));
}

HighlightEditor::~HighlightEditor()
{
    RemoveItems();
}

void HighlightEditor::Init(const QString& videoPath, QGraphicsScene* scene)
{
    LOG_ASSERT(scene);
    if (!scene)
        return;
    // A repeated Init must drop the earlier items first, or their pointers would be overwritten
    // while they stay in the scene.
    RemoveItems();
    _videoPath = videoPath;
    _scene = scene;

    QPainterPath bar;
    // One unit wide for now; OnRecalculateLayout gives the bar its real width.
    bar.addRect(QRectF(0, -KBarHeight / 2.0, 1, KBarHeight));
    _bar = new HighlightMarkerItem(bar, _colour, nullptr);
    _bar->setZValue(VideoControls::KHlEditorBarZOrder);
    _bar->setOpacity(0.6);

    QPainterPath endPoint;
    endPoint.addRoundedRect(QRectF(-KEndPointWidth / 2.0, -KEndPointHeight / 2.0, KEndPointWidth, KEndPointHeight), 2, 2);
    _leftEndPoint = new HighlightMarkerItem(endPoint, _colour, nullptr);
    _rightEndPoint = new HighlightMarkerItem(endPoint, _colour, nullptr);
    _leftEndPoint->setZValue(VideoControls::KHlEditorEndpointZOrder);
    _rightEndPoint->setZValue(VideoControls::KHlEditorEndpointZOrder);

    QPainterPath icon;
    icon.addEllipse(QPointF(0, 0), KIconRadius, KIconRadius);
    const QString path = videoPath;
    _icon = new HighlightMarkerItem(icon, _colour, [this, path]() { emit BackToMovie(path); });
    _icon->setZValue(VideoControls::KHlEditorIconZOrder);

    for (QGraphicsItem* item : {_bar, _leftEndPoint, _rightEndPoint, _icon})
        scene->addItem(item);
}

void HighlightEditor::Deinit(QGraphicsScene* scene)
{
    LOG_ASSERT(!_scene || scene == _scene);
    RemoveItems();
}

void HighlightEditor::RemoveItems()
{
    // A scene that went first took its items with it.
    if (_scene) {
        for (QGraphicsItem* item : {_bar, _leftEndPoint, _rightEndPoint, _icon}) {
            if (!item)
                continue;
            // removeItem passes ownership back to the caller, hence the delete.
            _scene->removeItem(item);
            delete item;
        }
    }
    _bar = _leftEndPoint = _rightEndPoint = _icon = nullptr;
    _scene = nullptr;
}

void HighlightEditor::OnRecalculateLayout()
{
    // Init creates the four items together, so a bar means the other three exist as well.
    if (!_controls || !_bar)
        return;
    const QPoint left = _controls->GetPositionForTime(_tag.start);
    const QPoint right = _controls->GetPositionForTime(_tag.end);
    auto* bar = static_cast<HighlightMarkerItem*>(_bar);
    QPainterPath outline;
    // The outline starts at x = 0 and the item is moved to the start: with ends at 100 and 160 it
    // is 60 wide, placed at 100. An end left of the start gives width 0.
    outline.addRect(QRectF(0, -KBarHeight / 2.0, std::max(0, right.x() - left.x()), KBarHeight));
    bar->setPath(outline);
    bar->setPos(left);
    _leftEndPoint->setPos(left);
    _rightEndPoint->setPos(right);
    // Scene y grows downwards, so subtracting lifts the icon.
    _icon->setPos(left - QPoint(0, KIconLift));
}

void HighlightEditor::OnPlayBallPositionChanged(const QPoint& centre)
{
    _playBallPosition = centre;
}

void HighlightEditor::Show()
{
    for (QGraphicsItem* item : {_bar, _leftEndPoint, _rightEndPoint, _icon})
        if (item)
            item->show();
}

void HighlightEditor::Hide()
{
    for (QGraphicsItem* item : {_bar, _leftEndPoint, _rightEndPoint, _icon})
        if (item)
            item->hide();
}

} // namespace Varnesk
