/*
 * Uses the button text as the only record of the chosen day: picking in the calendar writes the
 * date there, and reading the selection parses it back. The calendar sits in a drop-down menu
 * through a widget action, and an event filter on that menu sets its position. The placeholder is
 * kept apart so that it can be restored.
 */
#include "RegistrationCalendar.h"

#include "StyleProperty.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QMenu>
#include <QWidgetAction>

namespace Varnesk {

namespace {
const char* const KDateFormat = "dd/MM/yyyy";
// Gap between the button's bottom and the dropped calendar.
const int KMenuGap = 6;
} // namespace

RegistrationCalendar::RegistrationCalendar(QWidget* parent)
    : QPushButton(parent)
    , _calendar(new QCalendarWidget(parent))
    , _menu(new QMenu(this))
{
    setProperty("className", "OstrelMorvelDropDownMenu");
    setProperty("registration", true);
    setProperty("calendar", true);
    setFlat(true);

    _calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    auto* action = new QWidgetAction(_menu);
    // The action takes ownership of the calendar, whatever parent it was created with.
    action->setDefaultWidget(_calendar);
    _menu->addAction(action);
    setMenu(_menu);
    _menu->installEventFilter(this);
    connect(_calendar, &QCalendarWidget::clicked, this, &RegistrationCalendar::OnDateSelected);
}

void RegistrationCalendar::setText(const QString& text)
{
    _placeholder = text;
    QPushButton::setText(text);
}

QDate RegistrationCalendar::GetSelectedDate() const
{
    // Text that does not match the format, such as a placeholder "Date", gives an invalid QDate;
    // "05/03/2024" gives 5 March 2024.
    return QDate::fromString(text(), KDateFormat);
}

bool RegistrationCalendar::ValidateDateSelected()
{
    const bool valid = GetSelectedDate().isValid();
    // Set on success too, so that an earlier mark is removed.
    StyleProperty(this).Set("inputInvalid", !valid);
    return valid;
}

void RegistrationCalendar::Clear()
{
    QPushButton::setText(_placeholder);
    StyleProperty(this).Set("activated", false);
}

void RegistrationCalendar::OnDateSelected(const QDate& date)
{
    // Calls the base method, because the class's own setText would overwrite the placeholder with
    // the date.
    QPushButton::setText(date.toString(KDateFormat));
    StyleProperty(this).Set("activated", true);
}

bool RegistrationCalendar::eventFilter(QObject* watched, QEvent* event)
{
    // QMenu has picked its own place by the time it is shown, so the move must happen here. A
    // button 200 wide with a menu 250 wide gives x = -50, which lines up the right edges.
    if (watched == _menu && event->type() == QEvent::Show)
        _menu->move(mapToGlobal(QPoint(width() - _menu->width(), height() + KMenuGap)));
    return QPushButton::eventFilter(watched, event);
}

} // namespace Varnesk
