#include "SecondaryOstrelMorvelButton.h"

namespace Varnesk {

SecondaryOstrelMorvelButton::SecondaryOstrelMorvelButton(QWidget* parent)
    : OstrelMorvelButton(parent)
{
    // Emits typeChanged before anyone can be connected; harmless and kept for symmetry
    // with a form setting the type.
    setType(BT_Secondary);
}

} // namespace Varnesk
