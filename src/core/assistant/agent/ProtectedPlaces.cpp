#include "core/assistant/agent/ProtectedPlaces.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "core/assistant/agent/ProgramReading.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel::protectedplaces {

namespace {

// A path is a list of components whose first is one of these markers; the others are names or
// glob patterns. In the table of places "*" stands for any name and ".*" for any hidden name.
constexpr std::string_view kRoot = "/";
constexpr std::string_view kHome = "~";
using Components = std::vector<std::string>;

// Every spelling of a home that does not go through ~ or $HOME.
constexpr std::array<std::string_view, 5> kHomes{"~", "/root", "/var/root", "/home/*", "/Users/*"};

// Inside every home: its hidden files and folders (the start-up files of shells and sessions,
// ~/.ssh, ~/.config/autostart, ~/.config/systemd …) and the folders of programs the user's
// PATH runs first.
constexpr std::array<std::string_view, 4> kInEveryHome{".*", "bin", "Library/LaunchAgents",
                                                       "Library/LaunchDaemons"};

// Wherever they are: in a home the rules cannot name (/export/home/bob), and in a repository,
// whose hooks and configuration git runs and reads. Each begins with ".", which no glob matches
// unless it spells it out.
// clang-format off
constexpr std::array<std::string_view, 34> kAnywhere{
    ".profile", ".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".bash_aliases",
    ".zshrc", ".zshenv", ".zprofile", ".zlogin", ".zlogout", ".kshrc", ".mkshrc", ".cshrc",
    ".tcshrc", ".login", ".logout", ".xprofile", ".xsession", ".xsessionrc", ".xinitrc",
    ".pam_environment", ".config/autostart", ".config/systemd", ".config/environment.d",
    ".config/fish", ".local/bin", ".ssh", ".rhosts", ".shosts", ".k5login", ".forward",
    ".git/hooks", ".git/config"};
// clang-format on

// The system's configuration (schedulers, service units, sudoers, the loader's preload list, PAM,
// sshd …), its programs and libraries, what runs at boot, the per-user schedulers and service
// managers, and the kernel's own files.
// clang-format off
constexpr std::array<std::string_view, 22> kSystem{
    "/etc", "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/boot",
    "/var/spool/cron", "/var/spool/at", "/var/at", "/var/lib/systemd", "/run/systemd",
    "/run/user/*/systemd", "/proc", "/sys", "/dev", "/private/etc", "/private/var/at",
    "/Library", "/System"};
// clang-format on

enum class Reach {
    itself,  // the place and the folders that hold it (a home: not what is inside it)
    whole,   // the place, everything inside it and the folders that hold it
};

struct Place {
    Components components;
    Reach reach = Reach::whole;
    bool anywhere = false;  // matched after any leading folders, not from the root
};

void appendComponents(Components& into, std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        if (end > start) into.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
}

Components placeComponents(std::string_view path) {
    Components components;
    if (path.starts_with('~')) {
        components.emplace_back(kHome);
        path.remove_prefix(1);
    } else if (path.starts_with('/')) {
        components.emplace_back(kRoot);
    }
    appendComponents(components, path);
    return components;
}

const std::vector<Place>& places() {
    static const std::vector<Place> kPlaces = [] {
        std::vector<Place> all;
        for (auto home : kHomes) {
            all.push_back({placeComponents(home), Reach::itself});
            for (auto inside : kInEveryHome) {
                auto components = placeComponents(home);
                appendComponents(components, inside);
                all.push_back({std::move(components), Reach::whole});
            }
        }
        for (auto place : kAnywhere) all.push_back({placeComponents(place), Reach::whole, true});
        for (auto place : kSystem) all.push_back({placeComponents(place), Reach::whole});
        return all;
    }();
    return kPlaces;
}

// Variables whose value is one plain name, never holding a "/" or starting with ".": a glob's
// "*" stands for them.
bool isNameVariable(std::string_view name) {
    for (std::string_view plain :
         {"USER", "LOGNAME", "UID", "EUID", "PPID", "HOSTNAME", "$", "?", "#"})
        if (name == plain) return true;
    return false;
}

// The path as a pattern: a home's spellings made "~", a variable that holds one plain name made
// "*". None when it holds another variable, whose value could be any path.
std::optional<std::string> withVariablesRead(std::string_view text) {
    std::string pattern;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!text.substr(i).starts_with("${")) {
            pattern.push_back(text[i]);
            continue;
        }
        auto close = text.find('}', i);
        if (close == std::string_view::npos) return std::nullopt;
        auto name = text.substr(i + 2, close - i - 2);
        if (name == "HOME" && i == 0)
            pattern += kHome;
        else if (isNameVariable(name))
            pattern.push_back('*');
        else
            return std::nullopt;
        i = close;
    }
    return pattern;
}

// Adds a relative path to a path, "." and ".." read as the shell does without following links.
// None when ".." climbs out of a home, to a folder whose name is not known.
std::optional<Components> appended(Components path, std::string_view relative) {
    Components pieces;
    appendComponents(pieces, relative);
    for (auto& piece : pieces) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (path.size() > 1)
                path.pop_back();
            else if (path.front() == kHome)
                return std::nullopt;
            continue;
        }
        path.push_back(std::move(piece));
    }
    return path;
}

std::optional<Components> readPath(std::string_view text,
                                   const std::optional<std::string>& directory) {
    auto pattern = withVariablesRead(text);
    if (!pattern) return std::nullopt;
    std::string_view path = *pattern;
    if (path.starts_with('~')) {
        // ~+ and ~- are the working directories, not a home.
        if (path.size() > 1 && (path[1] == '+' || path[1] == '-')) return std::nullopt;
        // ~ or ~name: a home, whoever's it is.
        auto slash = std::min(path.find('/'), path.size());
        return appended({std::string(kHome)}, path.substr(slash));
    }
    if (path.starts_with('/')) return appended({std::string(kRoot)}, path);
    // Where the folder is not known, the command runs in the home.
    std::optional<Components> base = Components{std::string(kHome)};
    if (directory && !directory->empty()) base = readPath(*directory, std::nullopt);
    if (!base) return std::nullopt;
    return appended(std::move(*base), path);
}

// Whether a component of the path, a name or a glob, may name what a component of the place
// stands for.
bool mayName(const std::string& component, const std::string& place) {
    if (place == "*") return true;
    // A glob only matches a leading "." that it spells out.
    if (place == ".*") return component.size() > 1 && component.front() == '.';
    return fnmatch(component.c_str(), place.c_str(), FNM_PERIOD | FNM_NOESCAPE) == 0;
}

// Whether the path from its component `from` on is the place, lies inside it (for a whole
// place) or holds it.
bool reaches(const Components& path, std::size_t from, const Place& place) {
    const std::size_t length = path.size() - from;
    const std::size_t shared = std::min(length, place.components.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (!mayName(path[from + i], place.components[i])) return false;
    return place.reach == Reach::whole || length <= place.components.size();
}

bool isOctal(std::string_view digits) {
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; });
}

// One clause of a symbolic mode ("u+s", "go=rx", "+t"): whether it adds a set-id bit; none when
// it cannot be read.
std::optional<bool> clauseSetsIdBits(std::string_view clause) {
    std::size_t i = clause.find_first_not_of("ugoa");
    if (i == std::string_view::npos) return std::nullopt;
    bool sets = false;
    while (i < clause.size()) {
        const char op = clause[i++];
        if (op != '+' && op != '-' && op != '=') return std::nullopt;
        const auto end = std::min(clause.find_first_of("+-=", i), clause.size());
        const auto permissions = clause.substr(i, end - i);
        const bool copied = permissions.size() == 1 &&
                            std::string_view("ugo").find(permissions[0]) != std::string_view::npos;
        if (!copied && permissions.find_first_not_of("rwxXst") != std::string_view::npos)
            return std::nullopt;
        if (op != '-' && permissions.find('s') != std::string_view::npos) sets = true;
        i = end;
    }
    return sets;
}

// The arguments of a use of a program that changes local files, as its reading in the table
// reads them.
std::optional<ReadArguments> changeArguments(const shelltext::SegmentCommand& command) {
    const ProgramRule* rule = programRule(command.name);
    if (!rule || rule->verbAmongOperands || !rule->leadingOptions.empty()) return std::nullopt;
    for (const auto& reading : rule->readings) {
        if (reading.effect != ProgramReading::Effect::changes || !reading.subcommand.empty())
            continue;
        if (auto read = reading::readArguments(reading, command.arguments, 0)) return read;
    }
    return std::nullopt;
}

bool mayBecomeAnything(const shelltext::ShellWord& word) {
    return word.expandsOpenly || word.unknownValue || word.braces;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The mode a use sets, when its words set one: chmod's first operand, mkdir's -m.
bool setsIdBits(const shelltext::SegmentCommand& command, const ReadArguments& read) {
    if (command.name == "chmod") {
        // Another file's mode comes with its set-id bits.
        if (read.has("--reference")) return true;
        if (read.operands.empty()) return false;
        const auto& mode = read.operands.front();
        return mayBecomeAnything(mode) || mode.expandsInQuotes || modeSetsIdBits(mode.text);
    }
    if (command.name == "mkdir")
        for (const auto* mode : read.uses({"-m", "--mode"}))
            if (!mode->value || mode->valueUnsure || modeSetsIdBits(*mode->value)) return true;
    return false;
}

}  // namespace

bool isProtectedPath(std::string_view path, bool mayBecomeAnything,
                     const std::optional<std::string>& directory) {
    if (mayBecomeAnything) return true;
    const auto components = readPath(path, directory);
    if (!components) return true;
    return std::any_of(places().begin(), places().end(), [&](const Place& place) {
        if (!place.anywhere) return reaches(*components, 0, place);
        for (std::size_t from = 1; from < components->size(); ++from)
            if (reaches(*components, from, place)) return true;
        return false;
    });
}

bool modeSetsIdBits(std::string_view mode) {
    std::string_view digits = mode;
    if (!digits.empty() &&
        (digits.front() == '+' || digits.front() == '-' || digits.front() == '='))
        digits.remove_prefix(1);
    if (isOctal(digits)) {
        if (mode.front() == '-') return false;  // takes bits away
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        // More than four digits is no mode chmod takes.
        if (digits.size() > 4) return true;
        return !digits.empty() && (std::stoul(std::string(digits), nullptr, 8) & 06000) != 0;
    }
    if (mode.empty()) return true;
    std::size_t start = 0;
    while (start <= mode.size()) {
        auto end = std::min(mode.find(',', start), mode.size());
        auto sets = clauseSetsIdBits(mode.substr(start, end - start));
        if (!sets || *sets) return true;
        start = end + 1;
    }
    return false;
}

bool changesProtectedPlace(const shelltext::SegmentCommand& command,
                           const std::optional<std::string>& directory) {
    const auto read = changeArguments(command);
    if (!read || setsIdBits(command, *read)) return true;
    const bool copies = isOneOf(command.name, {"cp", "mv", "ln"});
    // A backup takes the name of the file it keeps with the suffix added.
    std::vector<std::string> suffixes{""};
    if (copies)
        for (const auto* option : read->uses({"-S", "--suffix"})) {
            if (!option->value || option->valueUnsure) return true;
            suffixes.push_back(*option->value);
        }
    if (copies)
        for (const auto* option : read->uses({"-t", "--target-directory"}))
            if (!option->value || isProtectedPath(*option->value, option->valueUnsure, directory))
                return true;
    // chmod's mode and chown's owner come first, unless they are taken from another file.
    const bool leadingSetting =
        isOneOf(command.name, {"chmod", "chown", "chgrp"}) && !read->has("--reference");
    for (std::size_t i = leadingSetting ? 1 : 0; i < read->operands.size(); ++i) {
        const auto& operand = read->operands[i];
        for (const auto& suffix : suffixes)
            if (isProtectedPath(operand.text + suffix, mayBecomeAnything(operand), directory))
                return true;
    }
    return false;
}

}  // namespace quorvel::protectedplaces
