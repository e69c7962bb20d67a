#pragma once

#include <QPushButton>

namespace Varnesk {

// A text link of the account pages and the settings page: a flat button with a pointing-hand
// cursor; the style sheet gives it the underlined small text.
class RegistrationLinkButton : public QPushButton
{
    Q_OBJECT
public:
    explicit RegistrationLinkButton(QWidget* parent = nullptr);
};

} // namespace Varnesk
