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
    const std::string encode =
        "local p=\"${PWD//\\%/%25}\" c h; while [[ $p == *[[:cntrl:]]* ]]; do "
        "c=\"${p#\"${p%%[[:cntrl:]]*}\"}\"; c=\"${c:0:1}\"; printf -v h '%%%02X' \"'$c\"; "
        "p=\"${p//\"$c\"/$h}\"; done; ";
    // The prompt mark tells the program that the shell is about to read a new line, and how it
    // expands history; the command mark that it read one and runs it. Both keep $? for the
    // prompt, and adding the hooks a second time (the file sourced again) adds nothing.
    const auto promptMark = [](const char* shell, const char* expands, const char* chars) {
        return std::string("  _quorvel_prompt() { local s=$? h=-; if ") + expands +
               "; then h=x; [[ " + chars +
               " == '!^'* ]] && h=!; fi; printf '\\033]6;file:///quorvel-shell/prompt/" + shell +
               "/%s/%s-%s\\007' \"$h\" \"$$\" \"$((++_quorvel_prompts))\"; return $s; }\n";
    };
    return std::string(ShellIntegration::versionMarker()) +
           " \u2014 reports the current directory (OSC 7) and marks each prompt (OSC 6)\n"
           "if [ -n \"$ZSH_VERSION\" ]; then\n"
           "  _quorvel_cwd() { " +
           encode + "printf '\\033]7;file://%s%s\\007' \"$HOST\" \"$p\"; }\n" +
           promptMark("zsh", "[[ -o banghist ]]", "$histchars") +
           "  _quorvel_command() { printf '\\033]6;file:///quorvel-shell/command\\007'; }\n"
           "  typeset -ga chpwd_functions precmd_functions preexec_functions\n"
           "  (( ${chpwd_functions[(I)_quorvel_cwd]} )) || chpwd_functions+=(_quorvel_cwd)\n"
           "  (( ${precmd_functions[(I)_quorvel_prompt]} )) || "
           "precmd_functions+=(_quorvel_prompt)\n"
           "  (( ${preexec_functions[(I)_quorvel_command]} )) || "
           "preexec_functions+=(_quorvel_command)\n"
           "  _quorvel_cwd\n"
           "elif [ -n \"$BASH_VERSION\" ]; then\n"
           "  _quorvel_cwd() { local s=$?; " +
           encode + "printf '\\033]7;file://%s%s\\007' \"$HOSTNAME\" \"$p\"; return $s; }\n" +
           promptMark("bash", "[[ $- == *H* ]]", "${histchars-!^#}") +
           "  case \"$PROMPT_COMMAND\" in *_quorvel_prompt*) ;; *)\n"
           "    PROMPT_COMMAND=\"_quorvel_cwd${PROMPT_COMMAND:+; $PROMPT_COMMAND}; "
           "_quorvel_prompt\"\n"
           "    PS0='\\e]6;file:///quorvel-shell/command\\a'\"$PS0\" ;;\n"
           "  esac\n"
           "fi";
}

}  // namespace

const std::string& ShellIntegration::snippet() {
    static const std::string text = buildSnippet();
    return text;
}

std::string ShellIntegration::marker() { return "# Quorvel shell integration"; }

std::string ShellIntegration::versionMarker() { return marker() + " 2"; }

// An older snippet (from its marker to its last line, "fi") is taken out before the current
// one goes in, so the upgrade leaves one snippet; a file with the current one stays as it is.
// The file is written back through cat, keeping its owner, mode and links.
std::string ShellIntegration::installCommand() {
    return "sh -c 'S=$(printf %s \"" + Base64::encoded(snippet()) +
           "\" | base64 -d); for f in \"$HOME/.zshrc\" \"$HOME/.bashrc\"; do touch \"$f\"; grep "
           "-qF \"" +
           versionMarker() + "\" \"$f\" && continue; if grep -qF \"" + marker() +
           "\" \"$f\"; then awk \"/^" + marker() +
           "/{b=1} b{k=k \\$0 \\\"\\\\n\\\"; if (\\$0 == \\\"fi\\\") {b=0; k=\\\"\\\"}; next} "
           "{print} END{printf \\\"%s\\\", k}\" \"$f\" > \"$f.quorvel-new\" && cat "
           "\"$f.quorvel-new\" > \"$f\"; rm -f \"$f.quorvel-new\"; fi; printf \"\\n%s\\n\" "
           "\"$S\" >> \"$f\"; done; " +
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
