#include "core/assistant/agent/ReadOnlyArguments.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/assistant/agent/ProgramOptions.h"

namespace quorvel::readonly {

using options::isOneOf;
using shelltext::ShellWord;

namespace {

bool unsure(const ShellWord& word) { return word.expandsInQuotes || shelltext::isUnreadable(word); }

bool isAssignmentText(std::string_view word) {
    auto equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    return !std::isdigit(static_cast<unsigned char>(word[0])) &&
           std::all_of(
               word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals),
               [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool isInteger(std::string_view text) {
    if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// An archive or file named host:file (a colon before any slash) is opened on another host.
bool namesRemotePlace(std::string_view word) {
    auto colon = word.find(':');
    return colon != std::string_view::npos &&
           word.substr(0, colon).find('/') == std::string_view::npos;
}

// An IPv4 address in dots ("10.0.0.1"), which names a host without asking a name server.
bool isDottedAddress(std::string_view text) {
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return dots == 3 && !text.starts_with('.') && !text.ends_with('.') &&
           text.find("..") == std::string_view::npos;
}

// A host written as numbers in one of ss's address forms, with an optional prefix length and
// port: "10.0.0.1", "10.0.0.0/8:22", "[::1]:22", "fe80::1", "*:22", ":ssh". A port may be named
// (the services file says its number); a host any other way is a name, which ss looks up on a
// name server.
bool isNumericSocketAddress(std::string_view text) {
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 1);
        if (!port.empty() && !port.starts_with(':')) return false;
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const auto colon = text.find(':');
        host = text.substr(0, colon);
        port = text.substr(colon);
    }
    if (port.starts_with(':')) port.remove_prefix(1);
    const bool portIsWord = std::all_of(port.begin(), port.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '*';
    });
    if (!portIsWord) return false;
    if (const auto slash = host.find('/'); slash != std::string_view::npos) {
        if (!isInteger(host.substr(slash + 1))) return false;
        host = host.substr(0, slash);
    }
    if (host.empty() || host == "*") return true;
    if (host.find(':') != std::string_view::npos)
        return std::all_of(host.begin(), host.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    return isDottedAddress(host);
}

}  // namespace

// arp shows the names of the hosts it lists, looking each up on a name server, unless told
// to show numbers; a host it is given as a name is looked up even then.
bool arp(const ReadArguments& read) {
    return read.has("-n") &&
           std::all_of(read.operands.begin(), read.operands.end(),
                       [](const ShellWord& word) { return isDottedAddress(word.text); });
}

// gawk opens /inet/… special files as network connections, as operands too; a program that
// pipes, redirects, calls system(), loads extensions, reads with getline from a file whose
// name it computes, or sets ARGV to such a name can run or reach anything.
bool awk(const ReadArguments& read) {
    if (read.operands.empty() || unsure(read.operands.front())) return false;
    const std::string& program = read.operands.front().text;
    const bool getlineFromFile =
        program.find("getline") != std::string::npos && program.find('<') != std::string::npos;
    const auto mentions = [&](std::string_view text) {
        return program.find(text) != std::string::npos;
    };
    if (getlineFromFile || mentions("system") || mentions("ARGV") || mentions("ARGC") ||
        mentions("/inet") || program.find_first_of("|>@") != std::string::npos)
        return false;
    return std::none_of(read.operands.begin(), read.operands.end(), [](const ShellWord& word) {
        return word.text.find("/inet") != std::string::npos;
    });
}

// An operand other than one "+format" sets the clock.
bool date(const ReadArguments& read) {
    return read.operands.empty() ||
           (read.operands.size() == 1 && read.operands.front().text.starts_with("+"));
}

// Without a program to run, env prints the environment.
bool env(const ReadArguments& read) {
    return std::all_of(read.operands.begin(), read.operands.end(),
                       [](const ShellWord& word) { return isAssignmentText(word.text); });
}

bool isFindAction(std::string_view word) {
    return isOneOf(word, {"-delete", "-exec", "-execdir", "-ok", "-okdir", "-fprint", "-fls",
                          "-fprint0", "-fprintf"});
}

// find's expression, primary by primary: only tests, the actions that print to the standard
// output, and the options that change how it walks.
bool find(const ReadArguments& read) {
    static const std::initializer_list<std::string_view> kAlone{"-print",
                                                                "-print0",
                                                                "-ls",
                                                                "-prune",
                                                                "-quit",
                                                                "-true",
                                                                "-false",
                                                                "-empty",
                                                                "-readable",
                                                                "-writable",
                                                                "-executable",
                                                                "-nouser",
                                                                "-nogroup",
                                                                "-depth",
                                                                "-d",
                                                                "-mount",
                                                                "-xdev",
                                                                "-noleaf",
                                                                "-follow",
                                                                "-daystart",
                                                                "-ignore_readdir_race",
                                                                "-noignore_readdir_race",
                                                                "-warn",
                                                                "-nowarn",
                                                                "-not",
                                                                "-and",
                                                                "-or",
                                                                "-a",
                                                                "-o",
                                                                "!",
                                                                "(",
                                                                ")",
                                                                ",",
                                                                "-help",
                                                                "--help",
                                                                "-version",
                                                                "--version"};
    static const std::initializer_list<std::string_view> kWithValue{
        "-name",     "-iname",    "-path",     "-ipath",     "-wholename", "-iwholename",
        "-regex",    "-iregex",   "-lname",    "-ilname",    "-type",      "-xtype",
        "-size",     "-mtime",    "-mmin",     "-atime",     "-amin",      "-ctime",
        "-cmin",     "-used",     "-newer",    "-anewer",    "-cnewer",    "-user",
        "-group",    "-uid",      "-gid",      "-perm",      "-links",     "-inum",
        "-samefile", "-maxdepth", "-mindepth", "-regextype", "-fstype",    "-printf"};
    const auto& words = read.operands;
    std::size_t i = 0;
    while (i < words.size() && isOneOf(words[i].text, {"-H", "-L", "-P"})) ++i;
    while (i < words.size() && !words[i].text.starts_with("-") &&
           !isOneOf(words[i].text, {"!", "(", ")", ","}))
        ++i;
    for (; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (isOneOf(w, kAlone)) continue;
        const bool newerThan = w.starts_with("-newer") && w.size() == 8;
        if (!isOneOf(w, kWithValue) && !newerThan) return false;
        if (++i >= words.size()) return false;
    }
    return true;
}

// git config reads in these forms only: one key (get), a --get… mode with its operands, a
// listing; and the newer "get" and "list" verbs. Anything else may set a value.
bool gitConfig(const ReadArguments& read) {
    const auto& operands = read.operands;
    if (!operands.empty() && operands.front().text == "get") return operands.size() == 2;
    if (!operands.empty() && operands.front().text == "list") return operands.size() == 1;
    struct Mode {
        std::string_view name;
        std::size_t least, most;
    };
    static const Mode kModes[] = {
        {"--get", 1, 2},          {"--get-all", 1, 2},   {"--get-regexp", 1, 2},
        {"--get-urlmatch", 2, 2}, {"--get-color", 1, 2}, {"--get-colorbool", 1, 2},
        {"--list", 0, 0},
    };
    const Mode* mode = nullptr;
    for (const auto& candidate : kModes) {
        if (!read.has(candidate.name)) continue;
        if (mode) return false;
        mode = &candidate;
    }
    if (!mode) return operands.size() == 1;
    return operands.size() >= mode->least && operands.size() <= mode->most;
}

// ip accepts any prefix of its verbs ("a" is "add" after "addr"): only an object, then
// nothing or a showing verb.
bool ip(const ReadArguments& read) {
    static const std::initializer_list<std::string_view> kObjects{
        "address", "addr",      "a",        "link",   "l",      "route",  "r",
        "ro",      "neighbour", "neighbor", "neigh",  "n",      "rule",   "ru",
        "netns",   "maddress",  "maddr",    "mroute", "tunnel", "tuntap", "ntable",
        "netconf", "nexthop",   "nh",       "vrf",    "stats",  "help"};
    const auto& operands = read.operands;
    if (operands.empty()) return true;
    if (!isOneOf(operands[0].text, kObjects)) return false;
    return operands.size() == 1 ||
           isOneOf(operands[1].text, {"show", "list", "lst", "ls", "sh", "get", "help"});
}

// netstat shows the names of the hosts and networks it lists, looking each up on a name
// server, unless told to show numbers; its statistics and interface lists name no host.
bool netstat(const ReadArguments& read) {
    return read.has("-n") || read.has("--numeric-hosts") || read.has("-s") || read.has("-i") ||
           read.has("-I");
}

// route names the hosts and networks of its routes as netstat does.
bool route(const ReadArguments& read) { return read.has("-n"); }

// bash's printf -v assigns a variable; the format must be a word the rules can read.
bool printfBuiltin(const ReadArguments& read) {
    return !read.operands.empty() && !unsure(read.operands.front());
}

bool sed(const ReadArguments& read) {
    std::string script;
    const auto expressions = read.uses({"-e", "--expression"});
    if (expressions.empty()) {
        if (read.operands.empty() || unsure(read.operands.front())) return false;
        script = read.operands.front().text;
    }
    for (const auto* expression : expressions) {
        if (expression->valueUnsure || !expression->value) return false;
        if (!script.empty()) script.push_back('\n');
        script += *expression->value;
    }
    return sedScriptIsReadOnly(script);
}

// ss's filter, word by word: its states, keywords and operators, and hosts written as numbers
// (a word may hold several, "( sport = :22 )"); a host written as a name is looked up on a name
// server. After dev, fwmark and cgroup comes a device, mark or group, which names no host.
bool ss(const ReadArguments& read) {
    static const std::initializer_list<std::string_view> kWords{
        "state",      "exclude",    "all",         "connected", "synchronized",
        "bucket",     "big",        "established", "syn-sent",  "syn-recv",
        "fin-wait-1", "fin-wait-2", "time-wait",   "closed",    "close-wait",
        "last-ack",   "listening",  "listen",      "closing",   "dst",
        "src",        "dport",      "sport",       "autobound", "and",
        "or",         "not",        "!",           "&",         "&&",
        "|",          "||",         "=",           "==",        "!=",
        "eq",         "ne",         "neq",         ">",         "<",
        ">=",         "<=",         "gt",          "lt",        "ge",
        "le"};
    bool namesNoHost = false;
    for (const auto& operand : read.operands) {
        if (unsure(operand)) return false;
        std::string_view rest = operand.text;
        while (!rest.empty()) {
            const auto start = rest.find_first_not_of(" \t\n");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            std::string_view token = rest.substr(0, rest.find_first_of(" \t\n"));
            rest.remove_prefix(token.size());
            while (token.starts_with('(')) token.remove_prefix(1);
            while (token.ends_with(')')) token.remove_suffix(1);
            if (token.empty()) continue;
            if (namesNoHost) {
                namesNoHost = false;
                continue;
            }
            if (isOneOf(token, {"dev", "fwmark", "cgroup"})) {
                namesNoHost = true;
                continue;
            }
            if (!isOneOf(token, kWords) && !isNumericSocketAddress(token)) return false;
        }
    }
    return true;
}

// An operand with "=" sets a value.
bool sysctl(const ReadArguments& read) {
    return std::none_of(read.operands.begin(), read.operands.end(), [](const ShellWord& word) {
        return word.text.find('=') != std::string::npos;
    });
}

// tar lists with t or --list and an archive named with f (the table reads the old form
// without a hyphen, "tvf a.tar", too). An archive named host:file is opened through a remote
// shell.
bool tarListing(const ReadArguments& read) {
    if (!read.has("--list")) return false;
    const auto archives = read.uses({"--file"});
    if (archives.empty()) return false;
    return read.has("--force-local") ||
           std::none_of(archives.begin(), archives.end(), [](const auto* archive) {
               return archive->valueUnsure || namesRemotePlace(archive->value.value_or(""));
           });
}

namespace {

// Only the file and string tests: bash's -v and -R evaluate an array subscript, and zsh's
// arithmetic comparisons evaluate their operands, so those take plain numbers only.
bool testWords(const std::vector<ShellWord>& words) {
    static const std::initializer_list<std::string_view> kOperators{
        "-e", "-f", "-d", "-r", "-w", "-x", "-s", "-L", "-h",  "-b",  "-c",  "-p", "-S", "-g",
        "-u", "-k", "-O", "-G", "-N", "-t", "-z", "-n", "-nt", "-ot", "-ef", "-a", "-o"};
    static const std::initializer_list<std::string_view> kArithmetic{"-eq", "-ne", "-lt",
                                                                     "-le", "-gt", "-ge"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (isOneOf(w, kArithmetic)) {
            if (i == 0 || i + 1 >= words.size() || !isInteger(words[i - 1].text) ||
                !isInteger(words[i + 1].text))
                return false;
            continue;
        }
        if (w.size() > 1 && w.starts_with('-') && !isInteger(w) && !isOneOf(w, kOperators))
            return false;
    }
    return true;
}

}  // namespace

bool testExpression(const ReadArguments& read) { return testWords(read.operands); }

bool bracketExpression(const ReadArguments& read) {
    if (read.operands.empty() || read.operands.back().text != "]") return false;
    return testWords({read.operands.begin(), read.operands.end() - 1});
}

}  // namespace quorvel::readonly
