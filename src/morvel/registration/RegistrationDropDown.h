#pragma once

#include "OstrelMorvelDropDownMenu.h"

namespace Varnesk {

// The drop-down of the account forms; the style sheet gives it the form look through the
// property "registration".
class RegistrationDropDown : public OstrelMorvelDropDownMenu
{
    Q_OBJECT
public:
    explicit RegistrationDropDown(QWidget* parent = nullptr);
};

} // namespace Varnesk
