#pragma once

class QDialog;

namespace Varnesk {

// The look the program's own dialogs share: a frameless window of fixed size whose form is
// a card. Where a compositing manager blends translucent windows, the card lies on a
// translucent margin with a soft shadow below it; elsewhere that margin would show as a
// solid black frame, so the card gets a plain 1 px border, no margin and no transparent pixel.
void ApplyDialogCardLook(QDialog* dialog);

// Whether a compositing manager runs on the program's screen: on X11, whether the screen's
// "_NET_WM_CM_S<n>" selection has an owner.
bool IsCompositingManagerRunning();

} // namespace Varnesk
