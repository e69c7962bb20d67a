/*
 * Fixes the height at 32 pixels, so that layouts cannot stretch it vertically.
 */
#include "RegistrationLinkButton.h"

#include "Utils.h"

namespace Varnesk {

RegistrationLinkButton::RegistrationLinkButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Utils::GetKVCursor(Utils::PointHand));
    setFixedHeight(32);
}

} // namespace Varnesk
