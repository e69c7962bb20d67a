/*
 * Pairs a left press with the following release to emit MouseClick.
 */
#include "HeaderLabel.h"

#include <QMouseEvent>

namespace Varnesk {

HeaderLabel::HeaderLabel(QWidget* parent)
    : QLabel(parent)
{
}

HeaderLabel::HeaderLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

void HeaderLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _pressed = true;
    QLabel::mousePressEvent(event);
}

void HeaderLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends the release here even when the cursor has left the label, so its position
        // decides whether the click counts.
        if (_pressed && rect().contains(event->pos()))
            emit MouseClick();
        _pressed = false;
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace Varnesk
