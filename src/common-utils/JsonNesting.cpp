/*
 * Finds the deepest nesting of arrays and objects in a JSON text in one pass over its bytes,
 * without recursion, so deep input costs no stack. Brackets in strings and comments are not
 * counted, and the text is not checked for validity.
 */
#include "JsonNesting.h"

#include <QtGlobal>

namespace Varnesk {

int JsonNesting::Depth(const QByteArray& text)
{
    enum class State { Value, String, LineComment, BlockComment };
    State state = State::Value;
    int depth = 0;
    int deepest = 0;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char c = text.at(i);
        const char next = i + 1 < size ? text.at(i + 1) : '\0';
        switch (state) {
        case State::String:
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                state = State::Value;
            break;
        case State::LineComment:
            if (c == '\n' || c == '\r')
                state = State::Value;
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                state = State::Value;
                ++i;
            }
            break;
        case State::Value:
            if (c == '"') {
                state = State::String;
            } else if (c == '/' && next == '/') {
                state = State::LineComment;
                ++i;
            } else if (c == '/' && next == '*') {
                state = State::BlockComment;
                ++i;
            } else if (c == '[' || c == '{') {
                // "[{}]" reaches 2; "[][]" stays at 1.
                deepest = qMax(deepest, ++depth);
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            break;
        }
    }
    return deepest;
}

} // namespace Varnesk
