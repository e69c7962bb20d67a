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
    , m_menu(new QMenu(this))
{
    setProperty("className", "OstrelMorvelDropDownMenu");
    setFlat(true);
    m_list = new DropDownPopUp(m_menu);
    m_menu->setObjectName("dropDownMenu");
    auto* listAction = new QWidgetAction(m_menu);
    listAction->setDefaultWidget(m_list);
    m_menu->addAction(listAction);
    setMenu(m_menu);
    m_menu->installEventFilter(this);
    connect(m_list, &DropDownPopUp::itemClicked, this, &OstrelMorvelDropDownMenu::OnItemActivated);
}

QAction* OstrelMorvelDropDownMenu::AddItem(const QString& text, const QVariant& userData, bool selected)
{
    m_widest = qMax(m_widest, QFontMetrics(font()).horizontalAdvance(text) + KTextPadding);
    if (selected)
        QPushButton::setText(text);
    // From the tenth entry on the list stops growing and scrolls.
    const int height = qMin(KMaxListHeight, KItemHeight * (m_list->count() + 1));
    m_list->setFixedHeight(height);
    m_menu->setFixedHeight(height + KMenuFrame);
    return m_list->addItem(text, userData, selected);
}

void OstrelMorvelDropDownMenu::setText(const QString& text)
{
    QPushButton::setText(text);
    m_placeholder = text;
}

int OstrelMorvelDropDownMenu::Count() const
{
    return m_list->count();
}

int OstrelMorvelDropDownMenu::GetSelectedIndex() const
{
    return m_list->SelectedIndex();
}

QVariant OstrelMorvelDropDownMenu::GetSelectedUserData() const
{
    return m_list->GetUserData(m_list->SelectedIndex());
}

QVariant OstrelMorvelDropDownMenu::GetUserData(int row) const
{
    return m_list->GetUserData(row);
}

QString OstrelMorvelDropDownMenu::GetText(int row) const
{
    return m_list->GetText(row);
}

bool OstrelMorvelDropDownMenu::ValidateItemSelected()
{
    if (GetSelectedIndex() < 0) {
        StyleProperty(this).Set(KInputInvalid, true);
        return false;
    }
    return true;
}

void OstrelMorvelDropDownMenu::RemoveItem(int row)
{
    m_list->RemoveItem(row);
}

void OstrelMorvelDropDownMenu::Clear()
{
    m_list->selectionModel()->clear();
    QPushButton::setText(m_placeholder);
    StyleProperty property(this);
    property.Set(KActivated, false);
    property.Set(KInputInvalid, false);
}

void OstrelMorvelDropDownMenu::SelectItem(int row)
{
    if (row < 0 || row >= m_list->count())
        return;
    m_list->setCurrentRow(row);
    QPushButton::setText(m_list->GetText(row));
}

void OstrelMorvelDropDownMenu::InitRange(int first, int last)
{
    m_list->clear();
    if (first > last)
        return;
    for (int number = first; number <= last; ++number)
        AddItem(QString::number(number), QVariant(), false);
}

QSize OstrelMorvelDropDownMenu::sizeHint() const
{
    return QSize(m_widest, height());
}

void OstrelMorvelDropDownMenu::mousePressEvent(QMouseEvent* event)
{
    m_menu->setFixedWidth(width());
    // Opens the menu.
    QAbstractButton::mousePressEvent(event);
}

bool OstrelMorvelDropDownMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu && event->type() == QEvent::Show) {
        m_menu->setFixedWidth(width());
        m_menu->move(mapToGlobal(QPoint(0, height() + KMenuGap)));
    }
    return QPushButton::eventFilter(watched, event);
}

void OstrelMorvelDropDownMenu::OnItemActivated(QListWidgetItem* item)
{
    LOG_TRACE("Item acitvated");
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
    m_menu->hide();
    action->activate(QAction::Trigger);
    emit activated(text, userData);
}

} // namespace Varnesk
