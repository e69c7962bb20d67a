#pragma once

class QDialog;

namespace Varnesk {

// The look the program's own dialogs share: a frameless window of fixed size whose form is
// a card on a translucent margin, with a soft shadow below it.
void ApplyDialogCardLook(QDialog* dialog);

} // namespace Varnesk
