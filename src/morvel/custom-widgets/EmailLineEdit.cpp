#include "EmailLineEdit.h"

#include <QRegExp>
#include <QRegExpValidator>

namespace Varnesk {

namespace {
const char KEmailPattern[] = "[a-zA-Z0-9._\\-~*']+@([a-zA-Z0-9_\\-]+[.]){1,}[a-zA-Z]{2,6}";
} // namespace

EmailLineEdit::EmailLineEdit(QWidget* parent)
    : OstrelMorvelLineEdit(parent)
{
}

bool EmailLineEdit::ValidateInput()
{
    const QRegExp expression(KEmailPattern, Qt::CaseSensitive, QRegExp::RegExp);
    const QRegExpValidator validator(expression, nullptr);
    // Only a complete match counts: a text that could still grow into an address
    // (Intermediate) is invalid.
    QString input = text();
    int position = 0;
    const bool valid = validator.validate(input, position) == QValidator::Acceptable;
    SetValidateFailed(!valid);
    return valid;
}

} // namespace Varnesk
