#pragma once

#include <QLabel>
#include <QPixmap>

class QPropertyAnimation;

namespace Varnesk {

// The busy indicator: a label that spins its square picture endlessly. The owner sets the
// picture (setPixmap) before starting. Main thread only.
class OstrelMorvelRotatingImage : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int ImageRotation READ getImageRotation WRITE setImageRotation)
public:
    explicit OstrelMorvelRotatingImage(QWidget* parent = nullptr);

    // Spins the label's picture; without a picture nothing happens.
    void StartLoop();
    // The picture stays at its last angle.
    void Stop();

    void setImageRotation(int rotation);
    int getImageRotation() const;

private:
    QPropertyAnimation* m_animation;
    // The label's picture as it was when the spin first started.
    QPixmap m_sourcePixmap;
    // The square on which the rotated picture is drawn, side m_canvasSide.
    QPixmap m_canvas;
    double m_canvasSide = 0;
    int m_rotation = 0; // degrees
};

} // namespace Varnesk
