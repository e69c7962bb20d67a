#pragma once

#include <QImage>
#include <QPainterPath>
#include <QWidget>

class QGraphicsProxyWidget;

namespace Varnesk {

class HighlightMarker;

// The round badge of a highlight above the play bar: a white circle with a pointer down to
// the bar, a disc in the highlight kind's colour with the kind's icon, and a dark veil.
// Its place, the length of its pointer and its veil are animatable properties. It lives in
// the video scene through a proxy, which owns it; its marker filters its mouse events.
class HighlightPin : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int positionX READ GetPositionX WRITE SetPositionX)
    Q_PROPERTY(int positionY READ GetPositionY WRITE SetPositionY)
    Q_PROPERTY(int pinOffset READ GetPinOffset WRITE SetPinOffset)
    Q_PROPERTY(int alpha READ GetAlpha WRITE SetAlpha)

public:
    static constexpr int KIconRadius = 16;
    static constexpr int KPinRadius = 20;
    static constexpr int KIconCenterYOffset = 38;
    static constexpr int KMaxPinOffset = 25;

    // point: the play-bar point of the highlight's start, in scene coordinates. The marker
    // is not owned; its record's kind picks the icon once, here.
    HighlightPin(QWidget* parent, HighlightMarker* marker, const QPoint& point);

    int GetPositionX() const;
    void SetPositionX(int x);
    int GetPositionY() const;
    void SetPositionY(int y);
    // Places the pin over its play-bar point: 40 x 45 with the circle's centre 38 px above it.
    void PositionUpdated();

    // Distance from the circle's centre down to the pointer's tip: 25 at rest, 20 when the
    // pointer is drawn into the circle. Kept within that range.
    int GetPinOffset() const;
    void SetPinOffset(int offset);
    void UpdatePinPath();
    QPainterPath GetPinPath() const;

    // Strength 0 to 255 of the black veil. Stored only: the scene repaints continuously.
    int GetAlpha() const;
    void SetAlpha(int alpha);

    // Off: nothing is painted (the pin keeps its place and still gets the mouse).
    bool GetDrawPin() const;
    void SetDrawPin(bool draw);

    QGraphicsProxyWidget* GetGraphicsProxyWidget() const;
    void SetGraphicsProxyWidget(QGraphicsProxyWidget* proxy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HighlightMarker* _marker;
    QGraphicsProxyWidget* _proxy = nullptr;
    int _positionX;
    int _positionY;
    int _pinOffset = KMaxPinOffset;
    int _alpha = 0;
    QImage _icon;
    QPainterPath _path;
    bool _drawPin = true;
};

} // namespace Varnesk
