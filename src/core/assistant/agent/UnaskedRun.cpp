#include "core/assistant/agent/UnaskedRun.h"

#include <algorithm>

#include "core/assistant/agent/ParsedCommand.h"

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
std::string prelude() {
    return std::string(
               "if command -v git >/dev/null 2>&1; then\n"
               "quorvel_n=0\n"
               "quorvel_set() { eval \"GIT_CONFIG_KEY_$quorvel_n=\\$1 "
               "GIT_CONFIG_VALUE_$quorvel_n=\\$2; export GIT_CONFIG_KEY_$quorvel_n "
               "GIT_CONFIG_VALUE_$quorvel_n\"; quorvel_n=$((quorvel_n + 1)); }\n"
               "quorvel_keys=$(GIT_CONFIG_COUNT=0 git config --name-only --get-regexp '") +
           std::string(kNamedKeys) +
           "' 2>/dev/null)\n"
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
           "quorvel_set core.fsmonitor false\n"
           "quorvel_set core.hooksPath /dev/null\n"
           "quorvel_set core.pager cat\n"
           "quorvel_set core.sshCommand ''\n"
           "quorvel_set core.gitProxy none\n"
           "quorvel_set core.askPass ''\n"
           "quorvel_set credential.helper ''\n"
           "quorvel_set diff.external ''\n"
           "quorvel_set log.showSignature false\n"
           "quorvel_set gpg.program ''\n"
           "quorvel_set gpg.openpgp.program ''\n"
           "quorvel_set gpg.x509.program ''\n"
           "quorvel_set gpg.ssh.program ''\n"
           "quorvel_set help.format man\n"
           "quorvel_set man.viewer man\n"
           "quorvel_set protocol.allow never\n"
           "export GIT_CONFIG_COUNT=$quorvel_n GIT_OPTIONAL_LOCKS=0\n"
           "unset -f quorvel_set\n"
           "unset quorvel_n quorvel_keys quorvel_key\n"
           "if [ \"$(git config --get core.hooksPath)\" != /dev/null ]; then\n"
           "echo 'This git cannot be run without asking: it needs to be version 2.31 or "
           "later.' >&2\n"
           "exit 1\n"
           "fi\n"
           "git() {\n"
           "case ${1-} in\n"
           "diff|log|show) quorvel_sub=$1; shift; command git \"$quorvel_sub\" --no-ext-diff "
           "--no-textconv \"$@\" ;;\n"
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
    if (text.find("git") == std::string::npos) return text;
    if (mayClearTheEnvironment(command)) return std::nullopt;
    return prelude() + text;
}

std::optional<std::string> script(std::string_view command) {
    return script(ParsedCommand(command));
}

}  // namespace quorvel::UnaskedRun
