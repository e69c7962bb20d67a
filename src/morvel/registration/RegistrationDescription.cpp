/*
 * Presets font, colour and alignment, and hands each text to a helper together with the line
 * height.
 */
#include "RegistrationDescription.h"

#include "FontUtils.h"
#include "WidgetUtils.h"

namespace Varnesk {

namespace {
const int KLineHeightPercent = 150;
}

RegistrationDescription::RegistrationDescription(QWidget* parent)
    : QLabel(parent)
{
    setFont(FontUtils::GetDefaultFont(Font::Light, 14));
    setStyleSheet("color: #444444;");
    setAlignment(Qt::AlignCenter);
}

// QLabel::setText is not virtual, so a call through a QLabel pointer bypasses the line height.
void RegistrationDescription::setText(const QString& text)
{
    WidgetUtils::SetLabelText(this, text, KLineHeightPercent);
}

} // namespace Varnesk
