#include "core/ssh/RemoteToolRunner.h"

#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/RandomUUID.h"

namespace quorvel {

namespace {

// The run's mark on the host: the argument its shell is started with, so that a stopped run
// can be found by its command line. The tag is ours (a UUID), so it needs no quoting.
std::string runMark(const std::string& runTag) { return "quorvel-run-" + runTag; }
// The mark as a pattern that grep's own arguments do not match.
std::string runMarkPattern(const std::string& runTag) { return "[q]uorvel-run-" + runTag; }

// sshd starts a command in a session of its own, so the login shell's process group holds
// the whole command unless a part of it leaves on purpose. The group number is read with
// shell built-ins where /proc has it, and from ps elsewhere. The script runs in a subshell,
// never exec'd, so its own exit or traps cannot skip the clean-up; it travels quoted inside
// this text. Its standard input is empty rather than the rest of this text.
//
// Once it has ended, what it left running in the group (a job put in the background) is ended
// too, as a stop would: TERM, then KILL two seconds later. That clean-up runs beside the exit,
// its output detached, so the status reaches the caller without waiting for a walk over every
// process of the host. This shell and the shells that started it are in the group as well,
// and must still exit with the status: each other process is signalled by itself.
std::string wrapped(const std::string& script) {
    return "quorvel_group=\n"
           "if read -r quorvel_s 2>/dev/null </proc/$$/stat; then quorvel_s=${quorvel_s##*) }; "
           "set -- $quorvel_s; quorvel_group=$3; else set -- $(ps -o pgid= -p $$ 2>/dev/null); "
           "quorvel_group=${1-}; fi\n"
           "set --\n"
           "(eval " +
           ShellQuoting::quoted(script) +
           ") </dev/null\n"
           "quorvel_status=$?\n"
           "[ \"$quorvel_group\" -gt 1 ] 2>/dev/null || exit \"$quorvel_status\"\n"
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
           // One reader of all the process facts: the shell's read takes a byte per call.
           "quorvel_others() {\n"
           "quorvel_signal=$1 quorvel_found=1\n"
           "for quorvel_p in $(if [ -r /proc/$$/stat ]; then "
           "cat /proc/[0-9]*/stat 2>/dev/null | "
           "awk -v g=\"$quorvel_group\" '{ p = $1; sub(/.*\\) /, \"\"); "
           "if ($3 == g && $1 !~ /^Z/) print p }'; "
           "else ps -A -o pid= -o pgid= -o stat= 2>/dev/null | "
           "awk -v g=\"$quorvel_group\" '$2 == g && $3 !~ /^Z/ { print $1 }'; fi); do\n"
           "case $quorvel_keep in *\" $quorvel_p \"*) continue ;; esac\n"
           "kill -\"$quorvel_signal\" \"$quorvel_p\" 2>/dev/null && quorvel_found=0\n"
           "done\n"
           "return \"$quorvel_found\"\n"
           "}\n"
           "(\n"
           // The clean-up's own process, for the list of those it spares.
           "if read -r quorvel_s 2>/dev/null </proc/self/stat; then set -- $quorvel_s; "
           "else set -- $(exec sh -c 'echo $PPID'); fi\n"
           "quorvel_keep=\"$quorvel_keep$1 \"\n"
           "set --\n"
           "if quorvel_others TERM; then\n"
           "quorvel_i=0\n"
           "while quorvel_others 0 && [ \"$quorvel_i\" -lt 20 ]; do sleep 0.1 2>/dev/null || "
           "sleep 1; quorvel_i=$((quorvel_i + 1)); done\n"
           "quorvel_i=0\n"
           "while quorvel_others KILL && [ \"$quorvel_i\" -lt 20 ]; do sleep 0.1 2>/dev/null || "
           "sleep 1; quorvel_i=$((quorvel_i + 1)); done\n"
           "fi\n"
           ") </dev/null >/dev/null 2>&1 &\n"
           "exit \"$quorvel_status\"\n";
}

// Finds the run's shell by its mark, an argument of its own (a client on the same machine has
// it only inside a longer one; the pattern's brackets keep grep from finding itself), then
// ends its group: TERM first, and whatever ignores it gets KILL two seconds later. The run
// may be stopped while its shell is still starting, so it gets a moment to appear. A group
// number of 1 or less would reach far more than the run.
std::string endingScript(const std::string& runTag) {
    const std::string mark = runMark(runTag);
    const std::string pattern = runMarkPattern(runTag);
    return "g=\n"
           "i=0\n"
           "while [ -z \"$g\" ] && [ \"$i\" -lt 10 ]; do\n"
           "  if [ -r /proc/$$/stat ]; then\n"
           "    set -- $(grep -l -a -z -x -e '" +
           pattern +
           "' /proc/[0-9]*/cmdline 2>/dev/null)\n"
           "    p=${1#/proc/}; p=${p%/cmdline}\n"
           "    if [ -n \"$p\" ] && read -r s 2>/dev/null <\"/proc/$p/stat\"; then s=${s##*) }; "
           "set -- $s; g=$3; fi\n"
           "  else\n"
           "    g=$(ps -A -o pgid= -o args= 2>/dev/null | awk -v m=" +
           mark +
           " '$2 == \"sh\" && $3 == \"-s\" && $4 == m && NF == 4 { print $1; exit }')\n"
           "  fi\n"
           "  [ -n \"$g\" ] && break\n"
           "  sleep 0.1 2>/dev/null || sleep 1\n"
           "  i=$((i + 1))\n"
           "done\n"
           "[ -n \"$g\" ] && [ \"$g\" -gt 1 ] 2>/dev/null || exit 0\n"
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
HostToolRunner::Invocation RemoteToolRunner::sshRunning(const std::string& script,
                                                        const std::string& shellArgument) const {
    Invocation call{"/usr/bin/ssh", extraSSHArguments_, script};
    auto target = SSHArguments::forDestination(destination_, port_);
    call.arguments.insert(call.arguments.end(), target.begin(), target.end());
    call.arguments.push_back(shellArgument.empty() ? "sh" : "sh -s " + shellArgument);
    return call;
}

HostToolRunner::Invocation RemoteToolRunner::invocation(const std::string& script,
                                                        const std::string& runTag) const {
    return sshRunning(wrapped(script), runMark(runTag));
}

HostToolRunner::Invocation RemoteToolRunner::endInvocation(const std::string& runTag) const {
    return sshRunning(endingScript(runTag));
}

HostToolRunner::ScriptRun RemoteToolRunner::scriptRun(const std::string& script) const {
    const std::string runTag = randomUUID();
    return {invocation(script, runTag), endInvocation(runTag)};
}

}  // namespace quorvel
