#pragma once

#include <QPushButton>

namespace Varnesk {

// A text link of the account pages and the settings page: a flat button with the pointing
// hand, 32 high. Its look (underlined light text, no border) comes from the application
// style sheet, which selects it by type.
class RegistrationLinkButton : public QPushButton
{
    Q_OBJECT
public:
    explicit RegistrationLinkButton(QWidget* parent = nullptr);
};

} // namespace Varnesk
