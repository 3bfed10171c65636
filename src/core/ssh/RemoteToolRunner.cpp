#include "core/ssh/RemoteToolRunner.h"

#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/RandomUUID.h"

namespace quorvel {

namespace {

// The run's file on the host. The tag is ours (a UUID), so the name needs no quoting.
std::string runFile(const std::string& runTag) {
    return "\"${TMPDIR:-/tmp}/quorvel-run-" + runTag + "\"";
}

// sshd starts a command in a session of its own, so the login shell's process group holds
// the whole command unless a part of it leaves on purpose. The group number is read with
// shell built-ins where /proc has it, and from ps elsewhere: each program started here costs
// the run a fork and exec on the host. The script runs in a subshell, never exec'd, so its
// own exit or traps cannot skip the clean-up; it travels quoted inside this text. Its standard
// input is empty rather than the rest of this text.
//
// Once it has ended, what it left running in the group (a job put in the background) is ended
// too, as a stop would: TERM, then KILL two seconds later. This shell and the shells that
// started it are in the group as well, so each other process is signalled by itself.
std::string wrapped(const std::string& script, const std::string& runTag) {
    const std::string file = runFile(runTag);
    return "quorvel_group=\n"
           "if read -r quorvel_s 2>/dev/null </proc/$$/stat; then quorvel_s=${quorvel_s##*) }; "
           "set -- $quorvel_s; quorvel_group=$3; else set -- $(ps -o pgid= -p $$ 2>/dev/null); "
           "quorvel_group=${1-}; fi\n"
           "set --\n"
           "(umask 077 && set -C && echo \"$quorvel_group\" >" +
           file + ") 2>/dev/null\n(eval " + ShellQuoting::quoted(script) +
           ") </dev/null\nquorvel_status=$?\nrm -f -- " + file +
           "\n"
           // Facts of one process: state, parent and group, from /proc or ps.
           "quorvel_facts() {\n"
           "if read -r quorvel_s 2>/dev/null <\"/proc/$1/stat\"; then quorvel_s=${quorvel_s##*) "
           "}; else quorvel_s=$(ps -o stat= -o ppid= -o pgid= -p \"$1\" 2>/dev/null); fi\n"
           "set -- $quorvel_s\n"
           "quorvel_state=${1-} quorvel_parent=${2-} quorvel_pgid=${3-}\n"
           "}\n"
           "quorvel_keep=\" $$ \"\n"
           "quorvel_p=$PPID\n"
           "while [ \"$quorvel_p\" -gt 1 ] 2>/dev/null; do\n"
           "quorvel_facts \"$quorvel_p\"\n"
           "[ \"$quorvel_pgid\" = \"$quorvel_group\" ] || break\n"
           "quorvel_keep=\"$quorvel_keep$quorvel_p \"\n"
           "quorvel_p=$quorvel_parent\n"
           "done\n"
           // Sends the signal to every other live process of the group; true when one took it.
           "quorvel_others() {\n"
           "quorvel_signal=$1 quorvel_found=1\n"
           "if [ -r /proc/$$/stat ]; then\n"
           "for quorvel_p in /proc/[0-9]*; do\n"
           "quorvel_p=${quorvel_p#/proc/}\n"
           "read -r quorvel_s 2>/dev/null <\"/proc/$quorvel_p/stat\" || continue\n"
           "quorvel_s=${quorvel_s##*) }\n"
           "set -- $quorvel_s\n"
           "[ \"$3\" = \"$quorvel_group\" ] && [ \"$1\" != Z ] && quorvel_send \"$quorvel_p\"\n"
           "done\n"
           "else\n"
           "for quorvel_p in $(ps -A -o pid= -o pgid= -o stat= 2>/dev/null | "
           "awk -v g=\"$quorvel_group\" '$2 == g && $3 !~ /^Z/ { print $1 }'); do\n"
           "quorvel_send \"$quorvel_p\"\n"
           "done\n"
           "fi\n"
           "return \"$quorvel_found\"\n"
           "}\n"
           "quorvel_send() {\n"
           "case $quorvel_keep in *\" $1 \"*) return 0 ;; esac\n"
           "kill -\"$quorvel_signal\" \"$1\" 2>/dev/null && quorvel_found=0\n"
           "return 0\n"
           "}\n"
           "if [ \"$quorvel_group\" -gt 1 ] 2>/dev/null && quorvel_others TERM; then\n"
           "quorvel_i=0\n"
           "while quorvel_others 0 && [ \"$quorvel_i\" -lt 20 ]; do sleep 0.1 2>/dev/null || "
           "sleep 1; quorvel_i=$((quorvel_i + 1)); done\n"
           "quorvel_i=0\n"
           "while quorvel_others KILL && [ \"$quorvel_i\" -lt 20 ]; do sleep 0.1 2>/dev/null || "
           "sleep 1; quorvel_i=$((quorvel_i + 1)); done\n"
           "fi\n"
           "exit \"$quorvel_status\"\n";
}

// TERM first; whatever ignores it gets KILL two seconds later. The run may be stopped while
// its shell is still starting, so its file gets a moment to appear. A group number of 1 or
// less would reach far more than the run.
std::string endingScript(const std::string& runTag) {
    const std::string file = runFile(runTag);
    return "f=" + file +
           "\n"
           "i=0\n"
           "while [ ! -s \"$f\" ] && [ \"$i\" -lt 10 ]; do sleep 0.1 2>/dev/null || sleep 1; "
           "i=$((i + 1)); done\n"
           "g=$(tr -cd 0-9 <\"$f\" 2>/dev/null)\n"
           "rm -f -- \"$f\"\n"
           "[ -n \"$g\" ] && [ \"$g\" -gt 1 ] || exit 0\n"
           "kill -TERM -\"$g\" 2>/dev/null || exit 0\n"
           "i=0\n"
           "while kill -0 -\"$g\" 2>/dev/null; do\n"
           "  if [ \"$i\" -ge 20 ]; then kill -KILL -\"$g\" 2>/dev/null; exit 0; fi\n"
           "  sleep 0.1 2>/dev/null || sleep 1\n"
           "  i=$((i + 1))\n"
           "done\n";
}

}  // namespace

RemoteToolRunner::RemoteToolRunner(std::string destination, std::int64_t port,
                                   std::vector<std::string> extraSSHArguments)
    : destination_(std::move(destination)),
      port_(port),
      extraSSHArguments_(std::move(extraSSHArguments)) {}

std::string RemoteToolRunner::displayName() const { return destination_; }

std::unique_ptr<HostToolRunner> RemoteToolRunner::clone() const {
    return std::make_unique<RemoteToolRunner>(*this);
}

// The script goes through ssh's standard input to a plain sh: no quoting on the way whatever
// the login shell, no size limit, and no decoding program started on the host.
HostToolRunner::Invocation RemoteToolRunner::sshRunning(const std::string& script) const {
    Invocation call{"/usr/bin/ssh", extraSSHArguments_, script};
    auto target = SSHArguments::forDestination(destination_, port_);
    call.arguments.insert(call.arguments.end(), target.begin(), target.end());
    call.arguments.push_back("sh");
    return call;
}

HostToolRunner::Invocation RemoteToolRunner::invocation(const std::string& script,
                                                        const std::string& runTag) const {
    return sshRunning(wrapped(script, runTag));
}

HostToolRunner::Invocation RemoteToolRunner::endInvocation(const std::string& runTag) const {
    return sshRunning(endingScript(runTag));
}

HostToolRunner::ScriptRun RemoteToolRunner::scriptRun(const std::string& script) const {
    const std::string runTag = randomUUID();
    return {invocation(script, runTag), endInvocation(runTag)};
}

}  // namespace quorvel
