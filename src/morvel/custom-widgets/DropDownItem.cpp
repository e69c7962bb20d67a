#include "DropDownItem.h"

#include <QAction>
#include <QListWidget>

namespace Varnesk {

DropDownItem::DropDownItem(const QString& text, const QVariant& userData, QListWidget* list)
    : QListWidgetItem(text, list, QListWidgetItem::Type)
    , m_action(new QAction(list))
    , m_userData(userData)
{
}

DropDownItem::~DropDownItem()
{
    // The action stays with the list that owns it.
    m_userData.clear();
}

QAction* DropDownItem::GetAction() const
{
    return m_action;
}

QVariant DropDownItem::GetUserData() const
{
    return m_userData;
}

} // namespace Varnesk
