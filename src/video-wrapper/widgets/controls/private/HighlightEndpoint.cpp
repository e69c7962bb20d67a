/*
 * One draggable handle at an end of the highlight, drawn as a dot at rest and as a triangle while
 * hovered or dragged. Mouse events become requests to the editor, which gets this handle, the
 * wanted x and whether to commit; the handle's own place changes only through SetPosition. A drag
 * runs from a left press to the left release, and the preview follows it.
 */
#include "HighlightEndpoint.h"

#include "HighlightEditor.h"
#include "Logger.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Varnesk {

namespace {

constexpr int KHalf = HighlightEditor::KBarHeight / 2;

} // namespace

HighlightEndpoint::HighlightEndpoint(QWidget* parent, HighlightEditor* editor, EndpointDirection direction)
    : QWidget(parent)
    , _editor(editor)
{
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgba(0,0,0,0);");
    // Without tracking, moves arrive only while a button is down, and hovering would show no
    // preview.
    setAttribute(Qt::WA_MouseTracking);
    setCursor(Qt::SizeHorCursor);
    // A small triangle in the 16 x 16 box, pointing away from the highlight.
    switch (direction) {
    case EDLeft:
        // The upright edge is at x 10 and the tip at x 5, level with the box's middle at y 8; the
        // right-hand case mirrors this.
        _path.moveTo(10, 5);
        _path.lineTo(10, 11);
        _path.lineTo(5, 8);
        _path.closeSubpath();
        break;
    case EDRight:
        _path.moveTo(6, 5);
        _path.lineTo(6, 11);
        _path.lineTo(11, 8);
        _path.closeSubpath();
        break;
    default:
        LOG_ASSERT(false);
        break;
    }
}

// The point is the handle's centre: with KHalf at 8, x 100 puts the widget at 92 to 108.
void HighlightEndpoint::SetPosition(const QPoint& point)
{
    _position = point;
    setGeometry(point.x() - KHalf, point.y() - KHalf, HighlightEditor::KBarHeight, HighlightEditor::KBarHeight);
    update();
}

void HighlightEndpoint::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    if (_hovered || _editingActive)
        painter.fillPath(_path, Qt::white);
    else
        painter.drawEllipse(QRect(6, 6, 4, 4));
}

void HighlightEndpoint::mousePressEvent(QMouseEvent* event)
{
    if (!_editor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _editingActive = true;
    _editor->UpdateColor(true);
    _editor->ShowScrubPreviewAtX(x() + KHalf);
}

void HighlightEndpoint::mouseMoveEvent(QMouseEvent* event)
{
    if (!_editor)
        return;
    if (_editingActive) {
        UpdateEndpointPos(event, false);
        // Read after the update, so the preview stands at the handle's centre as now placed, not
        // at the pointer.
        _editor->ShowScrubPreviewAtX(x() + KHalf);
        return;
    }
    const QPoint local = event->localPos().toPoint();
    if (rect().contains(local))
        _editor->ShowScrubPreviewAtX(mapToParent(local).x());
}

void HighlightEndpoint::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only if this handle took the press; otherwise it is passed on.
    if (!_editor || event->button() != Qt::LeftButton || !_editingActive) {
        event->ignore();
        return;
    }
    _editor->UpdateColor(false);
    UpdateEndpointPos(event, true);
    _editingActive = false;
}

void HighlightEndpoint::UpdateEndpointPos(QMouseEvent* event, bool commit)
{
    // Parent coordinates stay valid while the handle moves. A pointer left of the parent's edge,
    // say at -12, is sent as 0.
    if (_editor)
        _editor->UpdateEndpoint(this, std::max(0, mapToParent(event->localPos().toPoint()).x()), commit);
}

void HighlightEndpoint::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = rect().contains(mapFromGlobal(QCursor::pos()));
}

void HighlightEndpoint::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Only the hover ends here; _editingActive keeps the triangle during a drag.
    _hovered = false;
    if (_editor)
        _editor->HideScrubPreview();
}

} // namespace Varnesk
