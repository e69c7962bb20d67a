/*
 * Finds X11 windows by name and asks one to close, with plain Xlib calls. The search uses the
 * caller's connection and calls itself for each child; the close request opens a connection for
 * its one message and closes it again.
 */
#include "X11Windows.h"

// Last: Xlib's macros would clash with the Qt headers.
#include <X11/Xlib.h>

namespace VarneskTest {

unsigned long FindShownWindow(Display* display, unsigned long parent, const QString& text)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && XFetchName(display, children[i], &name) && name) {
            if (QString::fromLocal8Bit(name).contains(text))
                found = children[i];
        }
        if (name)
            XFree(name);
        // The child's own name was tried first; now its descendants, before the next sibling. A
        // nameless child is searched too, so a named window inside a nameless frame is found.
        if (!found)
            found = FindShownWindow(display, children[i], text);
    }
    if (children)
        XFree(children);
    return found;
}

bool SendWindowManagerClose(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // True means the event went out, not that the window closes: its program decides that.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

} // namespace VarneskTest
