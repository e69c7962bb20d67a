/*
 * Paints a bubble with an arrow behind the form's text label and places it relative to a target
 * widget. The target is held by a guarded pointer, so it may be destroyed first; the bubble moves
 * only when Reposition is called.
 */
#include "RegistrationErrorToolTip.h"

#include "FontUtils.h"
#include "ui_RegistrationErrorPopUp.h"

#include <QPainter>
#include <QPainterPath>

namespace Varnesk {

namespace {
const int KWidth = 180;
const int KHeight = 40;
// Width of the pointing triangle at the left.
const int KArrowWidth = 10;
const QColor KColour("#FF5a4d");
} // namespace

RegistrationErrorToolTip::RegistrationErrorToolTip(QWidget* target, const QString& text, QWidget* parent)
    : QWidget(parent)
    , _form(new Ui_RegistrationErrorPopUp)
    , _target(target)
{
    _form->setupUi(this);
    setFixedSize(KWidth, KHeight);
    _form->textLabel->setText(text);
    _form->textLabel->setFont(FontUtils::GetDefaultFont(Font::Regular, 10));
}

RegistrationErrorToolTip::~RegistrationErrorToolTip()
{
    // Only the struct of pointers is deleted here; the widgets it names are children of this one
    // and go with it.
    delete _form;
}

QString RegistrationErrorToolTip::GetText() const
{
    return _form->textLabel->text();
}

void RegistrationErrorToolTip::Reposition()
{
    if (!_target) {
        hide();
        return;
    }
    // isVisible is also false when an ancestor is hidden, so a target on a page that is not
    // showing hides its bubble.
    setVisible(_target->isVisible());
    // mapTo requires the parent to be an ancestor of the target. For a target 200 wide, the point
    // (206, -3) is mapped.
    move(_target->mapTo(parentWidget(), QPoint(_target->width() + 6, -3)));
}

void RegistrationErrorToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KColour);
    const int w = width();
    const int h = height();
    painter.drawRoundedRect(QRect(KArrowWidth, 0, w - KArrowWidth, h), 5, 5);
    // With a height of 40 the corners are (10, 13), (0, 20) and (10, 26), so the tip is at
    // mid-height.
    const QPoint triangle[] = {QPoint(KArrowWidth, h / 3), QPoint(0, h / 2), QPoint(KArrowWidth, 2 * h / 3)};
    painter.drawPolygon(triangle, 3);
}

} // namespace Varnesk
