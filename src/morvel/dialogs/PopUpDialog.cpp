#include "PopUpDialog.h"

#include "Logger.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Varnesk {

int PopUpDialog::ShowDialog(QWidget* parent, const QString& title, const QString& message,
                            const QString& acceptText, const QString& rejectText, bool& parentGone,
                            DialogIcon icon)
{
    QPointer<QWidget> guardedParent(parent);
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(message);
    box.setIcon(icon == InfoIcon ? QMessageBox::Information
                                 : icon == WarningIcon ? QMessageBox::Warning : QMessageBox::NoIcon);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    if (!rejectText.isEmpty())
        box.addButton(rejectText, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.exec();
    parentGone = parent == nullptr || guardedParent.isNull();
    const bool accepted = box.clickedButton() == accept;
    LOG_ACTION(QString("Dialog '%1' %2").arg(title, accepted ? "accepted" : "rejected"));
    return accepted ? 1 : 0;
}

int PopUpDialog::ShowDialog(QWidget* parent, const QString& title, const QString& message,
                            const QString& acceptText, const QString& rejectText, DialogIcon icon)
{
    bool parentGone = false;
    return ShowDialog(parent, title, message, acceptText, rejectText, parentGone, icon);
}

} // namespace Varnesk
