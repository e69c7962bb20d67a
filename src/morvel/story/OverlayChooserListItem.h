#pragma once

#include "SkinTypes.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class Ui_OverlayChooserListItem;

namespace Varnesk {

// One row of the overlay chooser: the overlay kind's icon, name and one-line description and,
// on the right, the icon of what a click does. The row only draws; the list beneath it gets
// the presses and reports the clicks to the chooser. Main thread only.
class OverlayChooserListItem : public QWidget
{
    Q_OBJECT
public:
    enum OverlayChooserAction {
        OCANone = 0,   // nothing to do: drawn faded, its list item disabled
        OCAAdd = 1,    // a click adds (or picks, or opens the group submenu)
        OCARemove = 2  // a click removes (or unpicks)
    };
    Q_ENUM(OverlayChooserAction)

    OverlayChooserListItem(KVSkinLib::OverlayType overlayType, const QString& iconPath, const QString& name,
                           const QString& description, QWidget* parent = nullptr);
    ~OverlayChooserListItem() override;

    void SetAction(OverlayChooserAction action);
    OverlayChooserAction GetAction() const;
    QString GetName() const;
    // Shows the text whole and stops eliding the description at later resizes.
    void SetDescription(const QString& description);
    void RefreshUiOnItemEnteredOrLeaved(bool entered);
    void UpdateUi();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui_OverlayChooserListItem* ui;
    bool _isHovered = false;
    bool _isPressed = false;
    OverlayChooserAction _action = OCANone;
    QPixmap _icon;
    // The icon at opacity 0.2, for rows that offer nothing.
    QPixmap _fadedIcon;
    KVSkinLib::OverlayType _overlayType;
    // The description as given, elided to the label's width at every resize; empty once
    // SetDescription took over.
    QString _fullDescription;
};

} // namespace Varnesk
