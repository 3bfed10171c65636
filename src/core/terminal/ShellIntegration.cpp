#include "core/terminal/ShellIntegration.h"

#include "core/terminal/TerminalSession.h"
#include "core/util/Base64.h"

namespace quorvel {

namespace {

std::string buildSnippet() {
    // \033 and \007 stay four characters each: the remote printf turns them into ESC and BEL.
    // The report is a URI, which the session percent-decodes, so a "%" in the path goes out
    // as "%25" (a folder named 100%41done would read as 100Adone) and every control character
    // as its code: a line break or a BEL would cut the report short.
    // The prompt mark tells the program that the shell is about to read a new line, and how it
    // reads it (_quorvel_reading: history expansion, and "#" comments); the command mark that
    // it read one and runs it. Both keep $? for the prompt, and adding the hooks a second time
    // (the file sourced again) adds nothing. The inner if ends indented: the installer takes
    // an older snippet out up to its first line that is "fi" alone.
    return std::string(ShellIntegration::versionMarker()) +
           " \u2014 reports the directory (OSC 7) and marks each prompt (OSC 6)\n"
           "if [ -n \"$ZSH_VERSION$BASH_VERSION\" ]; then\n"
           "  _quorvel_url() { local p=\"${PWD//\\%/%25}\" c h; while [[ $p == *[[:cntrl:]]* ]]; "
           "do c=\"${p#\"${p%%[[:cntrl:]]*}\"}\"; c=\"${c:0:1}\"; printf -v h '%%%02X' \"'$c\"; "
           "p=\"${p//\"$c\"/$h}\"; done; printf '\\033]7;file://%s%s\\007' \"$1\" \"$p\"; }\n"
           "  _quorvel_prompt() { local s=$? h=- c=-; _quorvel_reading; printf "
           "'\\033]6;file:///quorvel-shell/prompt/%s/%s/%s/%s-%s\\007' \"$_quorvel_shell\" \"$h\" "
           "\"$c\" \"$$\" \"$((++_quorvel_prompts))\"; return $s; }\n"
           "  if [ -n \"$ZSH_VERSION\" ]; then\n"
           "    _quorvel_shell=zsh\n"
           "    _quorvel_cwd() { _quorvel_url \"$HOST\"; }\n"
           // zsh's comment character is the third of histchars.
           "    _quorvel_reading() { if [[ -o banghist ]]; then h=x; [[ $histchars == '!^#' ]] && "
           "h=!; fi; if [[ -o interactivecomments ]]; then c=x; [[ ${histchars[3]} == '#' ]] && "
           "c=c; fi; }\n"
           "    _quorvel_command() { printf '\\033]6;file:///quorvel-shell/command\\007'; }\n"
           "    typeset -ga chpwd_functions precmd_functions preexec_functions\n"
           "    (( ${chpwd_functions[(I)_quorvel_cwd]} )) || chpwd_functions+=(_quorvel_cwd)\n"
           "    (( ${precmd_functions[(I)_quorvel_prompt]} )) || "
           "precmd_functions+=(_quorvel_prompt)\n"
           "    (( ${preexec_functions[(I)_quorvel_command]} )) || "
           "preexec_functions+=(_quorvel_command)\n"
           "    _quorvel_cwd\n"
           "  else\n"
           "    _quorvel_shell=bash\n"
           "    _quorvel_cwd() { local s=$?; _quorvel_url \"$HOSTNAME\"; return $s; }\n"
           "    _quorvel_reading() { if [[ $- == *H* ]]; then h=x; [[ ${histchars-!^#} == '!^#' ]] "
           "&& h=!; fi; shopt -q interactive_comments && c=c; }\n"
           "    case \"$PROMPT_COMMAND\" in *_quorvel_prompt*) ;; *)\n"
           "      PROMPT_COMMAND=\"_quorvel_cwd${PROMPT_COMMAND:+; $PROMPT_COMMAND}; "
           "_quorvel_prompt\"\n"
           "      PS0='\\e]6;file:///quorvel-shell/command\\a'\"$PS0\" ;;\n"
           "    esac\n"
           "  fi\n"
           "fi";
}

// fish reads no Bourne syntax: its part is a file of its own, which fish reads at start.
// fish has no history expansion, and "#" always starts a comment. A cancelled line
// (Ctrl+C) gets a prompt mark of its own, since fish draws its next prompt without the
// prompt event.
std::string buildFishSnippet() {
    return ShellIntegration::versionMarker() +
           " for fish\n"
           "if status is-interactive\n"
           "  function _quorvel_cwd --on-variable PWD\n"
           "    printf '\\e]7;file://%s%s\\a' $hostname (string escape --style=url -- $PWD)\n"
           "  end\n"
           "  function _quorvel_prompt --on-event fish_prompt --on-event fish_cancel\n"
           "    set -q _quorvel_prompts; or set -g _quorvel_prompts 0\n"
           "    set -g _quorvel_prompts (math $_quorvel_prompts + 1)\n"
           "    printf '\\e]6;file:///quorvel-shell/prompt/fish/-/c/%s-%s\\a' $fish_pid "
           "$_quorvel_prompts\n"
           "  end\n"
           "  function _quorvel_command --on-event fish_preexec\n"
           "    printf '\\e]6;file:///quorvel-shell/command\\a'\n"
           "  end\n"
           "  _quorvel_cwd\n"
           "end";
}

// Takes an older snippet (from its marker to its last line, "fi") out of a start-up file; a
// block cut short, without its "fi", stays as it was.
std::string buildOlderSnippetRemoval() {
    return "/^" + ShellIntegration::marker() +
           "/{b=1} b{k=k $0 ORS; if ($0==\"fi\") b=k=\"\"; next} {print} END{printf \"%s\",k}";
}

}  // namespace

const std::string& ShellIntegration::snippet() {
    static const std::string text = buildSnippet();
    return text;
}

const std::string& ShellIntegration::fishSnippet() {
    static const std::string text = buildFishSnippet();
    return text;
}

std::string ShellIntegration::marker() { return "# Quorvel shell integration"; }

std::string ShellIntegration::versionMarker() { return marker() + " 3"; }

// The file is written back through cat, keeping its owner, mode and links. fish gets its
// own file, where fish is installed. The texts travel in Base64 and the rest holds no
// backslash, so the line reads the same in every shell it may be typed into: in fish a
// backslash in single quotes can be an escape.
std::string ShellIntegration::installCommand() {
    return "sh -c 'S=$(printf %s \"" + Base64::encoded(snippet()) +
           "\" | base64 -d); A=$(printf %s \"" + Base64::encoded(buildOlderSnippetRemoval()) +
           "\" | base64 -d); for f in \"$HOME/.zshrc\" \"$HOME/.bashrc\"; do touch \"$f\"; grep "
           "-qF \"" +
           versionMarker() + "\" \"$f\" && continue; if grep -qF \"" + marker() +
           "\" \"$f\"; then awk \"$A\" \"$f\" > \"$f.quorvel-new\" && cat \"$f.quorvel-new\" > "
           "\"$f\"; rm -f \"$f.quorvel-new\"; fi; { echo; printf %s \"$S\"; echo; } >> \"$f\"; "
           "done; "
           "if command -v fish > /dev/null 2>&1; then d=\"${XDG_CONFIG_HOME:-$HOME/.config}/fish/"
           "conf.d\"; mkdir -p \"$d\" && printf %s \"" +
           Base64::encoded(fishSnippet() + "\n") + "\" | base64 -d > \"$d/quorvel.fish\"; fi; " +
           "echo \"Quorvel shell integration installed. Run: exec $SHELL\"'";
}

void ShellIntegration::typeInstall(TerminalSession& session) {
    // Anywhere but at an empty prompt (a shell that marks no prompts yet, a program running,
    // text on the line) it waits on the line, where the user sees it and presses Return.
    if (!session.runCommandAtPrompt(installCommand()))
        session.terminalView().pasteText(installCommand());
    session.signal_focus_requested().emit();
}

}  // namespace quorvel
