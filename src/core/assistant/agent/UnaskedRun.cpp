#include "core/assistant/agent/UnaskedRun.h"

#include <algorithm>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/UnaskedGuards.h"

namespace quorvel::UnaskedRun {

namespace {

// The program-naming keys whose names hold a driver, tool or command name of the file's
// choosing; found in the configuration as git reads it there, each set to what turns it off.
constexpr std::string_view kNamedKeys =
    R"(^(filter\..+\.(clean|smudge|process|required)|diff\..+\.(command|textconv)|)"
    R"(merge\..+\.driver|pager\..+|(man|browser|difftool|mergetool)\..+\.(cmd|path)|)"
    R"(protocol\..+\.allow|remote\..+\.(uploadpack|receivepack|proxy))$)";

// POSIX sh. Names that a file chose are only ever passed on as values, never as code. A git
// that does not read its configuration from the environment (before 2.31) is not run at all.
//
// git passes that configuration on to the git it starts in a submodule, where it outranks the
// submodule's own files just the same; so the program-naming keys of every submodule that the
// work tree holds (nested ones too) are switched off alike, and git status still reports on
// submodules as usual. Leaving submodules out (--ignore-submodules) would not hold: a later
// option or a submodule's ignore setting in .gitmodules turns descending back on. A submodule
// whose configuration cannot be read, or whose name this reading cannot follow, stops the run.
std::string prelude() {
    const std::string keyQuery =
        "quorvel_keys=$(GIT_CONFIG_COUNT=0 git -C \"$1\" config --name-only --get-regexp '" +
        std::string(kNamedKeys) + "' 2>/dev/null </dev/null)\n";
    return "if command -v git >/dev/null 2>&1; then\n"
           "quorvel_n=0\n"
           "quorvel_set() { eval \"GIT_CONFIG_KEY_$quorvel_n=\\$1 "
           "GIT_CONFIG_VALUE_$quorvel_n=\\$2; export GIT_CONFIG_KEY_$quorvel_n "
           "GIT_CONFIG_VALUE_$quorvel_n\"; quorvel_n=$((quorvel_n + 1)); }\n"
           // Switches off the program-naming keys that the repository at $1 reads; false when
           // its configuration could not be read (1 is git's answer for no key found).
           "quorvel_switch_off() {\n" +
           keyQuery +
           "quorvel_read=$?\n"
           "while IFS= read -r quorvel_key; do\n"
           "case $quorvel_key in\n"
           "'') ;;\n"
           "*.required|pager.*) quorvel_set \"$quorvel_key\" false ;;\n"
           "protocol.*) quorvel_set \"$quorvel_key\" never ;;\n"
           "*) quorvel_set \"$quorvel_key\" '' ;;\n"
           "esac\n"
           "done <<QUORVEL_KEYS\n"
           "$quorvel_keys\n"
           "QUORVEL_KEYS\n"
           "[ \"$quorvel_read\" -le 1 ]\n"
           "}\n"
           "quorvel_switch_off .\n"
           "quorvel_set core.fsmonitor false\n"
           "quorvel_set core.hooksPath /dev/null\n"
           "quorvel_set core.pager cat\n"
           "quorvel_set core.sshCommand ''\n"
           "quorvel_set core.gitProxy none\n"
           "quorvel_set core.askPass ''\n"
           "quorvel_set credential.helper ''\n"
           "quorvel_set diff.external ''\n"
           "quorvel_set diff.submodule short\n"
           "quorvel_set log.showSignature false\n"
           "quorvel_set gpg.program ''\n"
           "quorvel_set gpg.openpgp.program ''\n"
           "quorvel_set gpg.x509.program ''\n"
           "quorvel_set gpg.ssh.program ''\n"
           "quorvel_set help.format man\n"
           "quorvel_set man.viewer man\n"
           "quorvel_set protocol.allow never\n"
           "export GIT_CONFIG_COUNT=$quorvel_n GIT_OPTIONAL_LOCKS=0\n"
           "if [ \"$(git config --get core.hooksPath)\" != /dev/null ]; then\n"
           "quorvel_cannot_vouch 'This git cannot be run without asking: it needs to be "
           "version 2.31 or later.'\n"
           "fi\n"
           "quorvel_refuse() {\n"
           "quorvel_cannot_vouch 'This git repository cannot be read without asking: the "
           "configuration of one of its submodules could not be read.'\n"
           "}\n"
           "if [ \"$(git rev-parse --is-inside-work-tree 2>/dev/null </dev/null)\" = true ]; "
           "then\n"
           "quorvel_nl='\n"
           "'\n"
           "quorvel_todo=$(git rev-parse --show-cdup </dev/null).\n"
           "quorvel_count=0\n"
           "while [ -n \"$quorvel_todo\" ]; do\n"
           "quorvel_dir=${quorvel_todo%%\"$quorvel_nl\"*}\n"
           "case $quorvel_todo in\n"
           "*\"$quorvel_nl\"*) quorvel_todo=${quorvel_todo#*\"$quorvel_nl\"} ;;\n"
           "*) quorvel_todo= ;;\n"
           "esac\n"
           "quorvel_links=$({ git -C \"$quorvel_dir\" -c core.quotePath=false ls-files --stage "
           "</dev/null || echo failed; } | grep -e '^160000 ' -e '^failed$')\n"
           "while IFS= read -r quorvel_line; do\n"
           "case $quorvel_line in\n"
           "'') continue ;;\n"
           "failed) quorvel_refuse ;;\n"
           "esac\n"
           "quorvel_path=${quorvel_line#*\t}\n"
           "case $quorvel_path in \\\"*) quorvel_refuse ;; esac\n"
           "quorvel_module=$quorvel_dir/$quorvel_path\n"
           "[ -e \"$quorvel_module/.git\" ] || continue\n"
           "quorvel_count=$((quorvel_count + 1))\n"
           "[ \"$quorvel_count\" -le 500 ] || quorvel_refuse\n"
           "quorvel_switch_off \"$quorvel_module\" || quorvel_refuse\n"
           "quorvel_todo=$quorvel_todo${quorvel_todo:+$quorvel_nl}$quorvel_module\n"
           "done <<QUORVEL_LINKS\n"
           "$quorvel_links\n"
           "QUORVEL_LINKS\n"
           "done\n"
           "export GIT_CONFIG_COUNT=$quorvel_n\n"
           "fi\n"
           "unset -f quorvel_set quorvel_switch_off quorvel_refuse\n"
           "unset quorvel_n quorvel_keys quorvel_key quorvel_read quorvel_nl quorvel_todo "
           "quorvel_count quorvel_dir quorvel_links quorvel_line quorvel_path quorvel_module\n"
           // A submodule diff runs git in whatever repository a commit's submodule path holds
           // now, listed in the work tree or not.
           "quorvel_inline() {\n"
           "for quorvel_word; do\n"
           "case $quorvel_word in\n"
           "--) return 1 ;;\n"
           "--submodule=diff) echo 'This git command has to be asked about: it shows "
           "submodule changes with the submodule'\\''s own programs.' >&2; return 0 ;;\n"
           "esac\n"
           "done\n"
           "return 1\n"
           "}\n"
           "git() {\n"
           "case ${1-} in\n"
           "diff|log|show) quorvel_sub=$1; shift; quorvel_inline \"$@\" && return 1; command "
           "git \"$quorvel_sub\" --no-ext-diff --no-textconv \"$@\" ;;\n"
           "blame) shift; command git blame --no-textconv \"$@\" ;;\n"
           "*) command git \"$@\" ;;\n"
           "esac\n"
           "}\n"
           "fi\n";
}

bool mayClearTheEnvironment(const ParsedCommand& command) {
    if (command.text().find("GIT_") != std::string::npos) return true;
    for (const auto& segment : command.segmentsAsSent()) {
        const auto& words = segment.blankWords;
        if (std::any_of(words.begin(), words.end(), [](const std::string& word) {
                return shelltext::lastPathComponent(word) == "env";
            }))
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> script(const ParsedCommand& command) {
    const std::string& text = command.text();
    const auto programChecks = UnaskedGuards::programChecks(command);
    if (!programChecks) return std::nullopt;
    const bool git = text.find("git") != std::string::npos;
    if (!git && programChecks->empty()) return text;
    if (git && mayClearTheEnvironment(command)) return std::nullopt;
    return UnaskedGuards::refusalFunction() + *programChecks + (git ? prelude() : "") + text;
}

std::optional<std::string> script(std::string_view command) {
    return script(ParsedCommand(command));
}

}  // namespace quorvel::UnaskedRun
