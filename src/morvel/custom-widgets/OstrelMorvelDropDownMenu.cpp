/*
 * Runs a selector as a push button whose menu holds one widget action wrapping a list, so the
 * entries are list rows and not menu actions. AddItem fills the list and sizes it together with
 * the menu. A click on a row reaches OnItemActivated, which updates the button, closes the menu,
 * triggers the entry's action and emits activated. The selection lives in the list, while the
 * button's text is set separately by the methods that change the choice.
 */
#include "OstrelMorvelDropDownMenu.h"

#include "DropDownItem.h"
#include "DropDownPopUp.h"
#include "Logger.h"
#include "StyleProperty.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QMenu>
#include <QWidgetAction>

namespace Varnesk {

namespace {
const char KActivated[] = "activated";
const char KInputInvalid[] = "inputInvalid";
// Room for the padding and the arrow beside the widest entry text.
constexpr int KTextPadding = 80;
// Entry height and the list's largest height; the menu's frame adds KMenuFrame.
constexpr int KItemHeight = 33;
constexpr int KMaxListHeight = 300;
constexpr int KMenuFrame = 8;
// Gap between the button's lower edge and the menu.
constexpr int KMenuGap = 6;
} // namespace

OstrelMorvelDropDownMenu::OstrelMorvelDropDownMenu(QWidget* parent)
    : QPushButton(parent)
    , _menu(new QMenu(this))
{
    setProperty("className", "OstrelMorvelDropDownMenu");
    setFlat(true);
    _list = new DropDownPopUp(_menu);
    _menu->setObjectName("dropDownMenu");
    auto* listAction = new QWidgetAction(_menu);
    listAction->setDefaultWidget(_list);
    _menu->addAction(listAction);
    setMenu(_menu);
    _menu->installEventFilter(this);
    connect(_list, &DropDownPopUp::itemClicked, this, &OstrelMorvelDropDownMenu::OnItemActivated);
}

QAction* OstrelMorvelDropDownMenu::AddItem(const QString& text, const QVariant& userData, bool selected)
{
    _widest = qMax(_widest, QFontMetrics(font()).horizontalAdvance(text) + KTextPadding);
    // The base version is called because this class's own setText would overwrite the placeholder.
    if (selected)
        QPushButton::setText(text);
    // From the tenth entry on the list stops growing and scrolls.
    const int height = qMin(KMaxListHeight, KItemHeight * (_list->count() + 1));
    // The new entry is not in the list yet, hence the + 1 above: a third entry gives 99 px for the
    // list and 107 for the menu, a twelfth 300 and 308.
    _list->setFixedHeight(height);
    _menu->setFixedHeight(height + KMenuFrame);
    return _list->addItem(text, userData, selected);
}

void OstrelMorvelDropDownMenu::setText(const QString& text)
{
    QPushButton::setText(text);
    _placeholder = text;
}

int OstrelMorvelDropDownMenu::Count() const
{
    return _list->count();
}

int OstrelMorvelDropDownMenu::GetSelectedIndex() const
{
    return _list->SelectedIndex();
}

QVariant OstrelMorvelDropDownMenu::GetSelectedUserData() const
{
    // With nothing selected the row is -1, which yields an invalid value.
    return _list->GetUserData(_list->SelectedIndex());
}

QVariant OstrelMorvelDropDownMenu::GetUserData(int row) const
{
    return _list->GetUserData(row);
}

QString OstrelMorvelDropDownMenu::GetText(int row) const
{
    return _list->GetText(row);
}

bool OstrelMorvelDropDownMenu::ValidateItemSelected()
{
    if (GetSelectedIndex() < 0) {
        // The mark stays until a pick or Clear takes it away.
        StyleProperty(this).Set(KInputInvalid, true);
        return false;
    }
    return true;
}

void OstrelMorvelDropDownMenu::RemoveItem(int row)
{
    _list->RemoveItem(row);
}

void OstrelMorvelDropDownMenu::Clear()
{
    // Forgets the current row as well, which clearSelection would keep.
    _list->selectionModel()->clear();
    QPushButton::setText(_placeholder);
    StyleProperty property(this);
    property.Set(KActivated, false);
    property.Set(KInputInvalid, false);
}

void OstrelMorvelDropDownMenu::SelectItem(int row)
{
    if (row < 0 || row >= _list->count())
        return;
    _list->setCurrentRow(row);
    QPushButton::setText(_list->GetText(row));
}

void OstrelMorvelDropDownMenu::InitRange(int first, int last)
{
    _list->clear();
    if (first > last)
        return;
    // AddItem sets the heights anew from the first row on: 1 to 5 ends with a list of 165 px.
    for (int number = first; number <= last; ++number)
        AddItem(QString::number(number), QVariant(), false);
}

QSize OstrelMorvelDropDownMenu::sizeHint() const
{
    return QSize(_widest, height());
}

void OstrelMorvelDropDownMenu::mousePressEvent(QMouseEvent* event)
{
    // Must come before the base call, so the menu has the button's width when it opens.
    _menu->setFixedWidth(width());
    // Opens the menu.
    QAbstractButton::mousePressEvent(event);
}

bool OstrelMorvelDropDownMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _menu && event->type() == QEvent::Show) {
        _menu->setFixedWidth(width());
        // QPushButton chooses a place for its menu by itself; moving it on Show overrides that.
        _menu->move(mapToGlobal(QPoint(0, height() + KMenuGap)));
    }
    return QPushButton::eventFilter(watched, event);
}

void OstrelMorvelDropDownMenu::OnItemActivated(QListWidgetItem* item)
{
    LOG_TRACE("Item acitvated");
    // The cast checks nothing but null, so the rows must be DropDownItem objects.
    auto* entry = static_cast<DropDownItem*>(item);
    if (!entry)
        return;
    // Copied first: the entry's action may change the list.
    const QString text = entry->text();
    const QVariant userData = entry->GetUserData();
    QAction* action = entry->GetAction();

    StyleProperty property(this);
    property.Set(KActivated, true);
    property.Set(KInputInvalid, false);
    QPushButton::setText(text);
    // Text, properties and menu are settled before the action runs, so its slots and the listeners
    // of activated find the button in its new state.
    _menu->hide();
    action->activate(QAction::Trigger);
    emit activated(text, userData);
}

} // namespace Varnesk
