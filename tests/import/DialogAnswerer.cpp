/*
 * Polls the top-level windows on a 10 ms timer, which keeps firing inside a modal dialog's own
 * event loop, and clicks the accept button of visible pop-ups.
 */
#include "DialogAnswerer.h"

#include "PopUpDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace ImportTest {

DialogAnswerer::DialogAnswerer()
{
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(OnTick()));
    m_timer.start(10);
}

void DialogAnswerer::OnTick()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<Varnesk::PopUpDialog*>(widget);
        auto* accept = box ? box->findChild<QPushButton*>("pushButtonAccept") : nullptr;
        // Hidden boxes are passed over, so one that was answered but still exists isn't recorded
        // twice.
        if (!accept || !box->isVisible())
            continue;
        QTextDocument message;
        message.setHtml(box->findChild<QLabel*>("labelMessage")->text());
        shown << QStringList{box->GetDialogTitle(), message.toPlainText()};
        accept->click();
    }
}

} // namespace ImportTest
