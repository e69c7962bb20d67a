/*
 * Adds one dynamic property to the base drop-down for style rules to match.
 */
#include "RegistrationDropDown.h"

namespace Varnesk {

RegistrationDropDown::RegistrationDropDown(QWidget* parent)
    : OstrelMorvelDropDownMenu(parent)
{
    setProperty("registration", true);
}

} // namespace Varnesk
