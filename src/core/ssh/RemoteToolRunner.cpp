#include "core/ssh/RemoteToolRunner.h"

#include <cstdint>

#include "HostScripts.h"
#include "core/ssh/HostScript.h"
#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/RandomUUID.h"
#include "platform/RunEnding.h"

namespace quorvel {

namespace {

// What the run on the host leaves behind is found by a mark every process of the run inherits:
// the run's shell sets its soft limit of file locks, a limit Linux no longer applies, to a
// number of the run's own. Unlike a variable in the environment it survives whatever a process
// does to its environment (env -i, a program that execs with none), its group or its session
// (setsid, a daemon's double fork), and it reads the same at every moment, also in the middle
// of an exec, from /proc/PID/limits, which every user may read. Beyond it are processes that
// run as another user (sudo), that a service starts on the run's behalf (systemctl, at), and
// one that sets that limit again on purpose. Where the host's sh cannot set the limit, or /proc
// is missing (BSD, macOS hosts), the run's process group stands in for the mark: then what
// leaves the group is beyond it.
std::string markOf(const std::string& runTag) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : runTag) {
        hash ^= c;
        hash *= 16777619u;
    }
    // Ten digits, below any hard limit a shell could not go above.
    return std::to_string(1000000000u + (hash & 0x3fffffffu));
}

// "0.100": seconds as sleep takes them.
std::string secondsText(std::chrono::milliseconds span) {
    const auto ms = span.count();
    std::string fraction = std::to_string(ms % 1000);
    return std::to_string(ms / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

// The run's program (RemoteRun.sh). sshd starts a command in a session of its own, with its own
// process group.
//
// The whole text is one block, so sh has read all of it before anything runs. After it, the
// run's standard input carries nothing the script reads; its end means stop: it comes when
// the run is stopped (its ssh client ended, its input closed) or its connection is lost (the
// tab closed, the network gone), and also once the run's shell has ended, since the server
// then closes it. A watcher that waits for that end then ends every process of the run, itself
// excepted (RunEnding: TERM, then KILL): the shell and its command after a stop, what the
// command left running after its end. No second connection is needed, so a host that asks for
// a password is reached too. A step that is to read a line of that input before the command
// starts reads it before the watcher does.
//
// The script runs in the run's shell itself, its input empty rather than the rest of this
// text: its exit or traps cannot skip the clean-up, which the watcher does, and the status
// reaches the caller without waiting for it. It travels quoted inside this text, on the line of
// values ahead of the block, as the gate does.
//
// Finding the run's processes must not cost a short command much, so whatever the run started
// is looked for among the process numbers given out since it began (/proc/loadavg), with shell
// built-ins: while that span cannot have gone round all numbers, only the numbers in it whose
// program this user may see (a process that runs, of this user; not a zombie, not a kernel
// thread) are candidates, one look each. A run that left none reads no other process.
// Otherwise one grep reads the candidates' limits (every process's after a longer run). The
// seconds between TERM and KILL are counted by the clock where /proc has it, and only the
// processes sent TERM are looked at meanwhile, so a busy host does not stretch them; the KILL
// passes look again for what was started since.
//
// A gate, when given, runs before the watcher, at the top of the block: it reads its answer
// from standard input before the watcher begins to wait there.
std::string wrapped(const std::string& script, const std::string& runTag, const std::string& gate) {
    return hostScript(hostscripts::kRemoteRun,
                      {{"quorvel_mark", markOf(runTag)},
                       {"quorvel_grace", std::to_string(RunEnding::kTermGrace.count() / 10)},
                       {"quorvel_passes", std::to_string(RunEnding::kKillPasses)},
                       {"quorvel_interval", secondsText(RunEnding::kKillPassInterval)},
                       {"quorvel_gate", gate},
                       {"quorvel_script", script}});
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
// the login shell, no size limit, and no decoding program started on the host. The login shell
// hands over to it rather than waiting on it (dash forks for a command of -c).
HostToolRunner::Invocation RemoteToolRunner::invocation(const std::string& script,
                                                        const std::string& runTag,
                                                        const std::string& gate) const {
    Invocation call{"/usr/bin/ssh", extraSSHArguments_, wrapped(script, runTag, gate),
                    ProcessRunner::Group::ended, ProcessRunner::InputEnd::withTheRun};
    auto target = SSHArguments::forDestination(destination_, port_);
    call.arguments.insert(call.arguments.end(), target.begin(), target.end());
    call.arguments.push_back(SSHArguments::kScriptOnInput);
    return call;
}

std::string RemoteToolRunner::runStillThereCommand(const std::string& runTag) {
    // grep carries the mark of the run that asks, never this one's.
    return "grep -q -s -E " + ShellQuoting::quoted("^Max file locks +" + markOf(runTag) + " ") +
           " /proc/[0-9]*/limits";
}

HostToolRunner::Invocation RemoteToolRunner::scriptInvocation(const std::string& script) const {
    return invocation(script, randomUUID());
}

HostToolRunner::Invocation RemoteToolRunner::gatedInvocation(const std::string& gate,
                                                             const std::string& script) const {
    return invocation(script, randomUUID(), gate);
}

}  // namespace quorvel
