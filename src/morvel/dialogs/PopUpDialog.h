#pragma once

#include <QString>

class QWidget;

namespace Varnesk {

// The program's modal message box.
class PopUpDialog
{
public:
    enum DialogIcon { NoIcon = 0, InfoIcon = 1, WarningIcon = 2 };

    // 1 when accepted, 0 when rejected. An empty rejectText hides the second button;
    // parentGone is set when the parent was null or went away while the box was open.
    static int ShowDialog(QWidget* parent, const QString& title, const QString& message,
                          const QString& acceptText, const QString& rejectText, bool& parentGone,
                          DialogIcon icon = NoIcon);
    static int ShowDialog(QWidget* parent, const QString& title, const QString& message,
                          const QString& acceptText, const QString& rejectText = QString(),
                          DialogIcon icon = NoIcon);
};

} // namespace Varnesk
