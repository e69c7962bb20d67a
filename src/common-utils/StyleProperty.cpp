/*
 * Sets or removes a dynamic property, then unpolishes and polishes the widget, because style sheet
 * rules are not matched again when a property changes.
 */
#include "StyleProperty.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace Varnesk {

StyleProperty::StyleProperty(QWidget* widget)
    : _widget(widget)
{
}

void StyleProperty::Set(const QString& name, const QString& value)
{
    if (!_widget)
        return;
    const QByteArray key = name.toLatin1();
    if (_widget->property(key.constData()).toString() == value)
        return;
    _widget->setProperty(key.constData(), value);
    Repolish();
}

void StyleProperty::Set(const QString& name, bool on)
{
    if (!_widget)
        return;
    const QByteArray key = name.toLatin1();
    const bool present = _widget->property(key.constData()).isValid();
    if (present == on)
        return;
    // An invalid QVariant removes the dynamic property, so the isValid() test above finds it
    // absent next time.
    _widget->setProperty(key.constData(), on ? QVariant(true) : QVariant());
    Repolish();
}

void StyleProperty::Repolish()
{
    QStyle* style = _widget->style();
    style->unpolish(_widget);
    style->polish(_widget);
}

} // namespace Varnesk
