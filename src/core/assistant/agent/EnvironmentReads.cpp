/*
 * Decides whether a command line reads variables from the environment it runs in, and lists the
 * command lines it runs through substitutions. Both walk the text with QuoteWalk, which passes
 * over single-quoted text and backslash-escaped characters and keeps track of double quotes.
 * expandsEnvironment first gathers, with settings, every place the command assigns a variable.
 * ExpansionScan then counts a $name, ${…} or arithmetic name as an environment read only when the
 * name is no system variable and no assignment of it comes earlier in the text.
 * substitutedCommands returns the inner text of each $(…), <(…), >(…) and backtick substitution,
 * with nested ones left inside the outer text.
 */
#include "core/assistant/agent/EnvironmentReads.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace quorvel::secretreaders {

namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// The shell name starting at `at`: a letter or underscore, then letters, digits and underscores.
// It is empty when `at` holds anything else, so "$1", "$?" and "-r" give no name.
std::string_view nameAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    if (end < text.size() && isNameStart(text[end]))
        while (end < text.size() && isNameChar(text[end])) ++end;
    return text.substr(at, end - at);
}

// Set by the system for every command, and holding nothing secret.
bool isSystemVariable(std::string_view name) {
    // The array's size has to match the number of names listed: one name more fails to compile.
    static constexpr std::array<std::string_view, 42> kNames{"HOME",
                                                             "USER",
                                                             "LOGNAME",
                                                             "SHELL",
                                                             "PWD",
                                                             "OLDPWD",
                                                             "PATH",
                                                             "HOSTNAME",
                                                             "HOSTTYPE",
                                                             "OSTYPE",
                                                             "MACHTYPE",
                                                             "LANG",
                                                             "LANGUAGE",
                                                             "TERM",
                                                             "TZ",
                                                             "UID",
                                                             "EUID",
                                                             "PPID",
                                                             "TMPDIR",
                                                             "RANDOM",
                                                             "LINENO",
                                                             "SECONDS",
                                                             "SHLVL",
                                                             "BASH",
                                                             "BASH_VERSION",
                                                             "BASHPID",
                                                             "COLUMNS",
                                                             "LINES",
                                                             "DISPLAY",
                                                             "IFS",
                                                             "MAIL",
                                                             "EDITOR",
                                                             "VISUAL",
                                                             "PAGER",
                                                             "SSH_CONNECTION",
                                                             "SSH_CLIENT",
                                                             "SSH_TTY",
                                                             "SSH_AUTH_SOCK",
                                                             "XDG_RUNTIME_DIR",
                                                             "XDG_CONFIG_HOME",
                                                             "XDG_DATA_HOME",
                                                             "XDG_CACHE_HOME"};
    // "_" and every locale setting (LC_ALL, LC_CTYPE …) are treated as system variables too.
    return name == "_" || name.starts_with("LC_") ||
           std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Walks a command line as the shell reads its quotes: single quotes hide everything up to
// the next one, a backslash outside them hides the next character.
class QuoteWalk {
  public:
    explicit QuoteWalk(std::string_view text) : text_(text) {}

    // Moves to the next character that the shell reads unquoted or inside double quotes;
    // false at the end.
    bool next() {
        // The first call stays on position 0; each later one steps past the character returned
        // last, so skipTo(n) makes the next call start at n + 1.
        if (started_) ++at_;
        started_ = true;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // Inside double quotes a single quote is an ordinary character. An unclosed one hides
            // the rest of the text.
            if (c == '\'' && !inDouble_) {
                auto close = text_.find('\'', at_ + 1);
                at_ = close == std::string_view::npos ? text_.size() : close + 1;
                continue;
            }
            // A backslash hides the next character inside double quotes as well, so an escaped "$"
            // or '"' is never returned.
            if (c == '\\') {
                at_ += 2;
                continue;
            }
            if (c == '"') {
                inDouble_ = !inDouble_;
                ++at_;
                continue;
            }
            return true;
        }
        return false;
    }

    std::size_t at() const { return at_; }
    void skipTo(std::size_t at) { at_ = at; }
    bool inDoubleQuotes() const { return inDouble_; }
    // Reads the raw text, quotes not taken into account; '\0' past the end.
    char peek(std::size_t ahead) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool started_ = false;
    bool inDouble_ = false;
};

// Where the command sets each variable it sets: NAME=value at the start of a word (also after
// export, local and the like), the name of a for or select loop, and the names read, mapfile
// and readarray give.
std::multimap<std::string, std::size_t, std::less<>> settings(std::string_view text) {
    // std::less<> lets equal_range look names up by string_view without building a string.
    std::multimap<std::string, std::size_t, std::less<>> found;
    bool readNames = false;
    QuoteWalk walk(text);
    while (walk.next()) {
        const std::size_t at = walk.at();
        // The text's start counts as a blank, so a name at position 0 starts a word.
        const char before = at > 0 ? text[at - 1] : ' ';
        // Text in double quotes is never an assignment or a loop name.
        if (walk.inDoubleQuotes()) continue;
        // A command separator ends the list of names that read, mapfile or readarray set.
        if (std::string_view(";&|\n(){}`").find(text[at]) != std::string_view::npos) {
            readNames = false;
            continue;
        }
        // Only a name at the start of a word counts: "echo a=b" records "a" as a setting only
        // because a blank comes before it.
        if (std::string_view(" \t;&|\n(){}`").find(before) == std::string_view::npos) continue;
        const std::string_view name = nameAt(text, at);
        if (name.empty()) continue;
        const std::size_t after = at + name.size();
        // For example, in "read -r TOKEN; echo $TOKEN" the flag set by "read" records TOKEN. The
        // "-r" gives no name, and the ";" clears the flag.
        if (readNames || (after < text.size() && text[after] == '=') ||
            (text.substr(after).starts_with("+=")))
            found.emplace(std::string(name), at);
        if (name == "read" || name == "mapfile" || name == "readarray") readNames = true;
        // "for f in *" records f at the position of the word after "for".
        if (name == "for" || name == "select") {
            std::size_t loop = text.find_first_not_of(" \t", after);
            if (loop != std::string_view::npos) {
                const std::string_view variable = nameAt(text, loop);
                if (!variable.empty()) found.emplace(std::string(variable), loop);
            }
        }
        // Resumes right after the name, so a name's inner letters are never read as the start of
        // another word.
        walk.skipTo(after - 1);
    }
    return found;
}

class ExpansionScan {
  public:
    // The settings are gathered once, before any scan, so readsVariable can compare each read with
    // the assignments that come before it.
    explicit ExpansionScan(std::string_view text) : text_(text), settings_(settings(text)) {}

    bool readsEnvironment() {
        QuoteWalk walk(text_);
        while (walk.next()) {
            const std::size_t at = walk.at();
            const char c = text_[at];
            // A "((" command outside double quotes and not part of "$((" is arithmetic, and its
            // bare names are reads. The walk still goes on character by character, so a "$x"
            // inside it is also checked below.
            if (c == '(' && walk.peek(1) == '(' && !walk.inDoubleQuotes() &&
                (at == 0 || text_[at - 1] != '$')) {
                if (arithmeticReads(at + 2, "))")) return true;
                continue;
            }
            if (c != '$') continue;
            const char next = walk.peek(1);
            // "$((" is arithmetic, not a command substitution. "$[" is the older arithmetic form.
            if (next == '(' && walk.peek(2) == '(') {
                if (arithmeticReads(at + 3, "))")) return true;
            } else if (next == '[') {
                if (arithmeticReads(at + 2, "]")) return true;
            } else if (next == '{') {
                std::size_t from = at + 2;
                // Indirect expansion: the variable it reads is named by another variable's value,
                // so it always counts as a read.
                if (from < text_.size() && text_[from] == '!') return true;  // ${!name}
                // "${#name}" is the length of name, and so still reads name.
                if (from < text_.size() && text_[from] == '#') ++from;
                if (readsVariable(nameAt(text_, from), at)) return true;
            } else if (readsVariable(nameAt(text_, at + 1), at)) {
                return true;
            }
        }
        return false;
    }

  private:
    bool readsVariable(std::string_view name, std::size_t at) const {
        if (name.empty() || isSystemVariable(name)) return false;
        auto [first, last] = settings_.equal_range(name);
        // For example, "X=1; echo $X" records X at 0 and reads it at 10, so it is no read; "echo
        // $X; X=1" is one.
        return std::none_of(first, last, [&](const auto& setting) { return setting.second < at; });
    }

    // Every name in an arithmetic expression is a variable it reads.
    bool arithmeticReads(std::size_t from, std::string_view end) const {
        // With no closing text the expression runs to the end of the line.
        const std::size_t close = std::min(text_.find(end, from), text_.size());
        for (std::size_t i = from; i < close; ++i) {
            // A name begins only where no name character comes before it, so "x1f" in "0x1f" is
            // not a name.
            if (!isNameStart(text_[i]) || (i > 0 && isNameChar(text_[i - 1]))) continue;
            const std::string_view name = nameAt(text_, i);
            if (readsVariable(name, i)) return true;
            i += name.size();
        }
        return false;
    }

    std::string_view text_;
    std::multimap<std::string, std::size_t, std::less<>> settings_;
};

// The end of the parenthesised text that starts after `open`, quotes read; npos when it has
// none.
std::size_t closingParenthesis(std::string_view text, std::size_t open) {
    // `open` is the index of the "(" itself, which is why depth starts at 1. Parentheses inside
    // single or double quotes do not count.
    int depth = 1;
    char quote = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            continue;
        }
        if (c == '\\') {
            ++i;
            continue;
        }
        // A double quote toggles the quoting only when the text is not already inside single
        // quotes, which were handled above.
        if (c == '"') quote = quote ? 0 : '"';
        if (c == '\'' && !quote) quote = '\'';
        if (quote) continue;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

}  // namespace

// For example, "f=x; cat $f" gives false, and "curl -H $API_TOKEN" gives true.
bool expandsEnvironment(std::string_view text) { return ExpansionScan(text).readsEnvironment(); }

std::vector<std::string> substitutedCommands(std::string_view text) {
    std::vector<std::string> commands;
    QuoteWalk walk(text);
    while (walk.next()) {
        const std::size_t at = walk.at();
        const char c = text[at];
        // "<(" and ">(" are process substitutions only outside double quotes, and "$((" is
        // arithmetic, not a command.
        const bool parenthesised =
            (c == '$' || ((c == '<' || c == '>') && !walk.inDoubleQuotes())) &&
            walk.peek(1) == '(' && !(c == '$' && walk.peek(2) == '(');
        if (parenthesised) {
            const std::size_t close = closingParenthesis(text, at + 1);
            // An open one runs to the end, as far as the rules can tell.
            const std::size_t end = close == std::string_view::npos ? text.size() : close;
            // The text taken starts after "$(", "<(" or ">(" and stops before the matching ")".
            commands.emplace_back(text.substr(at + 2, end - at - 2));
            // The next step moves past the ")", so substitutions nested inside this one stay in
            // its text and are not listed on their own.
            walk.skipTo(end);
        } else if (c == '`') {
            std::size_t close = at + 1;
            while (close < text.size() && text[close] != '`') close += text[close] == '\\' ? 2 : 1;
            close = std::min(close, text.size());
            commands.emplace_back(text.substr(at + 1, close - at - 1));
            walk.skipTo(close);
        }
    }
    return commands;
}

}  // namespace quorvel::secretreaders
