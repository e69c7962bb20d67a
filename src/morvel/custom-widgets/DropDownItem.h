#pragma once

#include <QListWidgetItem>
#include <QVariant>

class QAction;

namespace Varnesk {

// One entry of a drop-down list: its text, its own action (owned by the list) and the
// caller's user data.
class DropDownItem : public QListWidgetItem
{
public:
    // Appends the entry to the list.
    DropDownItem(const QString& text, const QVariant& userData, QListWidget* list);
    ~DropDownItem() override;

    QAction* GetAction() const;
    QVariant GetUserData() const;

private:
    QAction* _action;
    QVariant _userData;
};

} // namespace Varnesk
