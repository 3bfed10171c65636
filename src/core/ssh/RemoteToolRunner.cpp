#include "core/ssh/RemoteToolRunner.h"

#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/RandomUUID.h"
#include "platform/RunMark.h"

namespace quorvel {

namespace {

// sshd starts a command in a session of its own, with its own process group. The run's shell
// is started with the run's mark in its environment, which everything the command starts
// inherits, also what leaves the group (setsid, a daemon's double fork); where /proc has no
// environments (BSD, macOS hosts) the run's process group stands in for it.
//
// The whole text is one block, so sh has read all of it before anything runs; the rest of
// its standard input then stays open and empty for as long as the run is wanted. It ends when
// the run is stopped (its ssh client ended, its input closed) or its connection is lost (the
// tab closed, the network gone): a watcher that waits for that end then ends every process of
// the run, itself excepted: TERM, then KILL two seconds later. No second connection is needed,
// so a host that asks for a password is reached too.
//
// The script runs in a subshell, never exec'd, so its own exit or traps cannot skip the
// clean-up; it travels quoted inside this text. Its standard input is empty rather than the
// rest of this text. Once it has ended, what it left running is ended too, as a stop would.
// That clean-up runs beside the exit, its output detached, so the status reaches the caller
// without waiting for it.
//
// Finding the run's processes reads every process's environment, which costs the host far
// more than a short command. Where /proc has them, what the run started is numbered after the
// newest process before it (/proc/loadavg), so after a run shorter than 0.2 s only those
// numbers are looked at, with shell built-ins, and grep reads only the environments of those
// still running: no run that short goes round all process numbers. After a longer run, or
// when the numbers wrapped, one grep reads every environment. grep runs with the mark
// emptied, so it never finds itself. A process in the middle of exec shows no environment for
// a moment, so when a look that read environments found nothing, one more follows shortly.
// The two seconds between TERM and KILL are counted by the clock where /proc has it, and only
// the processes sent TERM are looked at meanwhile, so a busy host does not stretch them; the
// KILL passes read the environments again for what was started since.
std::string wrapped(const std::string& script, const std::string& runTag) {
    return R"({
quorvel_mark=)" +
           std::string(RunMark::kVariable) + "=" + runTag + R"(
quorvel_first= quorvel_since=
read -r _ _ _ _ quorvel_first 2>/dev/null </proc/loadavg && read -r quorvel_since _ 2>/dev/null </proc/uptime || quorvel_first=
quorvel_facts() {
if [ -z "$quorvel_proc" ]; then quorvel_s=$(ps -o stat= -o ppid= -o pgid= -p "$1" 2>/dev/null)
elif read -r quorvel_s 2>/dev/null <"/proc/$1/stat"; then quorvel_s=${quorvel_s##*) }
else quorvel_s=
fi
set -- $quorvel_s
quorvel_state=${1-} quorvel_parent=${2-} quorvel_pgid=${3-}
}
quorvel_centi() { quorvel_c=${1%.*}${1#*.}; }
quorvel_members() {
quorvel_list= quorvel_looked=
if [ -z "$quorvel_proc" ]; then
quorvel_list=$(ps -A -o pid= -o pgid= -o stat= 2>/dev/null | awk -v g="$quorvel_group" '$2 == g && $3 !~ /^Z/ { print $1 }')
return 0
fi
quorvel_files='/proc/[0-9]*/environ'
if [ -n "$quorvel_first" ] && read -r quorvel_now _ 2>/dev/null </proc/uptime &&
read -r _ _ _ _ quorvel_last 2>/dev/null </proc/loadavg &&
[ "$quorvel_last" -ge "$quorvel_first" ] 2>/dev/null &&
quorvel_centi "$quorvel_since" && quorvel_then=$quorvel_c && quorvel_centi "$quorvel_now" &&
[ $((quorvel_c - quorvel_then)) -lt 20 ] 2>/dev/null; then
quorvel_files=
for quorvel_p in /proc/[0-9]*; do
quorvel_p=${quorvel_p#/proc/}
[ "$quorvel_p" -gt "$quorvel_first" ] && [ "$quorvel_p" -le "$quorvel_last" ] || continue
case $quorvel_keep in *" $quorvel_p "*) continue ;; esac
read -r quorvel_s 2>/dev/null <"/proc/$quorvel_p/stat" || continue
set -- ${quorvel_s##*) }
[ "$1" != Z ] && quorvel_files="$quorvel_files /proc/$quorvel_p/environ"
done
[ -n "$quorvel_files" ] || return 0
fi
quorvel_looked=1
for quorvel_p in $(QUORVEL_RUN= grep -l -z -x -F -e "$quorvel_mark" $quorvel_files 2>/dev/null); do
quorvel_p=${quorvel_p#/proc/}
quorvel_list="$quorvel_list ${quorvel_p%/environ}"
done
}
quorvel_others() {
quorvel_signal=$1 quorvel_found=1
quorvel_members
for quorvel_p in $quorvel_list; do
case $quorvel_keep in *" $quorvel_p "*) continue ;; esac
kill -"$quorvel_signal" "$quorvel_p" 2>/dev/null && quorvel_found=0
done
return "$quorvel_found"
}
quorvel_alive() {
for quorvel_p in $quorvel_list; do
case $quorvel_keep in *" $quorvel_p "*) continue ;; esac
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
quorvel_proc=
if read -r quorvel_s 2>/dev/null </proc/self/stat; then set -- $quorvel_s; quorvel_self=$1 quorvel_proc=1
else quorvel_self=$(exec sh -c 'echo $PPID'); fi
quorvel_keep="$quorvel_keep$quorvel_self "
if [ -z "$quorvel_proc" ]; then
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
if ! quorvel_others TERM; then
[ -n "$quorvel_looked" ] || return 0
sleep 0.1 2>/dev/null || sleep 1
quorvel_others TERM || return 0
fi
quorvel_now
quorvel_from=$quorvel_c quorvel_i=0
while quorvel_alive; do
quorvel_now
if [ -n "$quorvel_from" ] && [ -n "$quorvel_c" ]; then [ $((quorvel_c - quorvel_from)) -lt 200 ] 2>/dev/null || break
else [ "$quorvel_i" -lt 20 ] || break; fi
sleep 0.1 2>/dev/null || sleep 1
quorvel_i=$((quorvel_i + 1))
done
quorvel_i=0
while quorvel_others KILL && [ "$quorvel_i" -lt 20 ]; do sleep 0.1 2>/dev/null || sleep 1; quorvel_i=$((quorvel_i + 1)); done
}
exec 3<&0
(
while IFS= read -r _ <&3; do :; done
exec 3<&-
quorvel_keep=' ' quorvel_callers=
quorvel_end
) </dev/null >/dev/null 2>&1 &
quorvel_watch=$!
(eval )" + ShellQuoting::quoted(script) +
           R"() </dev/null 3<&-
quorvel_status=$?
kill "$quorvel_watch" 2>/dev/null
quorvel_keep=" $$ $quorvel_watch " quorvel_callers=1
(quorvel_end) </dev/null >/dev/null 2>&1 3<&- &
exit "$quorvel_status"
}
)";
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
// the login shell, no size limit, and no decoding program started on the host. env puts the
// run's mark into the environment sh starts with (a tag of ours, a UUID: no quoting needed).
HostToolRunner::Invocation RemoteToolRunner::invocation(const std::string& script,
                                                        const std::string& runTag) const {
    Invocation call{"/usr/bin/ssh", extraSSHArguments_, wrapped(script, runTag),
                    ProcessRunner::Group::ended, ProcessRunner::InputEnd::withTheRun};
    auto target = SSHArguments::forDestination(destination_, port_);
    call.arguments.insert(call.arguments.end(), target.begin(), target.end());
    call.arguments.push_back("env " + std::string(RunMark::kVariable) + "=" + runTag + " sh -s");
    return call;
}

std::string RemoteToolRunner::runStillThereCommand(const std::string& runTag) {
    // grep runs with the mark emptied, so it never finds itself.
    return std::string(RunMark::kVariable) + "= grep -q -s -z -x -F -e " +
           ShellQuoting::quoted(RunMark(runTag).entry()) + " /proc/[0-9]*/environ";
}

HostToolRunner::Invocation RemoteToolRunner::scriptInvocation(const std::string& script) const {
    return invocation(script, randomUUID());
}

}  // namespace quorvel
