#pragma once

#include <QPushButton>

namespace Varnesk {

// The check box of the account forms: a flat checkable button whose icon shows the state.
class RegistrationCheckBox : public QPushButton
{
    Q_OBJECT
public:
    explicit RegistrationCheckBox(QWidget* parent = nullptr);

public slots:
    void OnToggle();
};

} // namespace Varnesk
