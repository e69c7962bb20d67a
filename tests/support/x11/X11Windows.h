#pragma once

#include <QString>

// Xlib's types without its header, whose macros clash with Qt's: Display is struct _XDisplay,
// a Window is an XID (unsigned long).
struct _XDisplay;

namespace VarneskTest {

// The first shown (viewable) window below `parent` whose name holds the text, searched depth
// first; 0 when there is none.
unsigned long FindShownWindow(_XDisplay* display, unsigned long parent, const QString& text);

} // namespace VarneskTest
