#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QGraphicsProxyWidget;

namespace Varnesk {

class HighlightEditor;

// The capsule in the highlight's colour between the start and the end handle on the play
// bar. A left press with Control held (and nothing else) drags the whole highlight; any
// other press goes on to what lies below. While the pointer is over it, the keyboard is
// polled every 200 ms so that Control alone shows the open hand. Lives in the video scene
// through a proxy, which owns it; all limits and writing are its editor's.
class HighlightBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int KModifierPollMs = 200;

    HighlightBar(QWidget* parent, HighlightEditor* editor);

    // Scene points of the start and the end handle; the bar spans them, 16 px high.
    void SetSideLeft(const QPoint& point);
    QPoint GetSideLeft() const { return _sideLeft; }
    void SetSideRight(const QPoint& point);
    QPoint GetSideRight() const { return _sideRight; }

    bool IsEditingBothSidesActive() const { return _editingBothSides; }
    // Moves both sides by the mouse's travel since the press.
    void UpdateEndpointsPos(QMouseEvent* event, bool commit);

    QGraphicsProxyWidget* GetGraphicsProxyWidget() const { return _proxy; }
    void SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy) { _proxy = proxy; }
    // The editor is going away: stop polling and never call it again.
    void Detach();

public slots:
    void OnUpdateTimerTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateGeometry();

    QTimer _updateTimer;
    bool _modifierActive = false;
    QPoint _sideLeft;
    QPoint _sideRight;
    bool _editingBothSides = false;
    int _pressX = 0;
    int _pressSideLeftX = 0;
    int _pressSideRightX = 0;
    HighlightEditor* _editor;              // not owned
    QGraphicsProxyWidget* _proxy = nullptr; // not owned
};

} // namespace Varnesk
