#include "core/ssh/RemoteToolRunner.h"

#include <cstdint>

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

void fill(std::string& text, const std::string& placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// sshd starts a command in a session of its own, with its own process group.
//
// The whole text is one block, so sh has read all of it before anything runs. After it, the
// run's standard input carries nothing the script reads; its end means stop: it comes when
// the run is stopped (its ssh client ended, its input closed) or its connection is lost (the
// tab closed, the network gone). A watcher that waits for that end then ends every process of
// the run, itself excepted (RunEnding: TERM, then KILL). No second connection is needed, so a
// host that asks for a password is reached too. A step that is to read a line of that input
// before the command starts reads it before the watcher does.
//
// The script runs in a subshell, never exec'd, so its own exit or traps cannot skip the
// clean-up; it travels quoted inside this text. Its standard input is empty rather than the
// rest of this text. Once it has ended, what it left running is ended too, as a stop would.
// That clean-up runs beside the exit, its output detached, so the status reaches the caller
// without waiting for it.
//
// Finding the run's processes must not cost a short command much, so whatever the run started
// is looked for among the process numbers given out since it began (/proc/loadavg), with shell
// built-ins: while that span cannot have gone round all numbers, only the numbers in it whose
// program this user may see (a process that runs, of this user; not a zombie, not a kernel
// thread) are candidates, one look each. A run that left none starts no clean-up and reads no
// other process. Otherwise one grep reads the candidates' limits (every
// process's after a longer run). The seconds between TERM and KILL are counted by the clock
// where /proc has it, and only the processes sent TERM are looked at meanwhile, so a busy host
// does not stretch them; the KILL passes look again for what was started since.
//
// A gate, when given, runs before the watcher, at the top of the block: it reads its answer
// from standard input before the watcher begins to wait there.
std::string wrapped(const std::string& script, const std::string& runTag, const std::string& gate) {
    std::string text = R"({
quorvel_mark=@MARK@
ulimit -S -w "$quorvel_mark" 2>/dev/null || ulimit -S -x "$quorvel_mark" 2>/dev/null || quorvel_mark=
quorvel_proc= quorvel_first= quorvel_since= quorvel_span=20
if read -r _ _ _ _ quorvel_first 2>/dev/null </proc/loadavg && read -r quorvel_since _ 2>/dev/null </proc/uptime; then
quorvel_proc=1
read -r quorvel_span 2>/dev/null </proc/sys/kernel/pid_max && quorvel_span=$((quorvel_span / 10000))
[ "$quorvel_span" -ge 20 ] 2>/dev/null || quorvel_span=20
else quorvel_first=
fi
quorvel_facts() {
if [ -z "$quorvel_proc" ]; then quorvel_s=$(ps -o stat= -o ppid= -o pgid= -p "$1" 2>/dev/null)
elif read -r quorvel_s 2>/dev/null <"/proc/$1/stat"; then quorvel_s=${quorvel_s##*) }
else quorvel_s=
fi
set -- $quorvel_s
quorvel_state=${1-} quorvel_parent=${2-} quorvel_pgid=${3-}
}
quorvel_centi() { quorvel_c=${1%.*}${1#*.}; }
quorvel_window() {
quorvel_cands=
[ -n "$quorvel_first" ] && read -r quorvel_u _ 2>/dev/null </proc/uptime &&
read -r _ _ _ _ quorvel_last 2>/dev/null </proc/loadavg &&
[ "$quorvel_last" -ge "$quorvel_first" ] 2>/dev/null && [ $((quorvel_last - quorvel_first)) -le 4096 ] &&
quorvel_centi "$quorvel_since" && quorvel_then=$quorvel_c && quorvel_centi "$quorvel_u" &&
[ $((quorvel_c - quorvel_then)) -lt "$quorvel_span" ] 2>/dev/null || return 1
quorvel_p=$quorvel_first
while [ "$quorvel_p" -lt "$quorvel_last" ]; do
quorvel_p=$((quorvel_p + 1))
case $quorvel_keep in *" $quorvel_p "*) continue ;; esac
[ -e "/proc/$quorvel_p/exe" ] && quorvel_cands="$quorvel_cands $quorvel_p"
done
return 0
}
quorvel_members() {
quorvel_list=
if [ -z "$quorvel_proc" ]; then
quorvel_list=$(ps -A -o pid= -o pgid= -o stat= 2>/dev/null | awk -v g="$quorvel_group" '$2 == g && $3 !~ /^Z/ { print $1 }')
return 0
fi
if quorvel_window; then
[ -n "$quorvel_cands" ] || return 0
quorvel_files=
for quorvel_p in $quorvel_cands; do quorvel_files="$quorvel_files /proc/$quorvel_p/limits"; done
else
quorvel_files='/proc/[0-9]*/limits'
fi
[ -z "$quorvel_mark" ] || quorvel_files=$(grep -l -E "^Max file locks +$quorvel_mark " $quorvel_files 2>/dev/null)
for quorvel_p in $quorvel_files; do
quorvel_p=${quorvel_p#/proc/}
quorvel_p=${quorvel_p%/limits}
case $quorvel_keep in *" $quorvel_p "*) continue ;; esac
quorvel_facts "$quorvel_p"
case $quorvel_state in '' | Z*) continue ;; esac
[ -n "$quorvel_mark" ] || [ "$quorvel_pgid" = "$quorvel_group" ] || continue
quorvel_list="$quorvel_list $quorvel_p"
done
}
quorvel_others() {
quorvel_signal=$1 quorvel_found=1
quorvel_members
for quorvel_p in $quorvel_list; do
kill -"$quorvel_signal" "$quorvel_p" 2>/dev/null && quorvel_found=0
done
return "$quorvel_found"
}
quorvel_alive() {
for quorvel_p in $quorvel_list; do
kill -0 "$quorvel_p" 2>/dev/null || continue
quorvel_facts "$quorvel_p"
case $quorvel_state in '' | Z*) ;; *) return 0 ;; esac
done
return 1
}
quorvel_now() {
quorvel_c=
[ -n "$quorvel_proc" ] && read -r quorvel_u _ 2>/dev/null </proc/uptime && quorvel_centi "$quorvel_u"
}
quorvel_end() {
if [ -n "$quorvel_proc" ] && read -r quorvel_s 2>/dev/null </proc/self/stat; then set -- $quorvel_s; quorvel_self=$1
else quorvel_self=$(exec sh -c 'echo $PPID'); fi
quorvel_keep="$quorvel_keep$quorvel_self "
if [ -z "$quorvel_mark" ]; then
quorvel_facts "$quorvel_self"
quorvel_group=$quorvel_pgid
[ "$quorvel_group" -gt 1 ] 2>/dev/null || return 0
quorvel_p=$PPID
while [ -n "$quorvel_callers" ] && [ "$quorvel_p" -gt 1 ] 2>/dev/null; do
quorvel_facts "$quorvel_p"
[ "$quorvel_pgid" = "$quorvel_group" ] || break
quorvel_keep="$quorvel_keep$quorvel_p "
quorvel_p=$quorvel_parent
done
fi
quorvel_others TERM || return 0
quorvel_now
quorvel_from=$quorvel_c quorvel_i=0
while quorvel_alive; do
quorvel_now
if [ -n "$quorvel_from" ] && [ -n "$quorvel_c" ]; then [ $((quorvel_c - quorvel_from)) -lt @GRACE_CS@ ] 2>/dev/null || break
else [ "$quorvel_i" -lt @PASSES@ ] || break; fi
sleep @INTERVAL@ 2>/dev/null || sleep 1
quorvel_i=$((quorvel_i + 1))
done
quorvel_i=0
while quorvel_others KILL && [ "$quorvel_i" -lt @PASSES@ ]; do sleep @INTERVAL@ 2>/dev/null || sleep 1; quorvel_i=$((quorvel_i + 1)); done
}
@GATE@exec 3<&0
(
while IFS= read -r _ <&3; do :; done
exec 3<&-
quorvel_keep=' ' quorvel_callers=
quorvel_end
) </dev/null >/dev/null 2>&1 &
quorvel_watch=$!
(eval @SCRIPT@) </dev/null 3<&-
quorvel_status=$?
kill "$quorvel_watch" 2>/dev/null
quorvel_keep=" $$ $quorvel_watch " quorvel_callers=1
if ! quorvel_window || [ -n "$quorvel_cands" ]; then
(quorvel_end) </dev/null >/dev/null 2>&1 3<&- &
fi
exit "$quorvel_status"
}
)";
    fill(text, "@MARK@", markOf(runTag));
    fill(text, "@GRACE_CS@", std::to_string(RunEnding::kTermGrace.count() / 10));
    fill(text, "@PASSES@", std::to_string(RunEnding::kKillPasses));
    fill(text, "@INTERVAL@", secondsText(RunEnding::kKillPassInterval));
    // Last, each at its one place: the script's and the gate's own texts are never looked
    // through. The gate's place comes first in the text, before the script's.
    const std::string scriptPlace = "@SCRIPT@", gatePlace = "@GATE@";
    text.replace(text.find(scriptPlace), scriptPlace.size(), ShellQuoting::quoted(script));
    text.replace(text.find(gatePlace), gatePlace.size(), gate);
    return text;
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
HostToolRunner::Invocation RemoteToolRunner::invocation(const std::string& script,
                                                        const std::string& runTag,
                                                        const std::string& gate) const {
    Invocation call{"/usr/bin/ssh", extraSSHArguments_, wrapped(script, runTag, gate),
                    ProcessRunner::Group::ended, ProcessRunner::InputEnd::withTheRun};
    auto target = SSHArguments::forDestination(destination_, port_);
    call.arguments.insert(call.arguments.end(), target.begin(), target.end());
    call.arguments.push_back("sh -s");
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
