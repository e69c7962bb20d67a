/*
 * Relies on the checked state of QPushButton: one icon holds two pictures, and Qt picks between
 * them as the button is toggled.
 */
#include "RegistrationCheckBox.h"

#include "StyleProperty.h"

#include <QIcon>

namespace Varnesk {

RegistrationCheckBox::RegistrationCheckBox(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCheckable(true);
    setFixedHeight(32);
    setStyleSheet(QString());
    QIcon icon;
    icon.addFile(":/common/controls/icons/ic_general_checkbox_normal.png", QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(":/common/controls/icons/ic_general_checkbox_active.png", QSize(), QIcon::Normal, QIcon::On);
    setIcon(icon);
    // A larger icon would not fit the fixed height of 32 set above.
    setIconSize(QSize(32, 32));
}

void RegistrationCheckBox::OnToggle()
{
    StyleProperty(this).Set("checked", true);
}

} // namespace Varnesk
