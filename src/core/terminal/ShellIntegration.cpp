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
    return "# Quorvel shell integration \u2014 reports the current directory (OSC 7) for drag & "
           "drop uploads\n"
           "if [ -n \"$ZSH_VERSION\" ]; then\n"
           "  _quorvel_cwd() { " +
           encode +
           "printf '\\033]7;file://%s%s\\007' \"$HOST\" \"$p\"; }\n"
           "  typeset -ga chpwd_functions\n"
           "  chpwd_functions+=(_quorvel_cwd)\n"
           "  _quorvel_cwd\n"
           "elif [ -n \"$BASH_VERSION\" ]; then\n"
           "  _quorvel_cwd() { " +
           encode +
           "printf '\\033]7;file://%s%s\\007' \"$HOSTNAME\" "
           "\"$p\"; }\n"
           "  PROMPT_COMMAND=\"_quorvel_cwd${PROMPT_COMMAND:+; $PROMPT_COMMAND}\"\n"
           "fi";
}

}  // namespace

const std::string& ShellIntegration::snippet() {
    static const std::string text = buildSnippet();
    return text;
}

std::string ShellIntegration::marker() { return "# Quorvel shell integration"; }

std::string ShellIntegration::installCommand() {
    return "sh -c 'S=$(printf %s \"" + Base64::encoded(snippet()) +
           "\" | base64 -d); for f in \"$HOME/.zshrc\" \"$HOME/.bashrc\"; do touch \"$f\"; grep "
           "-qF \"" +
           marker() + "\" \"$f\" || printf \"\\n%s\\n\" \"$S\" >> \"$f\"; done; " +
           "echo \"Quorvel shell integration installed. Run: exec $SHELL\"'\r";
}

void ShellIntegration::typeInstall(TerminalSession& session) {
    session.terminalView().typeText(installCommand());
    session.signal_focus_requested().emit();
}

}  // namespace quorvel
