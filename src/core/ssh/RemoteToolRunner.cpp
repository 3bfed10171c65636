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
std::string wrapped(const std::string& script, const std::string& runTag) {
    const std::string file = runFile(runTag);
    return "(umask 077 && set -C && { { read -r s </proc/$$/stat && s=${s##*) } && "
           "set -- $s && [ -n \"$3\" ] && echo \"$3\"; } || ps -o pgid= -p $$; } >" +
           file + ") 2>/dev/null\n(eval " + ShellQuoting::quoted(script) +
           ") </dev/null\nquorvel_status=$?\nrm -f -- " + file +
           "\nexit \"$quorvel_status\"\n";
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
    : destination_(std::move(destination)), port_(port),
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
