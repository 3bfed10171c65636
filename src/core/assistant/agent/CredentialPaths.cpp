#include "core/assistant/agent/CredentialPaths.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string>

#include "core/assistant/agent/ProgramOptions.h"

namespace quorvel::credentialpaths {

namespace {

using options::isOneOf;

bool isGlob(std::string_view component) {
    return component.find_first_of("*?[") != std::string_view::npos;
}

bool globMatches(std::string_view pattern, std::string_view name) {
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), FNM_PERIOD) == 0;
}

// Whether a path component is, or as the shell expands it may be, the given name.
bool mayBe(std::string_view component, std::string_view name) {
    return component == name || (isGlob(component) && globMatches(component, name));
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        auto end = std::min(path.find('/', i), path.size());
        auto part = path.substr(i, end - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = end + 1;
    }
    return parts;
}

// /proc/PID/root, and a thread's, is that process's root folder.
bool isRootAlias(const std::vector<std::string_view>& kept) {
    if (kept.size() < 3 || kept.front() != "proc" || !mayBe(kept.back(), "root")) return false;
    return kept.size() == 3 || (kept.size() == 5 && mayBe(kept[2], "task"));
}

std::string joined(const std::vector<std::string_view>& parts, bool absolute) {
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '/';
        result += parts[i];
    }
    return result.empty() ? "." : result;
}

// "." and ".." taken away as the kernel would if no folder on the way were a link. A process's
// root folder under /proc leads to "/", and the path goes on from there; where only a glob
// may name such a folder, the path is read both ways.
std::vector<std::string> resolved(std::string_view path) {
    constexpr std::size_t kMostReadings = 8;
    const bool absolute = path.starts_with("/");
    std::vector<std::vector<std::string_view>> readings(1);
    for (auto part : components(path)) {
        const std::size_t count = readings.size();
        for (std::size_t r = 0; r < count; ++r) {
            auto& kept = readings[r];
            if (part == ".." && !kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (part != ".." || !absolute)
                kept.push_back(part);
            if (!absolute || !isRootAlias(kept)) continue;
            const bool onlyMaybe = isGlob(part) || (kept.size() == 5 && isGlob(kept[2]));
            if (!onlyMaybe)
                kept.clear();
            else if (readings.size() < kMostReadings)
                readings.emplace_back();
        }
    }
    std::vector<std::string> result;
    for (const auto& kept : readings) result.push_back(joined(kept, absolute));
    return result;
}

bool isRelative(std::string_view path) {
    return !path.empty() && path.front() != '/' && path.front() != '~' && path.front() != '$' &&
           path.front() != '-';
}

// "$HOME" and "${HOME}" at the start made "~".
std::string homeWritten(std::string_view path) {
    for (std::string_view home : {"${HOME}", "$HOME"})
        if (path.starts_with(home)) {
            auto rest = path.substr(home.size());
            if (rest.empty() || rest.front() == '/') return std::string("~").append(rest);
        }
    return std::string(path);
}

// The ways the shell may read one path without brace lists: as written, and resolved to
// absolute paths (both candidate homes for "~", the folder joined to a relative path).
std::vector<std::string> readingsOfOne(std::string_view path,
                                       const std::optional<std::string>& folder) {
    std::vector<std::string> result;
    if (path.empty()) return result;
    const std::string written = homeWritten(path);
    if (written.starts_with("~")) {
        const auto slash = std::min(written.find('/'), written.size());
        const std::string user = written.substr(1, slash - 1);
        const std::string rest = written.substr(slash);
        // Whose home "~" is depends on the user the command runs as.
        std::vector<std::string> homes;
        if (user.empty())
            homes = {"/root", "/home/~"};
        else if (user == "root")
            homes = {"/root"};
        else
            homes = {"/home/" + user};
        for (auto& reading : resolved(written)) result.push_back(std::move(reading));
        for (const auto& home : homes)
            for (auto& reading : resolved(home + rest)) result.push_back(std::move(reading));
        return result;
    }
    for (auto& reading : resolved(written)) result.push_back(std::move(reading));
    if (folder && isRelative(written))
        for (auto& reading : readingsOfOne(*folder + "/" + written, std::nullopt))
            result.push_back(std::move(reading));
    return result;
}

// Past this many words a brace list is not judged word by word.
constexpr std::size_t kMostBraceWords = 256;

// A sequence expression's words ("1..3", "a..e", "01..10..3"); none when the text is no
// sequence; false in `fits` when it makes too many.
std::optional<std::vector<std::string>> sequenceWords(std::string_view body, bool& fits) {
    fits = true;
    std::vector<std::string_view> ends;
    for (std::size_t from = 0;;) {
        auto dots = body.find("..", from);
        ends.push_back(body.substr(from, dots - from));
        if (dots == std::string_view::npos) break;
        from = dots + 2;
    }
    if (ends.size() < 2 || ends.size() > 3) return std::nullopt;
    auto isNumber = [](std::string_view text) {
        if (text.starts_with('-')) text.remove_prefix(1);
        return !text.empty() && text.size() < 10 &&
               std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    auto isLetter = [](std::string_view text) {
        return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
    };
    long step = 1;
    if (ends.size() == 3) {
        if (!isNumber(ends[2])) return std::nullopt;
        step = std::labs(std::stol(std::string(ends[2])));
        if (step == 0) step = 1;
    }
    long first = 0;
    long last = 0;
    std::size_t width = 0;
    const bool letters = isLetter(ends[0]) && isLetter(ends[1]);
    if (letters) {
        first = ends[0][0];
        last = ends[1][0];
    } else if (isNumber(ends[0]) && isNumber(ends[1])) {
        first = std::stol(std::string(ends[0]));
        last = std::stol(std::string(ends[1]));
        for (auto end : {ends[0], ends[1]})
            if (end.starts_with("0") || end.starts_with("-0")) width = std::max(width, end.size());
    } else {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(std::labs(last - first) / step) + 1 > kMostBraceWords) {
        fits = false;
        return std::vector<std::string>{};
    }
    std::vector<std::string> words;
    const long direction = last >= first ? step : -step;
    for (long value = first; direction > 0 ? value <= last : value >= last; value += direction) {
        if (letters) {
            words.emplace_back(1, static_cast<char>(value));
            continue;
        }
        std::string digits = std::to_string(std::labs(value));
        const std::size_t sign = value < 0 ? 1 : 0;
        if (digits.size() + sign < width) digits.insert(0, width - digits.size() - sign, '0');
        words.push_back((value < 0 ? "-" : "") + digits);
    }
    return words;
}

// Appends the words that bash makes of `word` by brace expansion; false past the limit.
bool expandBraces(const std::string& word, std::vector<std::string>& out) {
    for (auto open = word.find('{'); open != std::string::npos; open = word.find('{', open + 1)) {
        if (open > 0 && word[open - 1] == '$') continue;  // a parameter, "${name}"
        int depth = 0;
        std::size_t close = std::string::npos;
        std::vector<std::size_t> commas;
        for (std::size_t i = open; i < word.size() && close == std::string::npos; ++i) {
            if (word[i] == '{') ++depth;
            if (word[i] == '}' && --depth == 0) close = i;
            if (word[i] == ',' && depth == 1) commas.push_back(i);
        }
        if (close == std::string::npos) continue;
        const std::string_view body = std::string_view(word).substr(open + 1, close - open - 1);
        std::vector<std::string> alternatives;
        if (!commas.empty()) {
            std::size_t from = open + 1;
            for (std::size_t comma : commas) {
                alternatives.push_back(word.substr(from, comma - from));
                from = comma + 1;
            }
            alternatives.push_back(word.substr(from, close - from));
        } else {
            bool fits = true;
            auto sequence = sequenceWords(body, fits);
            if (!fits) return false;
            if (!sequence) continue;
            alternatives = std::move(*sequence);
        }
        const std::string prefix = word.substr(0, open);
        const std::string suffix = word.substr(close + 1);
        for (const auto& alternative : alternatives)
            if (!expandBraces(prefix + alternative + suffix, out)) return false;
        return true;
    }
    if (out.size() >= kMostBraceWords) return false;
    out.push_back(word);
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> braceExpansions(std::string_view word) {
    std::vector<std::string> words;
    if (!expandBraces(std::string(word), words)) return std::nullopt;
    return words;
}

std::optional<std::vector<std::string>> readings(std::string_view path,
                                                 const std::optional<std::string>& folder) {
    auto words = braceExpansions(path);
    if (!words) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& word : *words) {
        auto more = readingsOfOne(word, folder);
        result.insert(result.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    }
    return result;
}

WorkingFolder changedFolder(std::optional<std::string_view> target, const WorkingFolder& from) {
    if (!target) return {"~", false};
    if (*target == "-") return {std::nullopt, true};
    const std::string written = homeWritten(*target);
    if (!isRelative(written)) return {written, false};
    if (from.path) return {*from.path + "/" + written, false};
    return {std::nullopt, from.computed};
}

bool isComputed(const shelltext::ShellWord& word, std::string_view commandText) {
    if (word.substituted) return true;
    for (const auto& name : word.variables) {
        // $$, $?, $# and $! are numbers.
        if (isOneOf(name, {"$", "?", "#", "!"})) continue;
        // $PWD and $OLDPWD are where the command is: the look-up before an unasked run follows
        // them as the shell does.
        if (!isOneOf(name, {"HOME", "USER", "LOGNAME", "PWD", "OLDPWD"})) return true;
        // Set by the command itself (HOME=x, read HOME, for HOME in …), it is the command's.
        for (auto at = commandText.find(name); at != std::string_view::npos;
             at = commandText.find(name, at + 1))
            if (at == 0 || (commandText[at - 1] != '$' && commandText[at - 1] != '{')) return true;
    }
    return false;
}

}  // namespace quorvel::credentialpaths
