#include <cctype>
#include <string_view>

#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel::readonly {

namespace {

// Walks a GNU sed script command by command. Anything it does not recognise ends the walk with
// "not read-only", so a misreading can only make it stricter than sed.
class SedScriptReader {
  public:
    explicit SedScriptReader(std::string_view script) : s_(script) {}

    bool readOnly() {
        while (true) {
            skip(" \t\n;");
            if (atEnd()) return true;
            if (!address()) return false;
            skip(" \t");
            if (peek() == ',') {
                ++i_;
                skip(" \t");
                if (!address(true)) return false;
            }
            skip(" \t");
            while (peek() == '!') {
                ++i_;
                skip(" \t");
            }
            if (atEnd() || !command()) return false;
        }
    }

  private:
    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    void skip(std::string_view characters) {
        while (!atEnd() && characters.find(s_[i_]) != std::string_view::npos) ++i_;
    }
    bool digits() {
        std::size_t start = i_;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ > start;
    }
    void toLineEnd() {
        while (!atEnd() && s_[i_] != '\n') ++i_;
    }
    void toCommandEnd() {
        while (!atEnd() && s_[i_] != '\n' && s_[i_] != ';') ++i_;
    }

    bool address(bool second = false) {
        char c = peek();
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits();
            if (peek() == '~') {
                ++i_;
                digits();
            }
            return true;
        }
        if (c == '$') {
            ++i_;
            return true;
        }
        if (second && (c == '+' || c == '~')) {
            ++i_;
            return digits();
        }
        if (c == '/' || c == '\\') {
            if (c == '\\') ++i_;
            if (atEnd()) return false;
            char delimiter = s_[i_++];
            if (!regex(delimiter)) return false;
            while (peek() == 'I' || peek() == 'M') ++i_;
            return true;
        }
        return true;  // no address
    }

    // A regular expression up to the delimiter; a delimiter inside [...] is literal to sed.
    bool regex(char delimiter) {
        while (!atEnd()) {
            char c = s_[i_];
            if (c == '\\') {
                i_ += 2;
            } else if (c == '[') {
                if (!bracket()) return false;
            } else if (c == delimiter) {
                ++i_;
                return true;
            } else {
                ++i_;
            }
        }
        return false;
    }

    bool bracket() {
        ++i_;
        if (peek() == '^') ++i_;
        if (peek() == ']') ++i_;
        while (!atEnd()) {
            char c = s_[i_];
            if (c == '[' && i_ + 1 < s_.size() &&
                std::string_view(":.=").find(s_[i_ + 1]) != std::string_view::npos) {
                char kind = s_[i_ + 1];
                auto end = s_.find(std::string{kind, ']'}, i_ + 2);
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else if (c == ']') {
                ++i_;
                return true;
            } else {
                ++i_;
            }
        }
        return false;
    }

    // Text up to an unescaped delimiter (a replacement or a y operand).
    bool plainPart(char delimiter) {
        while (!atEnd()) {
            char c = s_[i_];
            if (c == '\\') {
                i_ += 2;
            } else if (c == delimiter) {
                ++i_;
                return true;
            } else {
                ++i_;
            }
        }
        return false;
    }

    bool commandEnd() {
        skip(" \t");
        return atEnd() || std::string_view(";\n}#").find(peek()) != std::string_view::npos;
    }

    bool substitute() {
        if (atEnd()) return false;
        char delimiter = s_[i_++];
        if (delimiter == '\n' || delimiter == '\\') return false;
        if (!regex(delimiter) || !plainPart(delimiter)) return false;
        while (!atEnd()) {
            char c = s_[i_];
            if (c == 'g' || c == 'p' || c == 'i' || c == 'I' || c == 'm' || c == 'M' ||
                std::isdigit(static_cast<unsigned char>(c))) {
                ++i_;
                continue;
            }
            break;  // "w" and "e" flags write or run: they fall to commandEnd below
        }
        return commandEnd();
    }

    bool transliterate() {
        if (atEnd()) return false;
        char delimiter = s_[i_++];
        return plainPart(delimiter) && plainPart(delimiter) && commandEnd();
    }

    // Text of a, i and c: to the end of the line, a backslash continuing it.
    void text() {
        while (!atEnd() && s_[i_] != '\n') {
            if (s_[i_] == '\\') ++i_;
            ++i_;
        }
    }

    bool command() {
        char c = s_[i_++];
        switch (c) {
            case '{':
            case '}':
                return true;
            case '#':
                toLineEnd();
                return true;
            case ':':
            case 'b':
            case 't':
            case 'T':
            case 'v':
                // A label or version ends at a blank: sed reads "b x w f" as b x, then w f.
                skip(" \t");
                while (!atEnd() &&
                       std::string_view(" \t\n;}").find(s_[i_]) == std::string_view::npos)
                    ++i_;
                return commandEnd();
            case 'a':
            case 'i':
            case 'c':
                text();
                return true;
            case 'r':
            case 'R':
                toCommandEnd();  // reads a file; stopping at ";" is the stricter reading
                return true;
            case 'l':
            case 'L':
            case 'q':
            case 'Q':
                skip(" \t");
                digits();
                return commandEnd();
            case '=':
            case 'd':
            case 'D':
            case 'g':
            case 'G':
            case 'h':
            case 'H':
            case 'n':
            case 'N':
            case 'p':
            case 'P':
            case 'x':
            case 'z':
            case 'F':
                return commandEnd();
            case 's':
                return substitute();
            case 'y':
                return transliterate();
            default:
                return false;  // w, W and e write or run; anything else is unknown
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

bool sedScriptIsReadOnly(std::string_view script) { return SedScriptReader(script).readOnly(); }

}  // namespace quorvel::readonly
