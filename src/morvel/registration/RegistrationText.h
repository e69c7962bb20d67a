#pragma once

#include <QLabel>

namespace Varnesk {

// A plain text of the account forms; the style sheet gives it its look.
class RegistrationText : public QLabel
{
    Q_OBJECT
public:
    explicit RegistrationText(QWidget* parent = nullptr);
};

} // namespace Varnesk
