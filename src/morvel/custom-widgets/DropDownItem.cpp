#include "DropDownItem.h"

#include <QAction>
#include <QListWidget>

namespace Varnesk {

DropDownItem::DropDownItem(const QString& text, const QVariant& userData, QListWidget* list)
    : QListWidgetItem(text, list, QListWidgetItem::Type)
    , _action(new QAction(list))
    , _userData(userData)
{
}

DropDownItem::~DropDownItem()
{
    // The action stays with the list that owns it.
    _userData.clear();
}

QAction* DropDownItem::GetAction() const
{
    return _action;
}

QVariant DropDownItem::GetUserData() const
{
    return _userData;
}

} // namespace Varnesk
