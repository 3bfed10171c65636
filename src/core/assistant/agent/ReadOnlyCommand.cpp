#include "core/assistant/agent/ReadOnlyCommand.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/assistant/agent/ProgramReach.h"
#include "core/assistant/agent/ReadOnlyArguments.h"
#include "core/assistant/agent/ShellCommandText.h"

namespace quorvel {

namespace {

using shelltext::ShellWord;

const std::set<std::string_view>& readOnlyCommands() {
    static const std::set<std::string_view> kNames{
        "ls",      "cat",         "head",     "tail",     "grep",    "egrep",  "fgrep",
        "zgrep",   "find",        "stat",     "file",     "wc",      "df",     "du",
        "free",    "uptime",      "uname",    "hostname", "whoami",  "id",     "groups",
        "date",    "ps",          "pwd",      "echo",     "printf",  "which",  "type",
        "env",     "printenv",    "sort",     "uniq",     "cut",     "tr",     "basename",
        "dirname", "readlink",    "realpath", "dmesg",    "lsblk",   "lscpu",  "lsusb",
        "lspci",   "ip",          "ifconfig", "netstat",  "ss",      "arp",    "route",
        "sw_vers", "lsb_release", "vm_stat",  "sysctl",   "getconf", "locale", "md5sum",
        "sha1sum", "sha256sum",   "shasum",   "cksum",    "diff",    "cmp",    "column",
        "nl",      "xxd",         "od",       "strings",  "true",    "false",  "test"};
    return kNames;
}

const std::map<std::string_view, std::set<std::string_view>>& readOnlySubcommands() {
    static const std::map<std::string_view, std::set<std::string_view>> kTable{
        {"systemctl",
         {"status", "list-units", "list-unit-files", "is-active", "is-enabled", "is-failed", "show",
          "cat"}},
        {"journalctl", {"--no-pager", "-u", "-n", "-f", "-e", "-b", "--since", "--lines"}},
        {"git",
         {"status", "log", "diff", "show", "branch", "remote", "config", "describe", "rev-parse",
          "ls-files", "blame"}},
        {"docker", {"ps", "images", "inspect", "logs", "stats", "version", "info"}},
        {"apt", {"list", "show", "policy", "search"}},
        {"apt-cache", {"policy", "show", "search", "showpkg"}},
        {"dpkg", {"-l", "-s", "-L", "--list", "--status", "--listfiles"}},
        {"brew", {"list", "info", "outdated", "config", "--version"}},
        {"launchctl", {"list", "print"}},
        {"defaults", {"read", "read-type"}},
        {"kubectl", {"get", "describe", "logs", "version", "config"}},
        {"mount", {}}};
    return kTable;
}

bool anyArgument(const std::vector<std::string>& arguments, auto predicate) {
    return std::any_of(arguments.begin(), arguments.end(), predicate);
}

// The rules by program name over the argument texts, first match decides.
bool programRuleAllows(std::string_view program, const std::vector<std::string>& arguments) {
    if (program == "sed" || program == "awk" || program == "perl")
        return !anyArgument(arguments, [](const std::string& a) { return a.starts_with("-i"); });
    if (program == "find")
        return !anyArgument(arguments, [](const std::string& a) { return isFindAction(a); });
    if (program == "sort")
        return !anyArgument(
            arguments, [](const std::string& a) { return a == "-o" || a.starts_with("--output"); });
    if (readOnlyCommands().contains(program)) {
        if (program != "sysctl") return true;
        return !anyArgument(arguments, [](const std::string& a) {
            return a.starts_with("-w") || a.find('=') != std::string::npos;
        });
    }
    auto entry = readOnlySubcommands().find(program);
    if (entry != readOnlySubcommands().end()) {
        if (arguments.empty()) return entry->second.empty();
        return entry->second.contains(arguments.front());
    }
    return false;
}

// The segment as blank-separated words, leading assignments dropped.
bool blankWordsAllow(std::string_view segment) {
    auto words = shelltext::blankWords(segment);
    auto first = std::find_if_not(words.begin(), words.end(), [](const std::string& w) {
        return shelltext::looksLikeAssignment(w);
    });
    if (first == words.end()) return false;
    return programRuleAllows(shelltext::lastPathComponent(*first),
                             std::vector<std::string>(first + 1, words.end()));
}

// The same rules over the words the shell really passes (quotes removed, split at tabs too),
// then the finer rules for programs that can also write or run something. A command that
// reaches another host or starts another program is never read-only.
bool shellWordsAllow(std::string_view segment) {
    auto command = shelltext::segmentCommand(segment);
    if (!command) return false;
    std::vector<std::string> texts;
    for (const auto& word : command->arguments) texts.push_back(word.text);
    return programRuleAllows(command->name, texts) &&
           argumentsStayReadOnly(command->name, command->arguments) &&
           !mayLeaveTheProgram(command->name, command->arguments);
}

bool isReadOnlySegment(std::string_view segment) {
    return blankWordsAllow(segment) && shellWordsAllow(segment);
}

std::string lowercased(std::string_view text) {
    std::string copy(text);
    std::transform(copy.begin(), copy.end(), copy.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return copy;
}

}  // namespace

bool isReadOnlyCommand(std::string_view command) {
    auto text = shelltext::trimmed(command, " \t\n\r\v\f");
    if (text.empty()) return false;
    if (text.find('\n') != std::string_view::npos) return false;
    auto lower = lowercased(text);
    for (std::string_view marker : {"$(", "`", "${", "eval ", "exec "})
        if (lower.find(marker) != std::string::npos) return false;
    if (shelltext::hasHiddenCommandText(text)) return false;
    if (shelltext::hasUnsafeRedirection(text)) return false;
    auto segments = shelltext::commandSegments(text);
    return std::all_of(segments.begin(), segments.end(),
                       [](const std::string& segment) { return isReadOnlySegment(segment); });
}

}  // namespace quorvel
