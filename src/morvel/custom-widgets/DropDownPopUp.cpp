/*
 * Fills a list with DropDownItem entries and answers questions about them by row. Rows outside the
 * list are tolerated: lookups return empty values and removal does nothing, so the -1 of
 * SelectedIndex can be passed on directly.
 */
#include "DropDownPopUp.h"

#include "DropDownItem.h"

namespace Varnesk {

DropDownPopUp::DropDownPopUp(QWidget* parent)
    : QListWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The flags of a stand-alone list; inside the drop-down's menu it becomes a child widget.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QAction* DropDownPopUp::addItem(const QString& text, const QVariant& userData, bool selected)
{
    auto* item = new DropDownItem(text, userData, this);
    // Making the entry current also selects it in the default selection mode, which is what
    // SelectedIndex looks for.
    if (selected)
        setCurrentItem(item);
    return item->GetAction();
}

int DropDownPopUp::SelectedIndex() const
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected())
            return row;
    }
    return -1;
}

QString DropDownPopUp::GetText(int row) const
{
    const DropDownItem* entry = Item(row);
    return entry ? entry->text() : QString();
}

QVariant DropDownPopUp::GetUserData(int row) const
{
    const DropDownItem* entry = Item(row);
    return entry ? entry->GetUserData() : QVariant();
}

void DropDownPopUp::RemoveItem(int row)
{
    if (row < 0 || row >= count())
        return;
    // takeItem only detaches the entry, so it must be deleted here.
    delete takeItem(row);
}

DropDownItem* DropDownPopUp::Item(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    // The cast relies on every entry having been added through this class's addItem.
    return static_cast<DropDownItem*>(item(row));
}

} // namespace Varnesk
