#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class QGraphicsProxyWidget;

namespace Varnesk {

class HighlightEditor;

// The round ball with the highlight kind's icon in the middle of the editor's bar, drawn
// over it. A press plays the highlight from its start, a double click goes back to the
// whole movie. Where the play ball passes beneath it, a dark band crosses it. Lives in the
// video scene through a proxy, which owns it.
class HighlightIcon : public QWidget
{
    Q_OBJECT
public:
    HighlightIcon(QWidget* parent, HighlightEditor* editor);

    // The ball's centre, a scene point.
    void SetPosition(const QPoint& point);
    QPoint GetPosition() const { return _position; }
    // The play ball's centre, a scene point; (0, 0) means none reported yet.
    void SetPlayBallPositionPosition(const QPoint& point);
    QPoint GetPlayBallPosition() const { return _playBallPosition; }

    QGraphicsProxyWidget* GetGraphicsProxyWidget() const { return _proxy; }
    void SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy) { _proxy = proxy; }
    // The editor is going away: never call it again.
    void Detach() { _editor = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint _position;
    QPoint _playBallPosition;
    HighlightEditor* _editor;               // not owned
    QGraphicsProxyWidget* _proxy = nullptr; // not owned
    QImage _icon; // the kind's icon, fetched once: the kind never changes
};

} // namespace Varnesk
