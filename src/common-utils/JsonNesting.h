#pragma once

#include <QByteArray>

namespace Varnesk {

// The nesting of JSON text, measured before the text is handed to a parser that recurses
// once per level: text nested deeper than its reader allows never reaches the parser.
class JsonNesting
{
public:
    // The deepest nesting of arrays and objects, with strings and comments (// and /* */)
    // skipped the way the parser skips them.
    static int Depth(const QByteArray& text);
};

} // namespace Varnesk
