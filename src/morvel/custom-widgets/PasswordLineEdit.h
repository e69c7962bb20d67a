#pragma once

#include "OstrelMorvelLineEdit.h"

namespace Varnesk {

// A password field: the style sheet gives it another font through the dynamic property
// "password". The form that places it chooses the echo mode.
class PasswordLineEdit : public OstrelMorvelLineEdit
{
    Q_OBJECT
public:
    explicit PasswordLineEdit(QWidget* parent = nullptr);
};

} // namespace Varnesk
