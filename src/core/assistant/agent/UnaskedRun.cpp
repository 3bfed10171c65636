#include "core/assistant/agent/UnaskedRun.h"

#include <algorithm>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ProgramReading.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/UnaskedGuards.h"

namespace quorvel::UnaskedRun {

namespace {

// git's own options that the rules let come before its subcommand, as a case pattern; none of
// them takes a value.
std::string leadingOptionsPattern() {
    std::string pattern;
    for (const auto& option : programRule("git")->leadingOptions)
        if (option.vouched)
            for (const auto& name : option.names) pattern += (pattern.empty() ? "" : "|") + name;
    return pattern;
}

// The program-naming keys whose names hold a driver, tool or command name of the file's
// choosing; found in the configuration as git reads it there, each set to what turns it off.
constexpr std::string_view kNamedKeys =
    R"(^(filter\..+\.(clean|smudge|process|required)|diff\..+\.(command|textconv)|)"
    R"(diff\.external|core\.alternaterefscommand|)"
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
    return "quorvel_diff_named=\n"
           "if command -v git >/dev/null 2>&1; then\n"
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
           "diff.*) quorvel_diff_named=1; quorvel_set \"$quorvel_key\" '' ;;\n"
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
           "quorvel_set diff.autoRefreshIndex false\n"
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
           // git's options before its subcommand are passed over; right after the subcommand
           // (reflog show, stash show and stash list are two words) come the options that keep
           // another program from showing the diff or converting the text, and a submodule
           // diff is refused: it runs git in whatever repository a commit's submodule path
           // holds now, listed in the work tree or not. Every argument is passed on by its
           // position, never as text.
           "git() {\n"
           "quorvel_at=1\n"
           "while [ \"$quorvel_at\" -le $# ]; do\n"
           "eval \"quorvel_word=\\${$quorvel_at}\"\n"
           "case $quorvel_word in\n" +
           leadingOptionsPattern() +
           ") quorvel_at=$((quorvel_at + 1)) ;;\n"
           "*) break ;;\n"
           "esac\n"
           "done\n"
           "eval \"quorvel_sub=\\${$quorvel_at-} quorvel_verb=\\${$((quorvel_at + 1))-}\"\n"
           "quorvel_extra=\n"
           "case $quorvel_sub in\n"
           "diff|log|show|whatchanged) quorvel_extra='--no-ext-diff --no-textconv' ;;\n"
           "reflog) [ \"$quorvel_verb\" != show ] || quorvel_at=$((quorvel_at + 1)); "
           "quorvel_extra='--no-ext-diff --no-textconv' ;;\n"
           "stash) case $quorvel_verb in show|list) quorvel_at=$((quorvel_at + 1)); "
           "quorvel_extra='--no-ext-diff --no-textconv' ;; esac ;;\n"
           "blame) quorvel_extra=--no-textconv ;;\n"
           "esac\n"
           "quorvel_args=\n"
           "quorvel_i=1\n"
           "while [ \"$quorvel_i\" -le $# ]; do\n"
           "eval \"quorvel_word=\\${$quorvel_i}\"\n"
           "if [ \"$quorvel_i\" -gt \"$quorvel_at\" ] && [ -n \"$quorvel_extra\" ]; then\n"
           "case $quorvel_word in\n"
           "--) quorvel_extra= ;;\n"
           "--submodule=diff) echo 'This git command has to be asked about: it shows "
           "submodule changes with the submodule'\\''s own programs.' >&2; return 1 ;;\n"
           "esac\n"
           "fi\n"
           "quorvel_args=\"$quorvel_args \\\"\\${$quorvel_i}\\\"\"\n"
           "[ \"$quorvel_i\" != \"$quorvel_at\" ] || quorvel_args=\"$quorvel_args "
           "$quorvel_extra\"\n"
           "quorvel_i=$((quorvel_i + 1))\n"
           "done\n"
           "eval \"command git$quorvel_args\"\n"
           "}\n"
           "fi\n";
}

// The environment the agent inherits may name programs a reading program starts (pagers,
// editors, diff programs, LESSOPEN, git's own variables, which outrank its files:
// GIT_EXTERNAL_DIFF, GIT_CONFIG_PARAMETERS, GIT_EXEC_PATH) and files it writes (GIT_TRACE and
// the other *TRACE* variables, SSLKEYLOGFILE). Every variable whose name matches is unset
// before the command: the names come from `export -p` (a line for each variable begins with
// its name, whatever its value holds; a value that looks like such a line only unsets one
// more). No here-document: bash writes a long one to a temporary file.
constexpr std::string_view kClearedEnvironment = R"(quorvel_env=$(export -p)
IFS='
'
set -f
for quorvel_line in $quorvel_env; do
case $quorvel_line in
'export '*|'declare -x '*|'typeset -x '*) quorvel_line=${quorvel_line#* } quorvel_line=${quorvel_line#-x } ;;
*) continue ;;
esac
quorvel_line=${quorvel_line%%=*}
case $quorvel_line in
GIT_*|*PAGER*|*EDITOR*|VISUAL|BROWSER|LESS*|*TRACE*|*DIFF*|SSLKEYLOGFILE|BASH_ENV|PERL5OPT|NODE_OPTIONS|RUBYOPT|PYTHONSTARTUP) unset "$quorvel_line" 2>/dev/null ;;
esac
done
set +f
unset IFS quorvel_env quorvel_line
)";

// sort's spill files and git's signature check write temporary files, and remove them again;
// an unasked run keeps them in a private folder of its own (mode 700), removed once the run
// has ended.
constexpr std::string_view kPrivateTemporaryFolder =
    R"(if quorvel_tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-run.XXXXXXXXXX" 2>/dev/null) && [ -n "$quorvel_tmp" ]; then
export TMPDIR="$quorvel_tmp"
trap 'rmdir "$TMPDIR" 2>/dev/null' EXIT
fi
unset quorvel_tmp
)";

// Whether a segment, read as the shell reads it (quotes and escapes in the program's name
// too), runs the program; a segment that reading cannot follow may.
bool anySegmentRuns(const ParsedCommand& command, std::string_view program) {
    for (const auto* segments : {&command.segments(), &command.segmentsAsSent()})
        for (const auto& segment : *segments)
            if (!segment.command || segment.command->name == program) return true;
    return false;
}

// A segment that runs git named by its path, in a form that shows diffs: the prelude's wrapper
// cannot ask that git to leave the repository's diff programs out.
bool runsGitByPathWithDiffs(const ParsedCommand& command) {
    for (const auto* segments : {&command.segments(), &command.segmentsAsSent()})
        for (const auto& segment : *segments) {
            if (!segment.command || segment.command->name != "git" ||
                segment.command->program.text.find('/') == std::string::npos)
                continue;
            const auto& arguments = segment.command->arguments;
            const auto at =
                reading::skipLeadingOptions(programRule("git")->leadingOptions, arguments);
            if (!at || *at >= arguments.size() ||
                options::isOneOf(arguments[*at].text, {"diff", "log", "show", "whatchanged",
                                                       "reflog", "stash", "blame"}))
                return true;
        }
    return false;
}

// Whether every segment runs one of the shell's own commands that start nothing and read no
// variable but those given: the environment has nothing to change for it.
bool onlyShellBuiltins(const ParsedCommand& command) {
    const auto& segments = command.segmentsAsSent();
    return std::all_of(segments.begin(), segments.end(), [](const CommandSegment& segment) {
        return segment.command &&
               options::isOneOf(segment.command->name,
                                {"echo", "printf", "true", "false", "pwd", "test", "[", ":"});
    });
}

// Its own GIT_ variables, or env, which can clear the environment.
bool mayUndoThePrelude(const ParsedCommand& command) {
    return command.text().find("GIT_") != std::string::npos || anySegmentRuns(command, "env");
}

}  // namespace

std::optional<std::string> script(const ParsedCommand& command) {
    const std::string& text = command.text();
    const auto programChecks = UnaskedGuards::programChecks(command);
    if (!programChecks) return std::nullopt;
    // A wrapper could start a git that no segment names, so a mention of git is enough.
    const bool git = anySegmentRuns(command, "git") || text.find("git") != std::string::npos;
    if (git && mayUndoThePrelude(command)) return std::nullopt;
    if (!git && programChecks->empty() && onlyShellBuiltins(command)) return text;
    std::string guard(kClearedEnvironment);
    if (git || anySegmentRuns(command, "sort")) guard += kPrivateTemporaryFolder;
    if (git) guard += prelude();
    if (git && runsGitByPathWithDiffs(command))
        guard +=
            "[ -z \"$quorvel_diff_named\" ] || quorvel_cannot_vouch 'git named by its path would "
            "show diffs with the programs this repository names.'\n";
    return UnaskedGuards::refusalFunction() + *programChecks + guard + text;
}

std::optional<std::string> script(std::string_view command) {
    return script(ParsedCommand(command));
}

}  // namespace quorvel::UnaskedRun
