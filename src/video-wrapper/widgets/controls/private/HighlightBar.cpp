/*
 * Paints the highlight's capsule and turns a Control-drag on it into a move of the whole
 * highlight. A press records the pointer and both sides; each move and the release then hand the
 * editor those recorded sides plus the travel, and the release alone commits. The drag code never
 * sets the sides itself: new ones arrive through SetSideLeft and SetSideRight, which refit the
 * widget. Between enter and leave a timer keeps the cursor in step with the Control key.
 */
#include "HighlightBar.h"

#include "HighlightEditor.h"
#include "VideoControls.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Varnesk {

namespace {

constexpr int KHalf = HighlightEditor::KBarHeight / 2;

} // namespace

HighlightBar::HighlightBar(QWidget* parent, HighlightEditor* editor)
    : QWidget(parent)
    , _editor(editor)
{
    setAutoFillBackground(false);
    setStyleSheet("background-color: rgba(0,0,0,0);");
    setAttribute(Qt::WA_MouseTracking);
    _updateTimer.setInterval(KModifierPollMs);
    _updateTimer.setSingleShot(false);
    connect(&_updateTimer, &QTimer::timeout, this, &HighlightBar::OnUpdateTimerTick);
}

void HighlightBar::SetSideLeft(const QPoint& point)
{
    _sideLeft = point;
    UpdateGeometry();
}

void HighlightBar::SetSideRight(const QPoint& point)
{
    _sideRight = point;
    UpdateGeometry();
}

// With KHalf at 8, sides at x 100 and 300 give a widget from x 92, 216 wide: the extra 8 at each
// end hold the round caps.
void HighlightBar::UpdateGeometry()
{
    // Both ends lie on the bar's centre line; the left point's y serves for both.
    setGeometry(_sideLeft.x() - KHalf, _sideLeft.y() - KHalf, _sideRight.x() - _sideLeft.x() + 2 * KHalf,
                HighlightEditor::KBarHeight);
    update();
}

// A null editor makes the paint, mouse and timer handlers return early, so the widget may outlive
// its editor.
void HighlightBar::Detach()
{
    _updateTimer.stop();
    _editor = nullptr;
}

void HighlightBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!_editor)
        return;
    const int length = _sideRight.x() - _sideLeft.x();
    const int height = HighlightEditor::KBarHeight;
    QPainterPath path;
    // The caps overlap the rectangle; the default odd-even rule would leave holes there.
    path.setFillRule(Qt::WindingFill);
    path.addRect(QRectF(KHalf, 0, length, height));
    path.addEllipse(QRectF(0, 0, height, height));
    path.addEllipse(QRectF(length, 0, height, height));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, _editor->GetColor());
}

void HighlightBar::mousePressEvent(QMouseEvent* event)
{
    // Control alone: Shift, Alt or Meta with it leave the press to what lies below.
    if (!_editor || event->button() != Qt::LeftButton || event->modifiers() != Qt::ControlModifier) {
        event->ignore();
        return;
    }
    _editingBothSides = true;
    _editor->OverrideCursor(VideoControls::CO_ClosedHand);
    // Kept in parent coordinates, since local ones would shift as the bar moves under the pointer.
    _pressX = mapToParent(event->localPos().toPoint()).x();
    _pressSideLeftX = _sideLeft.x();
    _pressSideRightX = _sideRight.x();
    _editor->UpdateColor(true);
    event->accept();
}

void HighlightBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!_editor)
        return;
    if (_editingBothSides)
        UpdateEndpointsPos(event, false);
    // A drag keeps the preview going even when the pointer is off the bar.
    const QPoint local = event->localPos().toPoint();
    if (rect().contains(local) || _editingBothSides)
        _editor->ShowScrubPreviewAtX(local.x() + x());
}

void HighlightBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_editor || event->button() != Qt::LeftButton || !_editingBothSides) {
        event->ignore();
        return;
    }
    _editor->UpdateColor(false);
    _editingBothSides = false;
    _editor->OverrideCursor(VideoControls::CO_None);
    UpdateEndpointsPos(event, true);
}

void HighlightBar::UpdateEndpointsPos(QMouseEvent* event, bool commit)
{
    if (!_editor)
        return;
    // Travel counts from the press, not the last move, so steps don't add up errors: pressed at
    // 150 and now at 170, sides 100 and 300 become 120 and 320.
    const int dx = mapToParent(event->localPos().toPoint()).x() - _pressX;
    _editor->UpdateEndpoints(std::max(0, _pressSideLeftX + dx), std::max(0, _pressSideRightX + dx), commit);
}

void HighlightBar::OnUpdateTimerTick()
{
    if (!_editor)
        return;
    // Asks for the keys held right now; keyboardModifiers() would give the state as of the last
    // event received.
    const bool controlAlone = QGuiApplication::queryKeyboardModifiers() == Qt::ControlModifier;
    // Acts on a change only, so a held key does not set the cursor again at each tick.
    if (_modifierActive && !controlAlone) {
        _editor->OverrideCursor(VideoControls::CO_None);
        _modifierActive = false;
    } else if (!_modifierActive && controlAlone) {
        _editor->OverrideCursor(VideoControls::CO_OpenHand);
        _modifierActive = true;
    }
}

void HighlightBar::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (_editor)
        _updateTimer.start();
}

void HighlightBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!_editor)
        return;
    _editor->HideScrubPreview();
    _updateTimer.stop();
    _editor->OverrideCursor(VideoControls::CO_None);
    // Polling has stopped, so the flag is cleared here; the next enter then detects a held Control
    // afresh.
    _modifierActive = false;
}

} // namespace Varnesk
