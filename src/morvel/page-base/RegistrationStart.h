#pragma once

namespace Varnesk {

// The page the account pages open at: what a page asks the window for (WindowServices) and what
// the account pages take (RegistrationFlow, which has these names as its own).
struct RegistrationStart
{
    // Any other value opens the welcome page.
    enum StartPage { SPWelcome = 0, SPLogIn = 1, SPCreateAccount = 2 };
};

} // namespace Varnesk
