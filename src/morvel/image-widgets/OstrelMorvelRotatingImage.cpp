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
    , m_animation(new QPropertyAnimation(this, "ImageRotation", this))
{
}

void OstrelMorvelRotatingImage::StartLoop()
{
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    if (picture.isNull())
        return;
    m_canvasSide = std::ceil(picture.width() * KSquareRootOfTwo);
    if (m_sourcePixmap.isNull()) {
        m_sourcePixmap = picture;
        m_canvas = QPixmap(int(m_canvasSide), int(m_canvasSide));
    }
    m_animation->setStartValue(0);
    m_animation->setEndValue(359);
    m_animation->setDuration(KTurnDurationMs);
    m_animation->setLoopCount(-1);
    m_looping = true;
    m_animation->start();
    if (!isVisible())
        m_animation->pause();
}

void OstrelMorvelRotatingImage::Stop()
{
    m_looping = false;
    m_animation->stop();
}

bool OstrelMorvelRotatingImage::IsTurning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void OstrelMorvelRotatingImage::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (m_looping && m_animation->state() == QAbstractAnimation::Paused)
        m_animation->resume();
}

void OstrelMorvelRotatingImage::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void OstrelMorvelRotatingImage::setImageRotation(int rotation)
{
    m_rotation = rotation;
    const QPixmap picture = pixmap(Qt::ReturnByValue);
    if (m_canvas.isNull() || picture.isNull())
        return;
    const int width = picture.width();
    m_canvas.fill(Qt::transparent);
    {
        QPainter painter(&m_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(m_canvas.width() / 2.0, m_canvas.height() / 2.0);
        painter.rotate(rotation);
        painter.translate(-(width / 2), -(width / 2));
        painter.drawPixmap(0, 0, m_sourcePixmap);
    }
    const int offset = int((m_canvasSide - width) * 0.5);
    QPixmap frame = m_canvas.copy(offset, offset, width, width);
    frame.setDevicePixelRatio(devicePixelRatioF());
    setPixmap(frame);
}

int OstrelMorvelRotatingImage::getImageRotation() const
{
    return m_rotation;
}

} // namespace Varnesk
