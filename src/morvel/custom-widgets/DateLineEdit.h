#pragma once

#include "OstrelMorvelLineEdit.h"

#include <QDate>

namespace Varnesk {

// A field for a date written "M/d/yyyy".
class DateLineEdit : public OstrelMorvelLineEdit
{
    Q_OBJECT
public:
    explicit DateLineEdit(QWidget* parent = nullptr);

    // The date of the text; invalid when the text does not parse.
    QDate GetDate() const;
    // Valid when the text is a date; marks the field.
    bool ValidateInput();
};

} // namespace Varnesk
