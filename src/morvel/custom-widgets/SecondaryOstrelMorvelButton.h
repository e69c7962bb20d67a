#pragma once

#include "OstrelMorvelButton.h"

namespace Varnesk {

// An OstrelMorvelButton that starts with the white secondary look, for forms that place
// their secondary buttons directly.
class SecondaryOstrelMorvelButton : public OstrelMorvelButton
{
    Q_OBJECT
public:
    explicit SecondaryOstrelMorvelButton(QWidget* parent = nullptr);
};

} // namespace Varnesk
