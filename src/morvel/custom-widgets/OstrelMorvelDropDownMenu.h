#pragma once

#include <QPushButton>
#include <QVariant>

class QAction;
class QListWidgetItem;
class QMenu;

namespace Varnesk {

class DropDownPopUp;

// The program's selector: a rounded button that shows the chosen entry (or a placeholder)
// and drops a list of entries 6 px below itself, as wide as itself. A pick puts the entry's
// text on the button, triggers the entry's action and emits activated. Dynamic properties
// for the style sheet: "activated" after a pick, "inputInvalid" after a failed
// ValidateItemSelected. Main thread only.
class OstrelMorvelDropDownMenu : public QPushButton
{
    Q_OBJECT
public:
    explicit OstrelMorvelDropDownMenu(QWidget* parent = nullptr);

    // Appends an entry and returns its action, to which callers connect. A selected entry
    // shows its text on the button (the placeholder stays).
    QAction* AddItem(const QString& text, const QVariant& userData, bool selected);
    // Sets the button text and remembers it as the placeholder that Clear restores.
    // Hides QAbstractButton::setText.
    void setText(const QString& text);

    int Count() const;
    int GetSelectedIndex() const;
    QVariant GetSelectedUserData() const;
    QVariant GetUserData(int row) const;
    QString GetText(int row) const;

    // False, and the field marked "inputInvalid", when nothing is selected.
    bool ValidateItemSelected();
    // Deletes the entry; the list's height and the width hint stay as they were.
    void RemoveItem(int row);
    // Selects the entry and shows its text, as a pick would, without triggering its action
    // or emitting activated (for a choice made in code). Nothing for a row outside the list.
    void SelectItem(int row);
    // Drops the selection and shows the placeholder; the entries stay.
    void Clear();
    // Replaces the entries by the numbers first..last (none when first > last).
    void InitRange(int first, int last);

    // The widest entry text seen so far plus 80 (never shrinks) by the current height.
    QSize sizeHint() const override;

signals:
    void activated(QString text, QVariant userData);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnItemActivated(QListWidgetItem* item);

private:
    DropDownPopUp* _list = nullptr;
    QMenu* _menu = nullptr;
    QString _placeholder;
    // Largest entry text width plus 80 seen so far.
    int _widest = 0;
};

} // namespace Varnesk
