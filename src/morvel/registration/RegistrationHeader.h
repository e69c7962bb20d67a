#pragma once

#include <QLabel>

namespace Varnesk {

// The bold grey heading of an account page.
class RegistrationHeader : public QLabel
{
    Q_OBJECT
public:
    explicit RegistrationHeader(QWidget* parent = nullptr);
};

} // namespace Varnesk
