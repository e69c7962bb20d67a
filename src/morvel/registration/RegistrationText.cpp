/*
 * Adds nothing to QLabel but a type of its own.
 */
#include "RegistrationText.h"

namespace Varnesk {

RegistrationText::RegistrationText(QWidget* parent)
    : QLabel(parent)
{
}

} // namespace Varnesk
