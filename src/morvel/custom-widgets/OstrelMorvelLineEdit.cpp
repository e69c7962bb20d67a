/*
 * Turns validation results and text edits into style properties: a failed check marks the field,
 * and the next text change, typed or set by code, removes the mark.
 */
#include "OstrelMorvelLineEdit.h"

#include "StyleProperty.h"

namespace Varnesk {

namespace {
const char KActivated[] = "activated";
const char KValidateFailed[] = "validateFailed";
} // namespace

OstrelMorvelLineEdit::OstrelMorvelLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setProperty("className", "OstrelMorvelLineEdit");
    // No platform focus ring: the style sheet draws the focus border.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet("background-color: white;");
    connect(this, &OstrelMorvelLineEdit::textChanged, this, &OstrelMorvelLineEdit::OnTextChanged);
}

bool OstrelMorvelLineEdit::ValidateMinTextLength(int minLength)
{
    // A minLength of 0 or less accepts every text, the empty one included.
    const bool valid = text().length() >= minLength;
    SetValidateFailed(!valid);
    return valid;
}

bool OstrelMorvelLineEdit::ValidateNotEmpty()
{
    return ValidateMinTextLength(1);
}

void OstrelMorvelLineEdit::Clear()
{
    clear();
    // clear() emits no textChanged when the field is already empty, so the mark of a failed
    // ValidateNotEmpty() would stay without these explicit resets.
    StyleProperty property(this);
    property.Set(KValidateFailed, false);
    property.Set(KActivated, false);
}

void OstrelMorvelLineEdit::SetValidateFailed(bool failed)
{
    StyleProperty(this).Set(KValidateFailed, failed);
}

void OstrelMorvelLineEdit::OnTextChanged()
{
    StyleProperty property(this);
    property.Set(KValidateFailed, false);
    property.Set(KActivated, !text().isEmpty());
}

} // namespace Varnesk
