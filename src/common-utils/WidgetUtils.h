#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace Varnesk {

// Stateless helpers for widgets.
class WidgetUtils
{
public:
    // The last ancestor of w in its object-parent chain, w itself when it has none.
    static QWidget* GetTopWidget(QWidget* w);
    static void SetLabelText(QLabel* label, const QString& text, int lineHeightPercent);
};

} // namespace Varnesk
