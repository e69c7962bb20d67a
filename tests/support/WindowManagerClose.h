#pragma once

// Closes a shown top-level widget as a window manager's close (its title-bar button, its
// keys) does: the request reaches the widget's window, which sends the widget a spontaneous
// close event and hides it when the widget accepts. (The application itself drops such a
// request for a window that a modal dialog blocks, before it gets here.) Tests that include
// this link QtWidgets.

#include <QCloseEvent>
#include <QCoreApplication>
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

} // namespace VarneskTest
