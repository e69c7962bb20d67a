#pragma once

#include <QWidget>

class QGraphicsProxyWidget;

namespace Varnesk {

class HighlightMarker;

// The dot of a highlight on the play bar itself: 8 px in the highlight kind's colour, with
// a dark veil. It lives in the video scene through a proxy, which owns it.
class HighlightPoint : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int alpha READ GetAlpha WRITE SetAlpha)

public:
    static constexpr int KPointRadius = 4;

    // point: the play-bar point of the highlight's start, in scene coordinates. The marker
    // is not owned.
    HighlightPoint(QWidget* parent, HighlightMarker* marker, const QPoint& point);

    QPoint GetPosition() const;
    // Centres the dot on the point.
    void SetPosition(const QPoint& point);

    // Strength 0 to 255 of the black veil. Stored only: the scene repaints continuously.
    int GetAlpha() const;
    void SetAlpha(int alpha);

    QGraphicsProxyWidget* GetGraphicsProxyWidget() const;
    void SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HighlightMarker* _marker;
    QGraphicsProxyWidget* _proxy = nullptr;
    QPoint _position;
    int _alpha = 0;
};

} // namespace Varnesk
