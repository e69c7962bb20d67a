#include "DialogCardLook.h"

#include <QDialog>
#include <QGraphicsDropShadowEffect>

namespace Varnesk {

void ApplyDialogCardLook(QDialog* dialog)
{
    dialog->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::FramelessWindowHint |
                           Qt::CustomizeWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(dialog);
    shadow->setBlurRadius(15);
    shadow->setOffset(0, 5);
    dialog->setGraphicsEffect(shadow);
}

} // namespace Varnesk
