/*
 * Gives the label its font and colour in the constructor, before a parent shows it.
 */
#include "RegistrationHeader.h"

#include "FontUtils.h"

namespace Varnesk {

RegistrationHeader::RegistrationHeader(QWidget* parent)
    : QLabel(parent)
{
    setFont(FontUtils::GetDefaultFont(Font::Bold, 18));
    setStyleSheet("color: #444444;");
}

} // namespace Varnesk
