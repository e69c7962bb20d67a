#pragma once

#include <QListWidget>

class QAction;

namespace Varnesk {

class DropDownItem;

// The list of entries inside a drop-down menu; one entry may be selected.
class DropDownPopUp : public QListWidget
{
    Q_OBJECT
public:
    explicit DropDownPopUp(QWidget* parent = nullptr);

    // Appends an entry, makes it the current (selected) one when asked, returns its action.
    QAction* addItem(const QString& text, const QVariant& userData, bool selected);
    using QListWidget::addItem;

    // The row of the first selected entry, -1 when none is.
    int SelectedIndex() const;
    // An empty text and an invalid value for a row outside the list.
    QString GetText(int row) const;
    QVariant GetUserData(int row) const;
    // Deletes the entry of the row; nothing for a row outside the list.
    void RemoveItem(int row);
    // Null for a row outside the list.
    DropDownItem* Item(int row) const;
};

} // namespace Varnesk
