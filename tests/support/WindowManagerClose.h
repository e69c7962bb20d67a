#pragma once

// Closes a shown top-level widget as a window manager's close (its title-bar button, its
// keys) does: the request reaches the widget's window, which sends the widget a spontaneous
// close event and hides it when the widget accepts. (The application itself drops such a
// request for a window that a modal dialog blocks, before it gets here.) Tests that include
// this link QtWidgets and QtTest.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace VarneskTest {

// True when the widget accepted the close (it is then hidden).
inline bool CloseAsWindowManager(QWidget* widget)
{
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    if (!window)
        return false;
    QCloseEvent request;
    QCoreApplication::sendEvent(window, &request);
    return request.isAccepted();
}

// Backs out of a running progress window the way `how` names: "Escape", "window manager"
// (whose close the running window refuses) or its Cancel button. False when the window took
// the window manager's close, or has no Cancel button.
inline bool BackOutOfProgress(QWidget* dialog, const QString& how)
{
    if (how == "Escape") {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return true;
    }
    if (how == "window manager")
        return !CloseAsWindowManager(dialog);
    auto* cancel = dialog->findChild<QPushButton*>("btCancel");
    if (!cancel)
        return false;
    cancel->click();
    return true;
}

} // namespace VarneskTest
