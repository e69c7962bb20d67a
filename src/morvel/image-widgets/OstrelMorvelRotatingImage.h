#pragma once

#include <QLabel>
#include <QPixmap>

class QPropertyAnimation;

namespace Varnesk {

// The busy indicator: a label that spins its square picture endlessly. The owner sets the
// picture (setPixmap) before starting. It turns only while it is shown: a spin started on a
// page that is not shown, or left running when its page goes, waits without waking the
// program until it is shown again. Main thread only.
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
    // Whether the picture is turning now (started and shown).
    bool IsTurning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool _looping = false; // started and not stopped
    QPropertyAnimation* _animation;
    // The label's picture as it was when the spin first started.
    QPixmap _sourcePixmap;
    // The square on which the rotated picture is drawn, side _canvasSide.
    QPixmap _canvas;
    double _canvasSide = 0;
    int _rotation = 0; // degrees
};

} // namespace Varnesk
