#pragma once

#include <QDate>
#include <QPushButton>

class QCalendarWidget;
class QMenu;

namespace Varnesk {

// A date selector with the look of the form drop-downs: the button shows a placeholder until
// a day is picked in the calendar that drops below it, then the day as "dd/MM/yyyy".
class RegistrationCalendar : public QPushButton
{
    Q_OBJECT
public:
    explicit RegistrationCalendar(QWidget* parent = nullptr);

    // Sets the button text and keeps it as the placeholder. Hides QAbstractButton::setText.
    void setText(const QString& text);
    // Invalid while the placeholder shows.
    QDate GetSelectedDate() const;
    // True when a day is chosen; marks the button "inputInvalid" otherwise.
    bool ValidateDateSelected();
    // Shows the placeholder again; an invalid mark stays until the next validation.
    void Clear();

    QCalendarWidget* Calendar() const { return _calendar; }

public slots:
    void OnDateSelected(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCalendarWidget* _calendar;
    QMenu* _menu;
    QString _placeholder;
};

} // namespace Varnesk
