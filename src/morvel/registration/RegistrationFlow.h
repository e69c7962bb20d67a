#pragma once

#include <QWidget>

namespace Varnesk {

// The account pages shown before the main content. For now an empty page that ends on the
// next turn of the event loop and changes no setting.
class RegistrationFlow : public QWidget
{
    Q_OBJECT
public:
    enum StartPage { Welcome = 0, LogIn = 1, CreateAccount = 2 };

    RegistrationFlow(StartPage page, QWidget* parent);

    StartPage GetStartPage() const;

signals:
    void RegistrationDone();

private:
    StartPage m_startPage;
};

} // namespace Varnesk
