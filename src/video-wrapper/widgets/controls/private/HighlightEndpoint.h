#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QWidget>

class QGraphicsProxyWidget;

namespace Varnesk {

class HighlightEditor;

// The 16 x 16 handle at one end of the highlight editor's bar: a white dot at rest, a white
// arrow pointing outwards while hovered or dragged. Dragging it trims that end. Lives in the
// video scene through a proxy, which owns it; all limits and writing are its editor's.
class HighlightEndpoint : public QWidget
{
    Q_OBJECT
public:
    enum EndpointDirection { EDLeft = 0, EDRight = 1 };

    HighlightEndpoint(QWidget* parent, HighlightEditor* editor, EndpointDirection direction);

    // The handle's centre, a scene point.
    void SetPosition(const QPoint& point);
    QPoint GetPosition() const { return _position; }

    bool IsEditingActive() const { return _editingActive; }
    bool IsHovered() const { return _hovered; }
    void UpdateEndpointPos(QMouseEvent* event, bool commit);

    QGraphicsProxyWidget* GetGraphicsProxyWidget() const { return _proxy; }
    void SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy) { _proxy = proxy; }
    // The editor is going away: never call it again.
    void Detach() { _editor = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPoint _position;
    HighlightEditor* _editor;               // not owned
    QGraphicsProxyWidget* _proxy = nullptr; // not owned
    bool _editingActive = false;
    bool _hovered = false;
    QPainterPath _path;
};

} // namespace Varnesk
