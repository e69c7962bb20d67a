#pragma once

// Opens a main window past the account pages: the terms count as accepted, as after a
// first start that went through the registration flow, so the window opens on its content.
// Tests that include this link Varnesk::morvel.

#include "MainWindow.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelSettings.h"

namespace VarneskTest {

inline void ShowAsRegisteredUser(Varnesk::MainWindow& window)
{
    Varnesk::OstrelMorvelApp::Instance()->GetSettings()->SetTermsAndConditionAccepted(true);
    window.Show();
}

} // namespace VarneskTest
