#include "core/assistant/agent/ShellCommandText.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/TrimmedText.h"

namespace quorvel::shelltext {

namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

bool isValidName(std::string_view name) {
    return !name.empty() && isNameStart(name.front()) &&
           std::all_of(name.begin(), name.end(), isNameChar);
}

// Variables whose values the model cannot choose and that hold no blanks the model could use
// to split a word where it likes. The working directory is the model's choice, so PWD is not.
bool isPlainVariable(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kNames{
        "HOME", "USER", "LOGNAME", "SHELL", "TMPDIR", "HOSTNAME", "LANG",
        "TERM", "PATH", "UID",     "EUID",  "PPID",   "LC_ALL"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// bash (sh on several systems) opens a connection to another host for these names instead of
// a file.
bool opensAConnection(std::string_view path) {
    return path.starts_with("/dev/tcp/") || path.starts_with("/dev/udp/");
}

// Reads one segment into shell words; a small state machine over quotes and escapes. Strict,
// it gives up on what it does not follow; lenient, it reads on and marks what it skipped.
class WordReader {
  public:
    WordReader(std::string_view text, bool lenient) : text_(text), lenient_(lenient) {}

    std::optional<std::vector<ShellWord>> read() {
        while (true) {
            skipBlanks();
            if (atEnd()) break;
            if (peek() == '#') break;  // a comment runs to the end of the segment
            if (lenient_ && (peek() == '(' || peek() == ')')) {
                ++pos_;
                continue;
            }
            if (!readWord()) return std::nullopt;
        }
        return std::move(words_);
    }

    SegmentWords readAll() {
        SegmentWords segment;
        segment.words = read().value_or(std::vector<ShellWord>{});
        segment.redirections = std::move(redirections_);
        segment.openQuote = openQuote_;
        return segment;
    }

  private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void skipBlanks() {
        while (!atEnd() && isBlankOrTab(peek())) ++pos_;
    }

    // The rest of the text after an open quote: only a lenient reading goes on.
    bool openQuoteToEnd(ShellWord& word, std::size_t from) {
        if (!lenient_) return false;
        openQuote_ = true;
        word.text.append(text_.substr(from));
        pos_ = text_.size();
        return true;
    }

    bool readWord() {
        ShellWord word;
        const std::size_t start = pos_;
        bool anyQuoted = false;
        bool openBrace = false;
        std::size_t quotedFrom = std::string::npos;  // a quoted NAME= is no assignment
        auto markQuoted = [&] {
            anyQuoted = true;
            quotedFrom = std::min(quotedFrom, word.text.size());
        };
        while (!atEnd() && !isBlankOrTab(peek())) {
            char c = peek();
            if (c == '\'') {
                auto end = text_.find('\'', pos_ + 1);
                markQuoted();
                if (end == std::string_view::npos) {
                    if (!openQuoteToEnd(word, pos_ + 1)) return false;
                    break;
                }
                word.text.append(text_.substr(pos_ + 1, end - pos_ - 1));
                pos_ = end + 1;
            } else if (c == '"') {
                markQuoted();
                if (!readDoubleQuoted(word)) return false;
            } else if (c == '\\') {
                if (pos_ + 1 >= text_.size()) {
                    if (!lenient_) return false;
                    word.text.push_back(c);
                    ++pos_;
                    continue;
                }
                markQuoted();
                word.text.push_back(text_[pos_ + 1]);
                pos_ += 2;
            } else if (c == '$') {
                quotedFrom = std::min(quotedFrom, word.text.size());
                if (!readExpansion(word, false)) return false;
            } else if (c == '<' || c == '>') {
                // <( … ) and >( … ) run a command whose output or input is a name.
                if (peek(1) == '(') {
                    if (!lenient_) return false;
                    word.substituted = true;
                    skipBalanced('(', ')');
                    continue;
                }
                bool ioNumber = !anyQuoted && !word.text.empty() &&
                                std::all_of(word.text.begin(), word.text.end(), [](char d) {
                                    return std::isdigit(static_cast<unsigned char>(d)) != 0;
                                });
                std::string descriptor;
                if (ioNumber) descriptor.swap(word.text);
                if (!word.text.empty()) finishWord(std::move(word), start, quotedFrom);
                return readRedirection(std::move(descriptor));
            } else if (c == '`') {
                if (!lenient_) return false;
                word.substituted = true;
                skipBackquoted();
            } else if (c == '(' || c == ')') {
                if (!lenient_) return false;
                break;
            } else {
                if (c == '*' || c == '?' || c == '[') word.globs = true;
                if (c == '~') {
                    word.expandsInQuotes = true;  // a home or working directory
                    if (pos_ == start) word.tilde = true;
                }
                if ((c == '^' || c == '#') && pos_ > start) word.oddCharacters = true;
                if (c == '{') openBrace = true;
                if (c == '}' && openBrace) word.braces = true;
                word.text.push_back(c);
                ++pos_;
            }
        }
        // A lone "[" matches no file: it is the test command, not a pattern.
        if (word.text == "[") word.globs = false;
        finishWord(std::move(word), start, quotedFrom);
        return true;
    }

    void finishWord(ShellWord word, std::size_t start, std::size_t quotedFrom) {
        if (pos_ == start) return;  // a lenient reading stopped at a parenthesis
        word.raw = std::string(text_.substr(start, pos_ - start));
        pushWord(std::move(word), quotedFrom);
    }

    // Only leading words can be assignments, and only with a NAME written plainly.
    void pushWord(ShellWord word, std::size_t quotedFrom) {
        auto equals = word.text.find('=');
        bool leading = words_.empty() || words_.back().assignment;
        word.assignment = leading && equals != std::string::npos && equals < quotedFrom &&
                          isValidName(std::string_view(word.text).substr(0, equals));
        words_.push_back(std::move(word));
    }

    bool readDoubleQuoted(ShellWord& word) {
        ++pos_;
        while (!atEnd() && peek() != '"') {
            char c = peek();
            if (c == '\\') {
                char next = peek(1);
                if (next == '$' || next == '`' || next == '"' || next == '\\') {
                    word.text.push_back(next);
                    pos_ += 2;
                    continue;
                }
                word.text.push_back(c);
                ++pos_;
            } else if (c == '$') {
                if (!readExpansion(word, true)) return false;
            } else if (c == '`') {
                if (!lenient_) return false;
                word.substituted = true;
                skipBackquoted();
            } else {
                word.text.push_back(c);
                ++pos_;
            }
        }
        if (atEnd()) {
            if (!lenient_) return false;
            openQuote_ = true;
            return true;
        }
        ++pos_;
        return true;
    }

    // Moves past an opening character and what it encloses, up to its closing match; quotes
    // inside are skipped whole. At the end of the text when it is not closed.
    void skipBalanced(char open, char close) {
        while (!atEnd() && peek() != open) ++pos_;
        int depth = 0;
        while (!atEnd()) {
            const char c = peek();
            if (c == '\\') {
                pos_ += 2;
                continue;
            }
            if (c == '\'' || c == '"') {
                auto end = text_.find(c, pos_ + 1);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
                continue;
            }
            ++pos_;
            if (c == open) ++depth;
            if (c == close && --depth == 0) return;
        }
        pos_ = std::min(pos_, text_.size());
    }

    void skipBackquoted() {
        ++pos_;
        while (!atEnd() && peek() != '`') pos_ += peek() == '\\' ? 2 : 1;
        pos_ = std::min(pos_ + 1, text_.size());
    }

    // "$NAME", "$?" and friends; the value is unknown, so the word keeps a marker only.
    bool readExpansion(ShellWord& word, bool inQuotes) {
        char next = peek(1);
        if (next == '(' || next == '[' || (!inQuotes && next == '\'')) {
            if (!lenient_) return false;
            word.substituted = true;
            if (next == '\'') {
                ++pos_;
                skipAnsiQuoted();
            } else {
                skipBalanced(next, next == '(' ? ')' : ']');
            }
            return true;
        }
        if (next == '{') {
            if (!lenient_) return false;
            return readBracedExpansion(word, inQuotes);
        }
        if (!inQuotes && next == '"') {
            if (!lenient_) return false;
            ++pos_;  // $"…" is "…" translated
            return true;
        }
        std::size_t start = pos_ + 1;
        std::size_t end = start;
        if (isNameStart(next)) {
            while (end < text_.size() && isNameChar(text_[end])) ++end;
        } else if (next != '\0' &&
                   std::string_view("?$!#@*-0123456789").find(next) != std::string_view::npos) {
            end = start + 1;
        } else if (next != '\0' && std::string_view("=~^+").find(next) != std::string_view::npos) {
            if (!lenient_) return false;  // zsh expands $=name, $~name, $^name and $+name
            word.substituted = true;
            pos_ += 2;
            return true;
        } else {
            word.text.push_back('$');  // a lone "$" stays literal
            ++pos_;
            return true;
        }
        addVariable(word, text_.substr(start, end - start), inQuotes);
        pos_ = end;
        return true;
    }

    void addVariable(ShellWord& word, std::string_view name, bool inQuotes) {
        bool plain = isPlainVariable(name) || name == "?" || name == "$" || name == "#";
        // $_ holds the last word of the command before, which the model wrote.
        if (!plain) word.unknownValue = true;
        // A variable the system sets (HOME, PATH …) is read as though it were quoted.
        if (inQuotes || plain)
            word.expandsInQuotes = true;
        else
            word.expandsOpenly = true;
        word.variables.emplace_back(name);
        word.text.append("${").append(name).append("}");
    }

    // "${NAME}" reads as "$NAME"; with anything more in the braces only the running command
    // knows the value.
    bool readBracedExpansion(ShellWord& word, bool inQuotes) {
        const std::size_t from = pos_;
        skipBalanced('{', '}');
        const bool closed = pos_ > from + 2 && text_[pos_ - 1] == '}';
        const std::string_view inside = text_.substr(from + 2, closed ? pos_ - from - 3 : 0);
        if (closed && isValidName(inside)) {
            addVariable(word, inside, inQuotes);
            return true;
        }
        word.substituted = true;
        word.unknownValue = true;
        if (!inQuotes) word.expandsOpenly = true;
        return true;
    }

    void skipAnsiQuoted() {
        ++pos_;
        while (!atEnd() && peek() != '\'') pos_ += peek() == '\\' ? 2 : 1;
        pos_ = std::min(pos_ + 1, text_.size());
    }

    // Consumes an operator such as >, >>, >&, >|, <, <<, <>, <<< and its target word. Output
    // targets are judged on the text as written (hasUnsafeRedirection); a file read from is
    // judged here, as the shell reads its name.
    bool readRedirection(std::string descriptor) {
        std::size_t start = pos_;
        while (!atEnd() && (peek() == '<' || peek() == '>' || peek() == '&' || peek() == '|'))
            ++pos_;
        std::string op = descriptor + std::string(text_.substr(start, pos_ - start));
        if (!lenient_ && op.ends_with("<>")) return false;  // opens the file for writing too
        skipBlanks();
        if (atEnd()) return true;
        std::vector<ShellWord> saved;
        saved.swap(words_);
        bool ok = readWord();
        words_.swap(saved);
        if (!ok || saved.empty()) return ok;
        redirections_.push_back({op, saved.front()});
        if (lenient_ || op.substr(descriptor.size()) != "<") return true;
        // A name that the shell fills in later could still be a connection.
        const ShellWord& target = saved.front();
        return !isUnreadable(target) && !opensAConnection(target.text);
    }

    std::string_view text_;
    bool lenient_;
    std::size_t pos_ = 0;
    std::vector<ShellWord> words_;
    std::vector<Redirection> redirections_;
    bool openQuote_ = false;
};

}  // namespace

bool hasHiddenCommandText(std::string_view text) {
    for (std::string_view marker : {"$(", "`", "${", "$[", "<(", ">("})
        if (text.find(marker) != std::string_view::npos) return true;
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

bool hasUnsafeRedirection(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '>') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '>') ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        std::string_view rest = text.substr(j);
        std::size_t targetLength = 0;
        if (rest.starts_with("&")) {
            // Only a descriptor number or "-" follows "&"; ">&name" writes a file in bash.
            targetLength = 1;
            while (targetLength < rest.size() &&
                   std::isdigit(static_cast<unsigned char>(rest[targetLength])))
                ++targetLength;
            if (targetLength == 1 && rest.size() > 1 && rest[1] == '-') targetLength = 2;
            if (targetLength == 1) return true;
        } else if (rest.starts_with("/dev/null")) {
            targetLength = 9;
        } else {
            return true;
        }
        // The target ends where the word ends: "/dev/nullfile" is a file of its own.
        if (targetLength < rest.size() &&
            std::string_view(" \t;&|").find(rest[targetLength]) == std::string_view::npos)
            return true;
        i = j;
    }
    return false;
}

bool startsBackgroundJob(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        char before = i > 0 ? text[i - 1] : '\0';
        char after = i + 1 < text.size() ? text[i + 1] : '\0';
        if (after == '&') {
            ++i;
            continue;
        }
        if (before == '>' || before == '<' || before == '|' || after == '>') continue;
        return true;
    }
    return false;
}

std::vector<std::string> commandSegments(std::string_view text) {
    std::vector<std::string> raw;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '|' || c == '&') {
            raw.push_back(std::move(current));
            current.clear();
            if (i + 1 < text.size() && text[i + 1] == c) ++i;
        } else if (c == ';') {
            raw.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    raw.push_back(std::move(current));
    std::vector<std::string> segments;
    for (const auto& segment : raw) {
        auto piece = trimmedText(segment, characterIn(" \t"));
        if (!piece.empty()) segments.emplace_back(piece);
    }
    return segments;
}

bool hasQuotedOperator(std::string_view text) {
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool isOperator = c == ';' || c == '&' || c == '|';
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (isOperator)
                return true;
            else if (c == '\\' && quote == '"' && i + 1 < text.size())
                ++i;
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == ';' || next == '&' || next == '|') return true;
        } else if (c == '\'' || c == '"') {
            quote = c;
        }
    }
    return false;
}

bool looksLikeAssignment(std::string_view word) {
    return word.find('=') != std::string_view::npos && !word.starts_with("-");
}

std::string lastPathComponent(std::string_view word) {
    if (word.size() > 1 && word.ends_with('/')) word.remove_suffix(1);
    auto slash = word.rfind('/');
    if (slash == std::string_view::npos || word.size() == 1) return std::string(word);
    return std::string(word.substr(slash + 1));
}

std::string programName(std::string_view word) {
    static constexpr std::array<std::string_view, 6> kSystemDirectories{
        "/bin", "/usr/bin", "/sbin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"};
    std::string_view path = word;
    if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    if (std::find(kSystemDirectories.begin(), kSystemDirectories.end(), path.substr(0, slash)) ==
        kSystemDirectories.end())
        return std::string(word);
    return std::string(path.substr(slash + 1));
}

bool isUnreadable(const ShellWord& word) {
    return word.globs || word.braces || word.expandsOpenly || word.unknownValue;
}

std::optional<std::vector<ShellWord>> shellWords(std::string_view segment) {
    return WordReader(segment, false).read();
}

SegmentWords readSegment(std::string_view segment) { return WordReader(segment, true).readAll(); }

ShellWord ShellWord::literal(std::string text) {
    ShellWord word;
    word.raw = text;
    word.text = std::move(text);
    return word;
}

bool Redirection::readsFile() const {
    const std::string_view plain = std::string_view(op).substr(op.find_first_not_of("0123456789"));
    return plain == "<" || plain == "<>";
}

std::vector<std::string> shellSegments(std::string_view text) {
    std::vector<std::string> segments(1);
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quote && std::string_view(";&|\n").find(c) != std::string_view::npos) {
            if (!segments.back().empty()) segments.emplace_back();
            continue;
        }
        segments.back().push_back(c);
        if (c == '\\' && quote != '\'' && i + 1 < text.size())
            segments.back().push_back(text[++i]);
        else if (quote ? c == quote : (c == '\'' || c == '"'))
            quote = quote ? 0 : c;
    }
    if (segments.back().empty()) segments.pop_back();
    return segments;
}

bool isLoaderVariable(std::string_view name) {
    for (std::string_view prefix :
         {"LD_", "DYLD_", "GIT_", "BASH_", "PERL", "PYTHON", "RUBY", "NODE_", "LESS", "MALLOC_",
          "XDG_", "DOCKER_", "KUBE", "CONTAINER_", "SYSTEMD_", "RSYNC_", "SSH_", "TAR_"})
        if (name.starts_with(prefix)) return true;
    // HOME and XDG_* choose the configuration files (git's pager, diff and fsmonitor
    // commands); GREP names the program zgrep runs; GCONV_PATH and LOCPATH load libraries.
    for (std::string_view exact :
         {"PATH", "ENV", "IFS", "SHELLOPTS", "BASHOPTS", "CDPATH", "VISUAL", "BROWSER", "HOME",
          "SHELL", "GREP", "APT_CONFIG", "GCONV_PATH", "LOCPATH", "NLSPATH", "HOSTALIASES",
          "GLIBC_TUNABLES"})
        if (name == exact) return true;
    // Options taken from the environment (TAR_OPTIONS, MANOPT, ZIPOPT…) can name a program,
    // and TAPE an archive on another host.
    if (name == "TAPE" || name.ends_with("OPT") || name.ends_with("OPTS") ||
        name.ends_with("OPTIONS"))
        return true;
    return name.ends_with("PAGER") || name.ends_with("EDITOR") || name.ends_with("ASKPASS");
}

std::optional<SegmentCommand> segmentCommand(std::string_view segment) {
    auto words = shellWords(segment);
    if (!words) return std::nullopt;
    std::size_t first = 0;
    while (first < words->size() && (*words)[first].assignment) {
        std::string_view text = (*words)[first].text;
        if (isLoaderVariable(text.substr(0, text.find('=')))) return std::nullopt;
        ++first;
    }
    if (first == words->size()) return std::nullopt;
    const ShellWord& program = (*words)[first];
    if (program.text.empty() || program.globs || program.braces || program.expandsOpenly ||
        program.expandsInQuotes)
        return std::nullopt;
    SegmentCommand command{program, programName(program.text), {}};
    command.arguments.assign(words->begin() + static_cast<std::ptrdiff_t>(first) + 1, words->end());
    return command;
}

}  // namespace quorvel::shelltext
