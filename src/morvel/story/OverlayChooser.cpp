/*
 * Shows a list of overlay rows as a two-level menu: a main menu, and a submenu in which several
 * overlays are picked for one group. Each row carries its overlay type as item data and its
 * current action (add, remove or none) in its row widget. Clicks in the main menu become signals,
 * and UpdateItemsState then sets the rows from the overlays it is given. Clicks in the submenu
 * only collect picks in _groupOverlays, which go out as one signal when Done is clicked. Switching
 * menus rebuilds the whole list, so item and row widget pointers do not survive it.
 */
#include "OverlayChooser.h"

#include "ui_OverlayChooser.h"

#include "FontUtils.h"
#include "Logger.h"

#include <QListWidgetItem>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

namespace Varnesk {

using KVSkinLib::OverlayType;

namespace {
constexpr int KRowHeight = 60;
constexpr int KListPoints = 12;
constexpr int KTitlePoints = 14;
constexpr int KDonePoints = 12;
} // namespace

OverlayChooser::OverlayChooser(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_OverlayChooser)
{
    ui->setupUi(this);

    // The row widgets are item widgets: they follow the scrolling only when told.
    // (A protected slot of the list: called by name.)
    connect(ui->overlayList->verticalScrollBar(), &QScrollBar::valueChanged, ui->overlayList,
            [list = ui->overlayList] { QMetaObject::invokeMethod(list, "updateEditorGeometries"); });
    ui->overlayList->setAttribute(Qt::WA_MacShowFocusRect, false);

    ui->overlayList->setFont(FontUtils::GetDefaultFont(Font::Regular, KListPoints));
    ui->tittleLabel->setFont(FontUtils::GetDefaultFont(Font::Bold, KTitlePoints));
    ui->btDone->setFont(FontUtils::GetDefaultFont(Font::Bold, KDonePoints));

    // The back label and Done belong to the group submenu, and the chooser starts in the main
    // menu.
    ui->backLabel->hide();
    ui->btDone->hide();

    AddMenuItems(false, QString());

    connect(ui->overlayList, &QListWidget::itemClicked, this, &OverlayChooser::OnItemClicked);
    connect(ui->overlayList, &QListWidget::itemEntered, this, &OverlayChooser::OnItemEntered);
}

OverlayChooser::~OverlayChooser()
{
    // The Ui object is a plain helper without a QObject parent, so it is deleted here; the widgets
    // it points to go with their parent.
    delete ui;
}

// Works out the used overlay types and the free corners, then gives each row its action. If the
// group submenu is open it is closed first, and its unfinished picks are dropped.
void OverlayChooser::UpdateItemsState(const QVector<KVSkinLib::PositionedOverlay>& overlays, bool editing)
{
    // This must come before the switch below: with _groupOverlays empty, SwitchToMainOverlayMenu
    // emits no AddGroupOverlay, and with no saved actions it restores none.
    ClearMenusState();

    QSet<int> usedOverlays;
    QSet<int> freeCorners = {KVSkinLib::TopLeft, KVSkinLib::TopRight, KVSkinLib::BottomRight,
                                                 KVSkinLib::BottomLeft};
    QString groupDescription;
    for (const KVSkinLib::PositionedOverlay& overlay : overlays) {
        usedOverlays.insert(overlay.Overlay);
        freeCorners.remove(overlay.Origin);
        if (overlay.Overlay != KVSkinLib::OTGroup)
            continue;
        // A group is drawn across both corners of its side.
        if (overlay.Origin == KVSkinLib::TopLeft)
            freeCorners.remove(KVSkinLib::TopRight);
        else if (overlay.Origin == KVSkinLib::BottomLeft)
            freeCorners.remove(KVSkinLib::BottomRight);
        groupDescription = GetGroupOverlaySubheader(overlay.GroupOverlays);
    }

    if (_isInGroupSubmenu) {
        SwitchToMainOverlayMenu(groupDescription);
    } else {
        for (int row = 0; row < ui->overlayList->count(); ++row) {
            QListWidgetItem* item = ui->overlayList->item(row);
            OverlayChooserListItem* rowWidget = RowWidget(item);
            if (rowWidget && item->data(Qt::UserRole).toInt() == KVSkinLib::OTGroup)
                rowWidget->SetDescription(groupDescription.isEmpty() ? DefaultGroupDescription() : groupDescription);
        }
    }

    // A group needs a whole side, so one free corner at the top and one at the bottom are not
    // enough for it.
    const bool bottomPairFree = freeCorners.contains(KVSkinLib::BottomLeft) && freeCorners.contains(KVSkinLib::BottomRight);
    const bool topPairFree = freeCorners.contains(KVSkinLib::TopLeft) && freeCorners.contains(KVSkinLib::TopRight);
    for (int row = 0; row < ui->overlayList->count(); ++row) {
        QListWidgetItem* item = ui->overlayList->item(row);
        const auto overlayType = static_cast<OverlayType>(item->data(Qt::UserRole).toInt());
        OverlayChooserListItem::OverlayChooserAction action = OverlayChooserListItem::OCANone;
        // The order of the tests matters: an overlay in use is offered for removal even while
        // corners are free. For example, with editing on, a group at TopLeft and OTSpeed at
        // BottomRight leave only BottomLeft free: the group and OTSpeed get OCARemove, and
        // OTGForce gets OCAAdd.
        if (usedOverlays.contains(overlayType) && editing)
            action = OverlayChooserListItem::OCARemove;
        else if (!freeCorners.isEmpty() && overlayType != KVSkinLib::OTGroup && editing)
            action = OverlayChooserListItem::OCAAdd;
        else if (overlayType == KVSkinLib::OTGroup && (bottomPairFree || topPairFree))
            action = OverlayChooserListItem::OCAAdd;
        SetOverlayItemAction(item, action);
    }
}

// Forgets the saved row actions and the group picks; the rows on screen and _isInGroupSubmenu stay
// as they are.
void OverlayChooser::ClearMenusState()
{
    _savedMenuState.clear();
    _groupOverlays.clear();
}

void OverlayChooser::OnItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    OverlayChooserListItem* overlayItemWidget = RowWidget(item);
    LOG_ASSERT(overlayItemWidget != NULL);
    if (!overlayItemWidget)
        return;
    const OverlayChooserListItem::OverlayChooserAction action = overlayItemWidget->GetAction();
    const auto overlayType = static_cast<OverlayType>(item->data(Qt::UserRole).toInt());
    LOG_ASSERT(KVSkinLib::OTNone != overlayType);

    if (!_isInGroupSubmenu) {
        if (overlayType == KVSkinLib::OTGroup) {
            if (action == OverlayChooserListItem::OCAAdd) {
                // This clears the list, which deletes the clicked item and its row widget, so
                // neither may be used afterwards.
                SwitchToGroupOverlaySubmenu();
            } else if (action == OverlayChooserListItem::OCARemove) {
                // Reset before the signal, so that a description set by a direct answer to it is
                // not overwritten.
                overlayItemWidget->SetDescription(DefaultGroupDescription());
                emit RemoveOverlay(KVSkinLib::OTGroup);
            }
        } else if (action == OverlayChooserListItem::OCAAdd) {
            emit AddOverlay(overlayType);
        } else if (action == OverlayChooserListItem::OCARemove) {
            emit RemoveOverlay(overlayType);
        }
        // The editor answers a request with UpdateItemsState.
        return;
    }

    switch (action) {
    case OverlayChooserListItem::OCAAdd:
        // Picks are kept in click order, which is also the order of the names in the description.
        // Clicking OTSpeed, OTAltitude and OTSpeed again leaves only OTAltitude.
        _groupOverlays.append(overlayType);
        SetOverlayItemAction(item, OverlayChooserListItem::OCARemove);
        break;
    case OverlayChooserListItem::OCARemove: {
        // A submenu row shows OCARemove only after its type was appended once, so exactly one
        // entry is expected to go.
        const int overlaysDeleted = _groupOverlays.removeAll(overlayType);
        LOG_ASSERT(1 == overlaysDeleted);
        SetOverlayItemAction(item, OverlayChooserListItem::OCAAdd);
        break;
    }
    // Submenu rows start as OCAAdd and are only toggled between add and remove, so no other action
    // is expected here.
    default:
        LOG_ASSERT(false);
        break;
    }
}

// Goes over all rows rather than just the entered one, so that the row the mouse came from is told
// it was left.
void OverlayChooser::OnItemEntered(QListWidgetItem* item)
{
    for (int row = 0; row < ui->overlayList->count(); ++row) {
        QListWidgetItem* rowItem = ui->overlayList->item(row);
        if (OverlayChooserListItem* rowWidget = RowWidget(rowItem))
            rowWidget->RefreshUiOnItemEnteredOrLeaved(rowItem == item);
    }
}

// The empty description makes the switch build the group's text from the picks. With no picks, the
// default text is shown and no group is requested.
void OverlayChooser::on_btDone_clicked()
{
    SwitchToMainOverlayMenu(QString());
}

void OverlayChooser::focusInEvent(QFocusEvent*)
{
    ui->overlayList->setFocus(Qt::OtherFocusReason);
}

// The delayed call is tied to the list, so it is dropped if the list is destroyed first.
void OverlayChooser::resizeEvent(QResizeEvent*)
{
    // The list lays out its item widgets only after it has taken its own new size.
    QTimer::singleShot(0, ui->overlayList, [list = ui->overlayList] { QMetaObject::invokeMethod(list, "updateGeometries"); });
}

// Appends seven rows for the main menu or five for the submenu. SwitchToMainOverlayMenu restores
// actions by row number, so the main menu's order must be the same on each rebuild.
void OverlayChooser::AddMenuItems(bool groupSubmenu, const QString& groupDescription)
{
    AddListItem(":/resources/story/ic_mystorylist_overlay_speed.png", tr("Speedy Devil", "STR_FL_CR_009_04_03"),
                tr("Show your speed", "STR_FL_CR_009_04_04"), KVSkinLib::OTSpeed);
    // The GPS trace and the group itself cannot be group members; GetSingleOverlayName has no name
    // for either.
    if (!groupSubmenu)
        AddListItem(":/resources/story/ic_mystorylist_overlay_trailblazer.png", tr("Trailblazer", "STR_FL_CR_009_04_16"),
                    tr("Show your GPS trace", "STR_FL_CR_009_04_17"), KVSkinLib::OTGpsTrace);
    AddListItem(":/resources/story/ic_mystorylist_overlay_gforce.png", tr("Superhero", "STR_FL_CR_009_04_05"),
                tr("Show your G-Force", "STR_FL_CR_009_04_06"), KVSkinLib::OTGForce);
    AddListItem(":/resources/story/ic_mystorylist_overlay_3dgforce.png", tr("Stuntpilot", "STR_FL_CR_009_04_13"),
                tr("Show your 3D G-Force", "STR_FL_CR_009_04_14"), KVSkinLib::OT3DGForce);
    AddListItem(":/resources/story/ic_mystorylist_overlay_altitude.png", tr("King of the Hill", "STR_FL_CR_009_04_08"),
                tr("Show your altitude", "STR_FL_CR_009_04_09"), KVSkinLib::OTAltitude);
    AddListItem(":/resources/story/ic_mystorylist_overlay_heartrate.png", tr("Cardio Crusher", "STR_FL_CR_009_04_10"),
                tr("Show your heart rate", "STR_FL_CR_009_04_11"), KVSkinLib::OTHeartRate);
    if (!groupSubmenu)
        AddListItem(":/resources/story/ic_mystorylist_overlay_group.png", tr("Overlay Overload!", "STR_FL_CR_009_04_18"),
                    groupDescription.isEmpty() ? DefaultGroupDescription() : groupDescription, KVSkinLib::OTGroup);
}

void OverlayChooser::AddListItem(const QString& iconPath, const QString& name, const QString& description,
                                 OverlayType overlayType)
{
    auto* rowWidget = new OverlayChooserListItem(overlayType, iconPath, name, description, this);
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(0, KRowHeight));
    // The type stored here is how the click and update code tells which overlay a row stands for.
    item->setData(Qt::UserRole, static_cast<int>(overlayType));
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    ui->overlayList->addItem(item);
    // The item must already be in the list to be given a widget. The list then owns both, and
    // clear() deletes them together.
    ui->overlayList->setItemWidget(item, rowWidget);
    // This finds the row widget through the list, so it has to follow setItemWidget.
    SetOverlayItemAction(item, OverlayChooserListItem::OCAAdd);
}

// Keeps the item's enabled flag in step with the row's action: a row with OCANone is disabled, and
// gets enabled again once it has an action.
void OverlayChooser::SetOverlayItemAction(QListWidgetItem* item, OverlayChooserListItem::OverlayChooserAction action)
{
    OverlayChooserListItem* overlayItemWidget = RowWidget(item);
    LOG_ASSERT(overlayItemWidget != NULL);
    if (!overlayItemWidget)
        return;
    overlayItemWidget->SetAction(action);
    if (overlayItemWidget->GetAction() != OverlayChooserListItem::OCANone)
        item->setFlags(item->flags() | Qt::ItemIsEnabled);
    else
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

void OverlayChooser::SwitchToGroupOverlaySubmenu()
{
    ClearMenusState();
    _isInGroupSubmenu = true;
    // The actions live in the row widgets, so they are saved before clear() deletes those.
    for (int row = 0; row < ui->overlayList->count(); ++row) {
        OverlayChooserListItem* rowWidget = RowWidget(ui->overlayList->item(row));
        _savedMenuState.append(rowWidget ? rowWidget->GetAction() : OverlayChooserListItem::OCANone);
    }
    ui->overlayList->clear();
    AddMenuItems(true, QString());

    ui->iconLabel->hide();
    ui->backLabel->show();
    ui->tittleLabel->setText(tr("Overlay Overload!", "STR_FL_CR_009_04_18"));
    ui->btDone->show();
}

// Rebuilds the main menu and requests a group if any overlays were picked. A given description
// wins over one made from the picks.
void OverlayChooser::SwitchToMainOverlayMenu(const QString& groupDescription)
{
    if (!_isInGroupSubmenu) {
        LOG_ASSERT(false);
        return;
    }
    // Cleared before the signal below: if its receiver calls UpdateItemsState at once, that call
    // must find the main menu and not switch a second time.
    _isInGroupSubmenu = false;
    ui->overlayList->clear();

    AddMenuItems(false, groupDescription.isEmpty() ? GetGroupOverlaySubheader(_groupOverlays) : groupDescription);
    // The list items stay enabled as AddListItem left them: a click on a row that offers
    // nothing does nothing.
    for (int row = 0; row < _savedMenuState.size() && row < ui->overlayList->count(); ++row) {
        if (OverlayChooserListItem* rowWidget = RowWidget(ui->overlayList->item(row)))
            rowWidget->SetAction(_savedMenuState.at(row));
    }

    ui->iconLabel->show();
    ui->backLabel->hide();
    ui->btDone->hide();
    ui->tittleLabel->setText(tr("Select an overlay", "STR_FL_CR_009_04_01"));

    // Emitted after the rows are rebuilt and restored, so an immediate UpdateItemsState works on
    // the final list and its actions are not overwritten.
    if (!_groupOverlays.isEmpty())
        emit AddGroupOverlay(_groupOverlays);
    ClearMenusState();
}

// Joins the names in the given order, for example "Speedy Devil, King of the Hill" for OTSpeed and
// OTAltitude untranslated. An empty list gives an empty string, which callers replace with the
// default description.
QString OverlayChooser::GetGroupOverlaySubheader(const QVector<OverlayType>& overlays) const
{
    QStringList names;
    for (OverlayType overlayType : overlays)
        names.append(GetSingleOverlayName(overlayType));
    return names.join(", ");
}

QString OverlayChooser::GetSingleOverlayName(OverlayType overlayType) const
{
    // The texts and their identifiers must match those in AddMenuItems, or a group's description
    // could name a member differently from its row.
    switch (overlayType) {
    case KVSkinLib::OTSpeed:
        return tr("Speedy Devil", "STR_FL_CR_009_04_03");
    case KVSkinLib::OTGForce:
        return tr("Superhero", "STR_FL_CR_009_04_05");
    case KVSkinLib::OTAltitude:
        return tr("King of the Hill", "STR_FL_CR_009_04_08");
    case KVSkinLib::OTHeartRate:
        return tr("Cardio Crusher", "STR_FL_CR_009_04_10");
    case KVSkinLib::OT3DGForce:
        return tr("Stuntpilot", "STR_FL_CR_009_04_13");
    default:
        return QString();
    }
}

QString OverlayChooser::DefaultGroupDescription() const
{
    return tr("Create your own group of overlays", "STR_FL_CR_009_04_19");
}

// Gives null for a null item or a row without an OverlayChooserListItem, so callers check the
// result.
OverlayChooserListItem* OverlayChooser::RowWidget(QListWidgetItem* item) const
{
    return item ? qobject_cast<OverlayChooserListItem*>(ui->overlayList->itemWidget(item)) : nullptr;
}

} // namespace Varnesk
