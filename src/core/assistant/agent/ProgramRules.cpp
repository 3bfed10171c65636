#include "core/assistant/agent/ProgramRules.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "core/assistant/agent/ProgramReach.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel {

namespace {

using Names = std::initializer_list<std::string_view>;
using ReadOnly = ProgramRule::ReadOnly;
using PlainWords = std::vector<std::string>;

bool anyStartsWith(const PlainWords& words, std::string_view prefix) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return w.starts_with(prefix); });
}

// In-place editing, also with a suffix (-i.bak).
bool editsInPlace(const PlainWords& words) { return anyStartsWith(words, "-i"); }

bool namesFindAction(const PlainWords& words) {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& w) { return readonly::isFindAction(w); });
}

bool namesOutputFile(const PlainWords& words) {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& w) { return w == "-o" || w.starts_with("--output"); });
}

bool setsKernelValue(const PlainWords& words) {
    return std::any_of(words.begin(), words.end(), [](const std::string& w) {
        return w.starts_with("-w") || w.find('=') != std::string::npos;
    });
}

ProgramRule readsWith(std::set<std::string_view> firstArguments, WordsRule staysReadOnly = {},
                      WordsRule leaves = {}) {
    ProgramRule rule;
    rule.readOnly = ReadOnly::byFirstArgument;
    rule.readOnlyFirstArguments = std::move(firstArguments);
    rule.staysReadOnly = std::move(staysReadOnly);
    rule.leaves = std::move(leaves);
    return rule;
}

ProgramRule reads(WordsRule staysReadOnly = {}, WordsRule leaves = {}) {
    ProgramRule rule;
    rule.readOnly = ReadOnly::always;
    rule.staysReadOnly = std::move(staysReadOnly);
    rule.leaves = std::move(leaves);
    return rule;
}

ProgramRule mayLeave(WordsRule leaves) {
    ProgramRule rule;
    rule.leaves = std::move(leaves);
    return rule;
}

ProgramRule readsUnless(std::function<bool(const PlainWords&)> writesWith, WordsRule staysReadOnly,
                        WordsRule leaves = {}) {
    ProgramRule rule = reads(std::move(staysReadOnly), std::move(leaves));
    rule.writesWith = std::move(writesWith);
    return rule;
}

std::map<std::string_view, ProgramRule> buildTable() {
    std::map<std::string_view, ProgramRule> table{
        // Programs that only look, whatever they are given.
        {"ls", reads()},
        {"cat", reads()},
        {"head", reads()},
        {"tail", reads()},
        {"grep", reads()},
        {"egrep", reads()},
        {"fgrep", reads()},
        {"zgrep", reads()},
        {"stat", reads()},
        {"wc", reads()},
        {"df", reads()},
        {"du", reads()},
        {"free", reads()},
        {"uptime", reads()},
        {"uname", reads()},
        {"whoami", reads()},
        {"id", reads()},
        {"groups", reads()},
        {"ps", reads()},
        {"pwd", reads()},
        {"echo", reads()},
        {"which", reads()},
        {"type", reads()},
        {"printenv", reads()},
        {"cut", reads()},
        {"tr", reads()},
        {"basename", reads()},
        {"dirname", reads()},
        {"readlink", reads()},
        {"realpath", reads()},
        {"lsblk", reads()},
        {"lscpu", reads()},
        {"lsusb", reads()},
        {"lspci", reads()},
        {"netstat", reads()},
        {"sw_vers", reads()},
        {"lsb_release", reads()},
        {"vm_stat", reads()},
        {"getconf", reads()},
        {"locale", reads()},
        {"md5sum", reads()},
        {"sha1sum", reads()},
        {"sha256sum", reads()},
        {"shasum", reads()},
        {"cksum", reads()},
        {"diff", reads()},
        {"cmp", reads()},
        {"column", reads()},
        {"nl", reads()},
        {"od", reads()},
        {"strings", reads()},
        {"true", reads()},
        {"false", reads()},

        // Programs that only look unless some of their arguments write, change system state or
        // run something.
        {"sed", readsUnless(editsInPlace, readonly::sed)},
        {"awk", readsUnless(editsInPlace, readonly::awk)},
        {"find", readsUnless(namesFindAction, readonly::find)},
        {"sort", readsUnless(namesOutputFile, readonly::sort, reach::sort)},
        {"sysctl", readsUnless(setsKernelValue, readonly::sysctl)},
        {"env", reads(readonly::env)},
        {"date", reads(readonly::date)},
        {"hostname", reads(readonly::hostname)},
        {"dmesg", reads(readonly::dmesg)},
        {"ip", reads(readonly::ip, reach::ip)},
        {"ifconfig", reads(readonly::ifconfig)},
        {"route", reads(readonly::route)},
        {"arp", reads(readonly::arp)},
        {"ss", reads(readonly::ss)},
        {"uniq", reads(readonly::uniq)},
        {"xxd", reads(readonly::xxd)},
        {"file", reads(readonly::file)},
        {"test", reads({}, reach::test)},
        {"printf", reads({}, reach::printfBuiltin)},

        // Programs that only look with one of these first arguments.
        {"systemctl", readsWith({"status", "list-units", "list-unit-files", "is-active",
                                 "is-enabled", "is-failed", "show", "cat"},
                                {}, reach::systemd("tpPnos"))},
        {"journalctl", readsWith({"--no-pager", "-u", "-n", "-f", "-e", "-b", "--since", "--lines"},
                                 readonly::journalctl, reach::systemd("tpnoDcSUguF"))},
        {"git", readsWith({"status", "log", "diff", "show", "branch", "remote", "config",
                           "describe", "rev-parse", "ls-files", "blame"},
                          readonly::git, reach::git)},
        {"docker", readsWith({"ps", "images", "inspect", "logs", "stats", "version", "info"}, {},
                             reach::docker)},
        {"apt", readsWith({"list", "show", "policy", "search"}, readonly::apt, reach::apt)},
        {"apt-cache",
         readsWith({"policy", "show", "search", "showpkg"}, readonly::apt, reach::apt)},
        {"dpkg",
         readsWith({"-l", "-s", "-L", "--list", "--status", "--listfiles"}, {}, reach::dpkg)},
        {"brew", readsWith({"list", "info", "outdated", "config", "--version"})},
        {"launchctl", readsWith({"list", "print"})},
        {"defaults", readsWith({"read", "read-type"})},
        {"kubectl", readsWith({"get", "describe", "logs", "version", "config"}, readonly::kubectl,
                              reach::kubectl)},
        // Only without any argument.
        {"mount", readsWith({}, {}, reach::mount)},

        // Programs that change things, and may also start others or reach another host.
        {"[", mayLeave(reach::test)},
        {"apt-get", mayLeave(reach::apt)},
        {"apt-mark", mayLeave(reach::apt)},
        {"podman", mayLeave(reach::docker)},
        {"tar", mayLeave(reach::tar)},
        {"rsync", mayLeave(reach::rsync)},
        {"cpio", mayLeave(reach::cpio)},
        {"man", mayLeave(reach::man)},
        {"tcpdump", mayLeave(reach::tcpdump)},
        {"sdiff", mayLeave(reach::diffProgram)},
        {"diff3", mayLeave(reach::diffProgram)},
        {"openssl", mayLeave(reach::openssl)},
        {"gpg", mayLeave(reach::gpg)},
        {"gpg2", mayLeave(reach::gpg)},
    };
    for (std::string_view tool : {"loginctl", "hostnamectl", "timedatectl", "localectl",
                                  "systemd-analyze", "portablectl", "homectl", "networkctl"})
        table.emplace(tool, mayLeave(reach::systemd("")));
    // bash's printf -v reads its own first word; other unknown values are not its concern.
    table.at("printf").leavesJudgesUnreadableWords = true;

    // clang-format off
    const Names shells{
        "sh", "bash", "zsh", "dash", "ksh", "mksh", "fish", "csh", "tcsh", "ash", "yash", "posh",
        "busybox", "toybox", "exec", "eval", "source", ".", "script"};
    // Reserved words and builtins that change how the rest of the line runs: allowing "do"
    // would allow "do rm -rf ~", and "export" or "read" can set PATH for the next program.
    const Names shellSyntax{
        "if", "then", "else", "elif", "fi", "do", "done", "case", "esac", "while", "until", "for",
        "in", "select", "function", "coproc", "{", "}", "!", "[[", "]]", "((", "export",
        "declare", "typeset", "local", "readonly", "set", "unset", "alias", "unalias", "trap",
        "enable", "hash", "shopt", "let", "read", "mapfile", "readarray", "getopts"};
    const Names wrappers{
        "env", "command", "builtin", "nice", "nohup", "timeout", "time", "stdbuf", "xargs",
        "setsid", "ionice", "taskset", "chrt", "numactl", "prlimit", "setarch", "watch", "flock",
        "unbuffer", "fakeroot", "faketime", "eatmydata", "at", "batch", "screen", "tmux",
        "parallel", "find", "expect", "make", "crontab", "ssh-agent", "dbus-launch", "xdg-open",
        "gio", "run-mailcap", "see", "sensible-browser", "x-www-browser", "coredumpctl",
        "busctl", "dbus-send", "gdbus", "qdbus", "rlwrap", "catchsegv", "xvfb-run",
        "start-stop-daemon", "run-parts", "byobu", "ld.so"};
    const Names isolationAndTracing{
        "nsenter", "unshare", "firejail", "bwrap", "systemd-run", "systemd-nspawn", "machinectl",
        "dbus-run-session", "torsocks", "proxychains", "proxychains4", "strace", "ltrace", "gdb",
        "lldb", "valgrind", "perf"};
    // Their ordinary use reaches another host, or takes a program to run for it.
    const Names remoteTools{
        "ssh", "scp", "sftp", "slogin", "rsh", "rlogin", "rcp", "mosh", "sshpass", "autossh",
        "ssh-keyscan", "sshfs", "nc", "ncat", "netcat", "socat", "telnet", "ftp", "lftp", "tftp",
        "curl", "wget", "w3m", "lynx", "links", "elinks", "ansible", "ansible-playbook", "pdsh",
        "pssh", "parallel-ssh", "clush", "redis-cli", "gcloud", "aws", "az", "helm", "terraform",
        "vagrant", "packer", "pulumi", "hg", "svn", "rclone", "ssh-copy-id", "nmap", "salt",
        "salt-ssh", "fab"};
    const Names privilegeTools{
        "sudo", "sudoedit", "doas", "su", "run0", "pkexec", "runuser", "setpriv", "sg", "newgrp",
        "capsh", "runcon", "chroot"};
    // Pagers, editors, mail readers and database shells run commands typed into them; zip reads
    // its options in a way of its own, one of which names a test program.
    const Names interactive{
        "less", "more", "most", "pg", "nano", "pico", "micro", "joe", "mc", "mcedit", "mail",
        "mailx", "mutt", "neomutt", "psql", "mysql", "mariadb", "sqlite3", "mongosh", "mongo",
        "zip"};
    const Names interpreters{
        "perl", "ruby", "node", "nodejs", "php", "lua", "luajit", "tclsh", "wish", "guile",
        "julia", "R", "Rscript", "java", "jshell", "pwsh", "awk", "gawk", "mawk", "nawk", "sed",
        "osascript", "deno", "bun", "m4", "dc", "ed", "ex", "vi", "vim", "nvim", "emacs", "view",
        "vimdiff", "gvim", "evim", "irb", "ipython", "jupyter", "gnuplot", "octave"};
    // Build tools and package runners run the scripts of the project or package at hand.
    const Names runners{
        "npm", "npx", "yarn", "pnpm", "pip", "pip3", "pipx", "uv", "uvx", "cargo", "go", "gradle",
        "mvn", "rake", "bundle", "composer", "poetry", "tox", "nox", "cmake", "ninja", "meson",
        "just"};
    // clang-format on
    for (const Names& names : {shells, shellSyntax, wrappers, isolationAndTracing, remoteTools,
                               privilegeTools, interactive, interpreters, runners})
        for (std::string_view name : names) table[name].alwaysLeaves = true;
    return table;
}

const std::map<std::string_view, ProgramRule>& table() {
    static const std::map<std::string_view, ProgramRule> kTable = buildTable();
    return kTable;
}

}  // namespace

const ProgramRule* programRule(std::string_view name) {
    auto entry = table().find(name);
    return entry == table().end() ? nullptr : &entry->second;
}

bool alwaysLeavesTheProgram(std::string_view name) {
    auto program = shelltext::lastPathComponent(name);
    if (const auto* rule = programRule(program); rule && rule->alwaysLeaves) return true;
    for (std::string_view family :
         {"python", "pypy", "perl", "ruby", "php", "lua", "tclsh", "ld-linux"})
        if (program.starts_with(family)) return true;
    return false;
}

bool mayLeaveTheProgram(std::string_view name, const ArgumentWords& arguments) {
    const auto* rule = programRule(name);
    if (!rule || !rule->leaves) return false;
    if (!rule->leavesJudgesUnreadableWords &&
        std::any_of(arguments.begin(), arguments.end(), shelltext::isUnreadable))
        return true;
    return rule->leaves(arguments);
}

}  // namespace quorvel
