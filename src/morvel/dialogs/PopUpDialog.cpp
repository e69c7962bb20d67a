/*
 * Builds a message box from a title, a message, one or two button texts and an icon, and runs it
 * in one of two ways. ShowDialog blocks in exec() and reports the answer through its return value
 * and two output parameters; ShowInfo shows the box, returns at once and has it deleted on accept.
 * Both use the same constructor, which fills the widgets behind _form. _activePopUp is shared by
 * all instances, and only ShowDialog writes it.
 */
#include "PopUpDialog.h"

#include "DialogCardLook.h"
#include "FontUtils.h"
#include "ui_PopUpDialog.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

namespace Varnesk {

PopUpDialog* PopUpDialog::_activePopUp = nullptr;

namespace {

// DI_None and unlisted values give an empty path, on which the constructor hides the icon label.
QString IconPath(PopUpDialog::DialogIcon icon)
{
    switch (icon) {
    case PopUpDialog::DI_Desktop:
        return ":/popup-dialog-icons/icons/popup-dialog-icons/icon_desktop_check.png";
    case PopUpDialog::DI_Ephemra:
        return ":/popup-dialog-icons/icons/popup-dialog-icons/icon_ephemra_check.png";
    case PopUpDialog::DI_SdCard:
        return ":/popup-dialog-icons/icons/popup-dialog-icons/icon_sdcard_check.png";
    default:
        return QString();
    }
}

// Messages may carry text from outside (names a user typed): shown as it is, never as markup.
QString MessageHtml(const QString& message)
{
    // Escaping has to come first: done after the replacement, it would turn the inserted line
    // breaks into visible text.
    QString escaped = message.toHtmlEscaped();
    escaped.replace("\n", "<br>");
    return QString("<p style=\"line-height:125%\">%1</p>").arg(escaped);
}

} // namespace

PopUpDialog::PopUpDialog(QWidget* parent)
    : QDialog(parent)
    , _form(new Ui_PopUpDialog)
{
    _form->setupUi(this);
}

PopUpDialog::PopUpDialog(QWidget* parent, const QString& title, const QString& message, const QString& acceptText,
                         const QString& rejectText, DialogIcon icon)
    : PopUpDialog(parent)
{
    // GetDialogTitle reads this field back, so a title given as "Delete" is returned as "DELETE".
    _form->header->title = title.toUpper();
    // The window's own title too, for the window manager and the task switcher.
    setWindowTitle(_form->header->title);
    _form->labelMessage->setTextFormat(Qt::RichText);
    _form->labelMessage->setText(MessageHtml(message));
    _form->labelMessage->setTextInteractionFlags(Qt::NoTextInteraction);
    _form->pushButtonAccept->setText(acceptText);

    // The format 'g' writes no trailing zeros: a factor of 1.25 gives "20".
    const QString size = QString::number(16 * FontUtils::GetLogicalScalingFactor(), 'g');
    // Qt style sheets write the "::" of a namespace as "--", so the second rule matches
    // Varnesk::DefaultLabel.
    setStyleSheet(QString("QWidget { background-color: white; font-family: MontserratRegular; }"
                          "Varnesk--DefaultLabel { font-weight: regular; font-size: %1pt; color: #444444; }")
                      .arg(size));

    if (!rejectText.isEmpty()) {
        _form->pushButtonReject->setText(rejectText);
        _form->pushButtonReject->setType(OstrelMorvelButton::BT_Secondary);
    } else {
        _form->pushButtonReject->hide();
    }

    const QString iconPath = IconPath(icon);
    if (!iconPath.isEmpty()) {
        // The picture is fitted into 96 x 96 without distortion: one of 192 x 96 becomes 96 x 48.
        _form->labelIcon->setPixmap(
            QPixmap(iconPath).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        _form->labelIcon->hide();
    }

    connect(_form->pushButtonAccept, &OstrelMorvelButton::clicked, this, &PopUpDialog::accept);
    connect(_form->pushButtonReject, &OstrelMorvelButton::clicked, this, &PopUpDialog::reject);

    ApplyDialogCardLook(this);
}

PopUpDialog::~PopUpDialog()
{
    // This frees only the struct of pointers; the widgets are children of the dialog and go with
    // its base class.
    delete _form;
}

int PopUpDialog::ShowDialog(QWidget* parent, const QString& title, const QString& message,
                            const QString& acceptText, const QString& rejectText, bool& parentGone,
                            DialogIcon icon, bool* rejectClicked)
{
    // exec() runs an event loop in which the parent may be destroyed and take this child with it.
    // The dialog is therefore on the heap and watched by a QPointer, so that the delete below then
    // acts on null.
    auto* dialog = new PopUpDialog(parent, title, message, acceptText, rejectText, icon);
    QPointer<PopUpDialog> guardedDialog(dialog);
    QPointer<QWidget> guardedParent(parent);
    // Kept apart from the result, because Escape also yields 0 but leaves this false.
    bool clicked = false;
    // The connection goes with the button, so it never outlives this call.
    connect(dialog->_form->pushButtonReject, &QPushButton::clicked, [&clicked]() { clicked = true; });

    const QPointer<PopUpDialog> outer(_activePopUp);
    _activePopUp = dialog;
    const int result = dialog->exec();
    // A nested call hands the pointer back to the dialog it interrupted, if that still runs.
    _activePopUp = outer.data();

    parentGone = parent == nullptr || guardedParent.isNull();
    delete guardedDialog.data();
    if (rejectClicked)
        *rejectClicked = clicked;
    return result == QDialog::Accepted ? 1 : 0;
}

void PopUpDialog::ShowInfo(QWidget* parent, const QString& title, const QString& message, const QString& acceptText)
{
    auto* dialog = new PopUpDialog(parent, title, message, acceptText, QString(), DI_None);
    // The click also runs accept(), connected in the constructor. deleteLater waits for the event
    // loop, so the button is not destroyed inside its own signal.
    connect(dialog->_form->pushButtonAccept, &OstrelMorvelButton::clicked, dialog, &PopUpDialog::deleteLater);
    // Like every pop-up, it holds its window until it is answered, and stays in front of it.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->show();
}

PopUpDialog* PopUpDialog::ActivePopUp()
{
    return _activePopUp;
}

QString PopUpDialog::GetDialogTitle() const
{
    return _form->header->title;
}

void PopUpDialog::mousePressEvent(QMouseEvent* event)
{
    _pressPosition = event->localPos().toPoint();
    _dragging = true;
}

void PopUpDialog::mouseMoveEvent(QMouseEvent* event)
{
    // After each move the pointer is over the pressed point again, so offsets do not add up.
    // Pressed at (10, 5) and now at (14, 5), a window at (100, 100) goes to (104, 100).
    if (_dragging && (event->buttons() & Qt::LeftButton))
        move(pos() + event->localPos().toPoint() - _pressPosition);
}

void PopUpDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // buttons() holds what is still down, so releasing another button does not end a drag with the
    // left one.
    if (!(event->buttons() & Qt::LeftButton))
        _dragging = false;
}

} // namespace Varnesk
