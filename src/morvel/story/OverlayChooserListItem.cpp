/*
 * Draws one list row from three pieces of state: the action it offers, whether the pointer is over
 * it and whether it is pressed. SetAction and the mouse handlers change one of these and then call
 * UpdateUi, which restyles the whole row from all three. The description text goes its own way: an
 * event filter shortens it at each resize of its label until SetDescription replaces it.
 */
#include "OverlayChooserListItem.h"

#include "ui_OverlayChooserListItem.h"

#include "FontUtils.h"
#include "Logger.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace Varnesk {

namespace {
constexpr int KTextPoints = 12;
constexpr qreal KFadedOpacity = 0.2;
const char KRowStyle[] = "background-color: #444444";
const char KHighlightedRowStyle[] = "background-color: #555555";
const char KTextStyle[] = "color: rgba(255, 255, 255, 50%);";
const char KHighlightedTextStyle[] = "color: white;";
const char KFadedTextStyle[] = "color: rgba(255, 255, 255, 20%);";
// %1: "100" while pressed, "50" otherwise.
const char KAddIcon[] = ":/icons/ic_add_ccc_%1.png";
const char KArrowIcon[] = ":/icons/ic_arrow_ccc_%1.png";
const char KDeleteIcon[] = ":/icons/ic_delete_ccc_%1.png";
} // namespace

OverlayChooserListItem::OverlayChooserListItem(KVSkinLib::OverlayType overlayType, const QString& iconPath,
                                               const QString& name, const QString& description, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_OverlayChooserListItem)
    , _overlayType(overlayType)
    , _fullDescription(description)
{
    ui->setupUi(this);

    _icon = QPixmap(iconPath);
    QImage faded(_icon.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the icon is blended in.
    faded.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter painter(&faded);
        painter.setOpacity(KFadedOpacity);
        painter.drawPixmap(0, 0, _icon);
    }
    _fadedIcon = QPixmap::fromImage(faded);

    ui->iconLabel->setVisible(!iconPath.isEmpty());
    ui->overlayName->setFont(FontUtils::GetDefaultFont(Font::Bold, KTextPoints));
    ui->overlayName->setText(name);
    ui->overlayDescription->setFont(FontUtils::GetDefaultFont(Font::Regular, KTextPoints));
    ui->overlayDescription->setText(description);
    ui->overlayDescription->setVisible(!description.isEmpty());
    ui->overlayDescription->installEventFilter(this);

    // _action is still OCANone here, so a new row is drawn faded until SetAction changes it.
    UpdateUi();
}

OverlayChooserListItem::~OverlayChooserListItem()
{
    // Frees just the struct of pointers; the widgets it points to are children of the row and go
    // with it.
    delete ui;
}

void OverlayChooserListItem::SetAction(OverlayChooserAction action)
{
    _action = action;
    UpdateUi();
}

OverlayChooserListItem::OverlayChooserAction OverlayChooserListItem::GetAction() const
{
    return _action;
}

QString OverlayChooserListItem::GetName() const
{
    return ui->overlayName->text();
}

void OverlayChooserListItem::SetDescription(const QString& description)
{
    // With _fullDescription empty, eventFilter leaves the label alone; otherwise the next resize
    // would put the elided old text back over the new one.
    _fullDescription.clear();
    ui->overlayDescription->setText(description);
}

// Writes the same flag as enterEvent and leaveEvent, so the latest call wins.
void OverlayChooserListItem::RefreshUiOnItemEnteredOrLeaved(bool entered)
{
    _isHovered = entered;
    UpdateUi();
}

void OverlayChooserListItem::UpdateUi()
{
    const bool highlighted = _isHovered || _isPressed;
    const QString size = _isPressed ? "100" : "50";

    // Hover and press do not show here, but their flags are kept, so a SetAction made while the
    // pointer is over the row brings up the highlight at once.
    if (_action == OCANone) {
        setStyleSheet(KRowStyle);
        ui->overlayName->setStyleSheet(KFadedTextStyle);
        ui->overlayDescription->setStyleSheet(KFadedTextStyle);
        ui->iconLabel->setPixmap(_fadedIcon);
        ui->actionLabel->hide();
        return;
    }

    setStyleSheet(highlighted ? KHighlightedRowStyle : KRowStyle);
    ui->overlayName->setStyleSheet(highlighted ? KHighlightedTextStyle : KTextStyle);
    ui->overlayDescription->setStyleSheet(highlighted ? KHighlightedTextStyle : KTextStyle);
    ui->iconLabel->setPixmap(_icon);

    switch (_action) {
    case OCAAdd:
        if (highlighted) {
            // Pressing a group row gives ic_arrow_ccc_100.png and merely hovering over it
            // ic_arrow_ccc_50.png; other kinds get the add icon in the same two forms.
            const char* icon = _overlayType == KVSkinLib::OTGroup ? KArrowIcon : KAddIcon;
            ui->actionLabel->setPixmap(QPixmap(QString(icon).arg(size)));
            ui->actionLabel->show();
        } else {
            ui->actionLabel->hide();
        }
        break;
    case OCARemove:
        ui->actionLabel->setPixmap(QPixmap(QString(KDeleteIcon).arg(highlighted ? size : "50")));
        ui->actionLabel->show();
        break;
    // OCANone has returned above, so just a value outside the enum gets here.
    default:
        LOG_ASSERT(false);
        break;
    }
}

void OverlayChooserListItem::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    _isHovered = true;
    UpdateUi();
}

void OverlayChooserListItem::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _isHovered = false;
    UpdateUi();
}

void OverlayChooserListItem::mousePressEvent(QMouseEvent* event)
{
    _isPressed = true;
    UpdateUi();
    // The list beneath takes the press and reports the click.
    event->ignore();
}

void OverlayChooserListItem::mouseReleaseEvent(QMouseEvent* event)
{
    _isPressed = false;
    UpdateUi();
    event->ignore();
}

bool OverlayChooserListItem::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the label's geometry has changed, so width() is already the
    // new one. Cutting from _fullDescription, not from the label's current text, lets words come
    // back when the row widens.
    if (watched == ui->overlayDescription && event->type() == QEvent::Resize && !_fullDescription.isEmpty()) {
        QLabel* label = ui->overlayDescription;
        label->setText(QFontMetrics(label->font()).elidedText(_fullDescription, Qt::ElideRight, label->width()));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Varnesk
