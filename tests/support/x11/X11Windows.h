#pragma once

#include <QString>

// Xlib's types without its header, whose macros clash with Qt's: Display is struct _XDisplay,
// a Window is an XID (unsigned long).
struct _XDisplay;

namespace VarneskTest {

// The first shown (viewable) window below `parent` whose name holds the text, searched depth
// first; 0 when there is none.
unsigned long FindShownWindow(_XDisplay* display, unsigned long parent, const QString& text);

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW through
// WM_PROTOCOLS), over a connection of its own to the display of DISPLAY. False when no
// display can be opened or the request cannot be sent.
bool SendWindowManagerClose(unsigned long window);

} // namespace VarneskTest
