#pragma once

#include <string_view>

namespace quorvel {

// Whether no array or object in the JSON text lies deeper than the limit, brackets inside
// strings not counted. Checked before parsing: converting and destroying a parsed value
// recurse, and text from outside must not exhaust the thread's stack.
inline bool jsonNestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace quorvel
