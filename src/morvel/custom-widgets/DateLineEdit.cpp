/*
 * Parses the text afresh on each call, so the failure mark set by ValidateInput reflects the text
 * at that moment.
 */
#include "DateLineEdit.h"

namespace Varnesk {

namespace {
const char KDateFormat[] = "M/d/yyyy";
} // namespace

DateLineEdit::DateLineEdit(QWidget* parent)
    : OstrelMorvelLineEdit(parent)
{
}

QDate DateLineEdit::GetDate() const
{
    // Empty text and impossible days such as 2/30/2024 both give an invalid date.
    return QDate::fromString(text(), KDateFormat);
}

bool DateLineEdit::ValidateInput()
{
    const bool valid = GetDate().isValid();
    SetValidateFailed(!valid);
    return valid;
}

} // namespace Varnesk
