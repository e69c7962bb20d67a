/*
 * Synthesises a Tab press and release with Shift held and sends both to a widget's top-level X
 * window, over a display connection opened and closed within the call.
 */
#include "X11Keys.h"

#include <QWidget>

#include <X11/Xlib.h>
#include <X11/keysym.h>

bool SendX11ShiftTab(QWidget* widget)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XKeyEvent event = {};
    event.display = display;
    event.window = Window(widget->window()->winId());
    event.root = DefaultRootWindow(display);
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, XK_Tab);
    event.state = ShiftMask;
    event.type = KeyPress;
    bool sent = XSendEvent(display, event.window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event)) != 0;
    event.type = KeyRelease;
    // The send stands left of &&, so the release goes out even when the press failed.
    sent = XSendEvent(display, event.window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event)) != 0 && sent;
    XFlush(display);
    XCloseDisplay(display);
    // XKeysymToKeycode gives 0 when the keyboard map has no Tab.
    return sent && event.keycode != 0;
}
