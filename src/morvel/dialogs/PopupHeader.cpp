/*
 * Draws the title text over a styled background and drags the window by keeping the pointer at a
 * fixed distance from the window's corner, measured at the press.
 */
#include "PopupHeader.h"

#include "FontUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

PopupHeader::PopupHeader(QWidget* parent)
    : QWidget(parent)
    , _window(parent)
{
}

void PopupHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QWidget* target = _window ? _window->window() : window();
    // With the window at (100, 100), a press at (130, 110) stores (30, 10); a move to (150, 110)
    // then puts the window at (120, 100).
    _dragOffset = event->globalPos() - target->geometry().topLeft();
}

void PopupHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QWidget* target = _window ? _window->window() : window();
    target->move(event->globalPos() - _dragOffset);
}

void PopupHeader::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent gets its style sheet background only through this
    // call.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    painter.save();
    QFont font("MontserratRegular");
    font.setPointSize(int(16 * Varnesk::FontUtils::GetLogicalScalingFactor()));
    painter.setFont(font);
    painter.setPen(QColor("#444444"));
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, title);
    painter.restore();
}
