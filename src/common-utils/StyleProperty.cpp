#include "StyleProperty.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace Varnesk {

StyleProperty::StyleProperty(QWidget* widget)
    : m_widget(widget)
{
}

void StyleProperty::Set(const QString& name, const QString& value)
{
    if (!m_widget)
        return;
    const QByteArray key = name.toLatin1();
    if (m_widget->property(key.constData()).toString() == value)
        return;
    m_widget->setProperty(key.constData(), value);
    Repolish();
}

void StyleProperty::Set(const QString& name, bool on)
{
    if (!m_widget)
        return;
    const QByteArray key = name.toLatin1();
    const bool present = m_widget->property(key.constData()).isValid();
    if (present == on)
        return;
    m_widget->setProperty(key.constData(), on ? QVariant(true) : QVariant());
    Repolish();
}

void StyleProperty::Repolish()
{
    QStyle* style = m_widget->style();
    style->unpolish(m_widget);
    style->polish(m_widget);
}

} // namespace Varnesk
