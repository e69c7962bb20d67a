#pragma once

#include <QPainterPath>
#include <QWidget>

namespace Varnesk {

// The circular handle on the scrub bar: a half-transparent ring with a white dot inside.
class PlayBallWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int KPlayBallRadius = 10;
    static constexpr int KPlayBallBorder = 2;
    static constexpr int KPlayBallInnerDiameter = 16;

    explicit PlayBallWidget(QWidget* parent = nullptr);

    // Centres the ball on centre (in its parent's coordinates).
    void SetPosition(const QPoint& centre);
    QPoint GetPosition() const { return _position; }

    // The white dot; the controls clear it while a highlight plays, leaving the ring alone.
    bool innerDot = true;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint _position;
    QPainterPath _outline;
};

} // namespace Varnesk
