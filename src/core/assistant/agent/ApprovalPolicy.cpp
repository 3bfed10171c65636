#include "core/assistant/agent/ApprovalPolicy.h"

#include <glib.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "core/assistant/agent/ShellCommandText.h"

namespace quorvel {

namespace {

constexpr std::string_view kCommandStart = R"((?:^|[;&|]\s*)(?:sudo\s+(?:-\S+\s+)*)?)";
constexpr std::string_view kSystemDirectories =
    "usr|etc|var|boot|bin|sbin|lib|lib64|opt|home|root|srv|System|Library|Users|Applications";

std::vector<std::string> buildPatterns() {
    std::string start(kCommandStart);
    std::string directories(kSystemDirectories);
    return {
        start + R"(rm\s+(-\S+\s+)*/()" + directories + R"()?/?\*?\s*($|[;&|]))",
        R"(\bof=/dev/(?!null|zero))",
        R"(>\s*/dev/(sd|nvme|disk|hd|vd|rdisk))",
        start + "mkfs",
        start + R"((shutdown|reboot|halt|poweroff)\b)",
        start + R"(init\s+[06]\b)",
        start + R"((fdisk|parted|wipefs|shred)\b)",
        start + R"(diskutil\s+(erase|partition))",
        start + R"((chmod|chown)\s+(-\S+\s+)*\S+\s+/()" + directories + R"()?/?\s*($|[;&|]))",
        start + R"(userdel\b)",
        R"(:\(\)\s*\{)",
        R"(\bdrop\s+database\b)",
    };
}

struct RegexFree {
    void operator()(GRegex* regex) const { g_regex_unref(regex); }
};
using CompiledPattern = std::unique_ptr<GRegex, RegexFree>;

// Compiled once; GRegex matching is safe from several threads at once. Raw mode reads bytes,
// so text that is not valid UTF-8 is still searched.
const std::vector<CompiledPattern>& compiledPatterns() {
    static const std::vector<CompiledPattern> kCompiled = [] {
        std::vector<CompiledPattern> compiled;
        for (const auto& pattern : catastrophicPatterns()) {
            auto flags = static_cast<GRegexCompileFlags>(G_REGEX_CASELESS | G_REGEX_RAW);
            GRegex* regex =
                g_regex_new(pattern.c_str(), flags, static_cast<GRegexMatchFlags>(0), nullptr);
            g_assert(regex != nullptr);
            compiled.emplace_back(regex);
        }
        return compiled;
    }();
    return kCompiled;
}

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Programs that run other programs or code given to them, or run as another user: allowing
// one by name would allow anything.
bool mayNeverBeListed(std::string_view name) {
    using Names = std::initializer_list<std::string_view>;
    static const Names kShells{"sh",   "bash", "zsh",    "dash", "ksh",   "mksh",    "fish",
                               "csh",  "tcsh", "ash",    "yash", "posh",  "busybox", "toybox",
                               "exec", "eval", "source", ".",    "script"};
    static const Names kWrappers{
        "env",    "command", "builtin",  "nice",     "nohup",    "timeout",   "time",    "stdbuf",
        "xargs",  "setsid",  "ionice",   "taskset",  "chrt",     "numactl",   "prlimit", "setarch",
        "watch",  "flock",   "unbuffer", "fakeroot", "faketime", "eatmydata", "at",      "batch",
        "screen", "tmux",    "parallel", "find",     "expect",   "make"};
    static const Names kIsolationAndTracing{
        "nsenter",        "unshare",    "firejail",         "bwrap",    "systemd-run",
        "systemd-nspawn", "machinectl", "dbus-run-session", "torsocks", "proxychains",
        "proxychains4",   "strace",     "ltrace",           "gdb",      "lldb",
        "valgrind",       "ssh"};
    static const Names kPrivilegeTools{"sudo",   "sudoedit", "doas",    "su", "run0",
                                       "pkexec", "runuser",  "setpriv", "sg", "newgrp",
                                       "capsh",  "runcon",   "chroot"};
    static const Names kInterpreters{
        "perl", "ruby",  "node",  "nodejs", "php",     "lua",       "luajit", "tclsh",
        "wish", "guile", "julia", "R",      "Rscript", "java",      "jshell", "pwsh",
        "awk",  "gawk",  "mawk",  "nawk",   "sed",     "osascript", "deno",   "bun",
        "m4",   "dc",    "ed",    "ex",     "vi",      "vim",       "nvim",   "emacs"};
    // A program given by any path is judged by its own name too: /opt/x/bash is a shell.
    auto program = shelltext::lastPathComponent(name);
    for (const Names& names :
         {kShells, kWrappers, kIsolationAndTracing, kPrivilegeTools, kInterpreters})
        if (std::find(names.begin(), names.end(), program) != names.end()) return true;
    for (std::string_view family : {"python", "pypy", "perl", "ruby", "php", "lua", "tclsh"})
        if (program.starts_with(family)) return true;
    return false;
}

bool hasMetacharacters(std::string_view command) {
    return shelltext::hasHiddenCommandText(command) || shelltext::hasUnsafeRedirection(command);
}

}  // namespace

const std::vector<std::string>& catastrophicPatterns() {
    static const std::vector<std::string> kPatterns = buildPatterns();
    return kPatterns;
}

std::string normalizedCommandText(std::string_view command) {
    std::string result;
    bool pendingBlank = false;
    for (char c : command) {
        if (isSpace(static_cast<unsigned char>(c))) {
            pendingBlank = !result.empty();
            continue;
        }
        if (pendingBlank) result.push_back(' ');
        pendingBlank = false;
        result.push_back(c);
    }
    return result;
}

std::optional<std::size_t> firstCatastrophicMatch(std::string_view command) {
    // Quotes and backslashes do not change which program runs on what (r''m -rf '/'), so the
    // text without them is searched too; that can only add a match, never hide one.
    std::string text = normalizedCommandText(command);
    std::string unquoted;
    for (char c : text)
        if (c != '\'' && c != '"' && c != '\\') unquoted.push_back(c);
    const auto& patterns = compiledPatterns();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        for (const std::string* candidate : {&text, &unquoted}) {
            if (g_regex_match_full(patterns[i].get(), candidate->c_str(),
                                   static_cast<gssize>(candidate->size()), 0,
                                   static_cast<GRegexMatchFlags>(0), nullptr, nullptr))
                return i;
        }
    }
    return std::nullopt;
}

bool isCatastrophicCommand(std::string_view command) {
    return firstCatastrophicMatch(command).has_value();
}

std::vector<std::string> commandPrograms(std::string_view command) {
    auto text = shelltext::trimmed(command, " \t\n\r\v\f");
    if (text.empty() || shelltext::hasHiddenCommandText(text)) return {};
    std::vector<std::string> programs;
    for (const auto& segment : shelltext::commandSegments(text)) {
        auto parsed = shelltext::segmentCommand(segment);
        if (!parsed) return {};
        programs.push_back(parsed->name);
    }
    return programs;
}

bool mayOfferAlwaysAllow(std::string_view command) {
    auto programs = commandPrograms(command);
    return !programs.empty() &&
           std::none_of(programs.begin(), programs.end(),
                        [](const std::string& program) { return mayNeverBeListed(program); });
}

std::vector<std::string> programsToAllow(std::string_view command) {
    if (!mayOfferAlwaysAllow(command)) return {};
    auto programs = commandPrograms(command);
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    return programs;
}

bool isAllowedByAllowList(std::string_view command, const std::set<std::string>& allowed) {
    auto text = shelltext::trimmed(command, " \t\n\r\v\f");
    if (hasMetacharacters(text)) return false;
    auto programs = commandPrograms(text);
    return !programs.empty() &&
           std::all_of(programs.begin(), programs.end(), [&](const std::string& program) {
               return allowed.contains(program) && !mayNeverBeListed(program);
           });
}

}  // namespace quorvel
