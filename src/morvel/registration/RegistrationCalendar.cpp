#include "RegistrationCalendar.h"

#include "StyleProperty.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QMenu>
#include <QWidgetAction>

namespace Varnesk {

namespace {
const char* const kDateFormat = "dd/MM/yyyy";
// Gap between the button's bottom and the dropped calendar.
const int kMenuGap = 6;
} // namespace

RegistrationCalendar::RegistrationCalendar(QWidget* parent)
    : QPushButton(parent)
    , m_calendar(new QCalendarWidget(parent))
    , m_menu(new QMenu(this))
{
    setProperty("className", "OstrelMorvelDropDownMenu");
    setProperty("registration", true);
    setProperty("calendar", true);
    setFlat(true);

    m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(m_calendar);
    m_menu->addAction(action);
    setMenu(m_menu);
    m_menu->installEventFilter(this);
    connect(m_calendar, &QCalendarWidget::clicked, this, &RegistrationCalendar::OnDateSelected);
}

void RegistrationCalendar::setText(const QString& text)
{
    m_placeholder = text;
    QPushButton::setText(text);
}

QDate RegistrationCalendar::GetSelectedDate() const
{
    return QDate::fromString(text(), kDateFormat);
}

bool RegistrationCalendar::ValidateDateSelected()
{
    const bool valid = GetSelectedDate().isValid();
    StyleProperty(this).Set("inputInvalid", !valid);
    return valid;
}

void RegistrationCalendar::Clear()
{
    QPushButton::setText(m_placeholder);
    StyleProperty(this).Set("activated", false);
}

void RegistrationCalendar::OnDateSelected(const QDate& date)
{
    QPushButton::setText(date.toString(kDateFormat));
    StyleProperty(this).Set("activated", true);
}

bool RegistrationCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu && event->type() == QEvent::Show)
        m_menu->move(mapToGlobal(QPoint(width() - m_menu->width(), height() + kMenuGap)));
    return QPushButton::eventFilter(watched, event);
}

} // namespace Varnesk
