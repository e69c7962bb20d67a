/*
 * Adds only a styling property; validation and state handling are inherited unchanged.
 */
#include "PasswordLineEdit.h"

namespace Varnesk {

PasswordLineEdit::PasswordLineEdit(QWidget* parent)
    : OstrelMorvelLineEdit(parent)
{
    setProperty("password", true);
}

} // namespace Varnesk
