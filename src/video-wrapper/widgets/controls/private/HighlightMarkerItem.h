#pragma once

#include <QGraphicsPathItem>

#include <functional>

namespace Varnesk {

// A filled outline on the play bar that runs its callback when clicked with the left
// button (the markers' pins and points, the highlight editor's icon).
class HighlightMarkerItem : public QGraphicsPathItem
{
public:
    HighlightMarkerItem(const QPainterPath& outline, const QColor& colour, std::function<void()> onClicked);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::function<void()> _onClicked;
};

} // namespace Varnesk
