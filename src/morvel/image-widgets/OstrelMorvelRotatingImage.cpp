/*
 * Spins the label's picture by animating the ImageRotation property. Each step draws the saved
 * source, turned, on a larger square canvas, cuts out the middle at the picture's own size and
 * makes that the label's pixmap. Showing and hiding the label resume and pause the animation.
 */
#include "OstrelMorvelRotatingImage.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace Varnesk {

namespace {

constexpr int KTurnDurationMs = 1200;
// The diagonal of the square picture: room for every angle.
constexpr double KSquareRootOfTwo = 1.4142135623730951;

} // namespace

OstrelMorvelRotatingImage::OstrelMorvelRotatingImage(QWidget* parent)
    : QLabel(parent)
    , _animation(new QPropertyAnimation(this, "ImageRotation", this))
{
}

void OstrelMorvelRotatingImage::StartLoop()
{
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    if (picture.isNull())
        return;
    _canvasSide = std::ceil(picture.width() * KSquareRootOfTwo);
    // Kept from the first start only: from then on the label holds turned frames, and turning
    // those again would add up angles and blur.
    if (_sourcePixmap.isNull()) {
        _sourcePixmap = picture;
        _canvas = QPixmap(int(_canvasSide), int(_canvasSide));
    }
    _animation->setStartValue(0);
    // Stops short of 360, which looks the same as 0 and would show that angle twice at each wrap.
    _animation->setEndValue(359);
    _animation->setDuration(KTurnDurationMs);
    _animation->setLoopCount(-1);
    _looping = true;
    _animation->start();
    // Paused only after the start, since a stopped animation cannot be paused; showEvent resumes
    // it.
    if (!isVisible())
        _animation->pause();
}

void OstrelMorvelRotatingImage::Stop()
{
    _looping = false;
    _animation->stop();
}

bool OstrelMorvelRotatingImage::IsTurning() const
{
    return _animation->state() == QAbstractAnimation::Running;
}

void OstrelMorvelRotatingImage::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (_looping && _animation->state() == QAbstractAnimation::Paused)
        _animation->resume();
}

void OstrelMorvelRotatingImage::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    if (_animation->state() == QAbstractAnimation::Running)
        _animation->pause();
}

void OstrelMorvelRotatingImage::setImageRotation(int rotation)
{
    _rotation = rotation;
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    if (_canvas.isNull() || picture.isNull())
        return;
    const int width = picture.width();
    // The canvas is reused, so the former angle has to be wiped first.
    _canvas.fill(Qt::transparent);
    {
        QPainter painter(&_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the canvas centre and then back by half the picture makes it turn
        // about its own middle.
        painter.translate(_canvas.width() / 2.0, _canvas.height() / 2.0);
        painter.rotate(rotation);
        painter.translate(-(width / 2), -(width / 2));
        painter.drawPixmap(0, 0, _sourcePixmap);
    }
    // For a picture 100 wide the canvas side is 142 and the offset 21, which cuts out the central
    // 100 by 100.
    const int offset = int((_canvasSide - width) * 0.5);
    QPixmap frame = _canvas.copy(offset, offset, width, width);
    frame.setDevicePixelRatio(devicePixelRatioF());
    setPixmap(frame);
}

int OstrelMorvelRotatingImage::getImageRotation() const
{
    return _rotation;
}

} // namespace Varnesk
