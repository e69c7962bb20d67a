#pragma once

#include "OstrelMorvelLineEdit.h"

namespace Varnesk {

// A field for an e-mail address. Typing is never restricted; ValidateInput checks the
// whole text when the form is submitted.
class EmailLineEdit : public OstrelMorvelLineEdit
{
    Q_OBJECT
public:
    explicit EmailLineEdit(QWidget* parent = nullptr);

    // Valid when the whole text is an address: a local part of letters, digits and . _ - ~ * ',
    // "@", one or more dotted labels and a top-level part of 2 to 6 letters. Marks the field.
    bool ValidateInput();
};

} // namespace Varnesk
