#pragma once

#include "CamData.h"
#include "OverlayChooserListItem.h"
#include "SkinTypes.h"

#include <QList>
#include <QVector>
#include <QWidget>

class QListWidgetItem;
class Ui_OverlayChooser;

namespace Varnesk {

// The story editor's side page for picking overlays: a main menu with one row per overlay
// kind and the group row, and a group submenu in which the user picks the members of a new
// group. The chooser never changes the story: it asks the editor through its signals, and
// the editor tells it through UpdateItemsState what each row offers. Main thread only.
class OverlayChooser : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayChooser(QWidget* parent = nullptr);
    ~OverlayChooser() override;

    // The overlays that every selected highlight item shares and whether they may be edited;
    // leaves the group submenu (dropping its picks) and sets every row's state anew.
    void UpdateItemsState(const QVector<KVSkinLib::PositionedOverlay>& overlays, bool editing);
    // Forgets the saved row states and the group being built; the rows stay as they are.
    void ClearMenusState();

signals:
    void AddOverlay(KVSkinLib::OverlayType overlayType);
    void RemoveOverlay(KVSkinLib::OverlayType overlayType);
    // The members of a new group, in the order they were picked.
    void AddGroupOverlay(const QVector<KVSkinLib::OverlayType>& overlays);

public slots:
    void OnItemClicked(QListWidgetItem* item);
    void OnItemEntered(QListWidgetItem* item);

private slots:
    void on_btDone_clicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddMenuItems(bool groupSubmenu, const QString& groupDescription);
    void AddListItem(const QString& iconPath, const QString& name, const QString& description,
                     KVSkinLib::OverlayType overlayType);
    void SetOverlayItemAction(QListWidgetItem* item, OverlayChooserListItem::OverlayChooserAction action);
    void SwitchToGroupOverlaySubmenu();
    void SwitchToMainOverlayMenu(const QString& groupDescription);
    QString GetGroupOverlaySubheader(const QVector<KVSkinLib::OverlayType>& overlays) const;
    QString GetSingleOverlayName(KVSkinLib::OverlayType overlayType) const;
    QString DefaultGroupDescription() const;
    OverlayChooserListItem* RowWidget(QListWidgetItem* item) const;

    Ui_OverlayChooser* ui;
    // The main menu's row states, in list order, kept while the group submenu is open.
    QList<OverlayChooserListItem::OverlayChooserAction> _savedMenuState;
    // The kinds picked in the group submenu, in the order picked.
    QVector<KVSkinLib::OverlayType> _groupOverlays;
    bool _isInGroupSubmenu = false;
};

} // namespace Varnesk
