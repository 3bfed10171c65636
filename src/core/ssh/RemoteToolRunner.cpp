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
// the whole command unless a part of it leaves on purpose. The script runs in a subshell,
// never exec'd, so its own exit or traps cannot skip the clean-up; it travels quoted inside
// this text. Its standard input is empty rather than the rest of this text.
//
// Once it has ended, what it left running in the group (a job put in the background) is ended
// too, as a stop would: TERM, then KILL two seconds later. That clean-up runs beside the exit,
// its output detached, so the status reaches the caller without waiting for it; it reads the
// group number from its own facts, with shell built-ins where /proc has them and from ps
// elsewhere (where /proc is, a process missing from it has ended: ps would cost the host more
// than the run). This shell and the shells that started it are in the group as well, and must
// still exit with the status: each other process is signalled by itself.
//
// Finding the group's processes reads every process's facts, which costs the host far more
// than a short command. Where /proc has them, what the run started is numbered after the
// newest process before it (/proc/loadavg), so after a run shorter than 0.2 s only those
// numbers are looked at: no run that short goes round all process numbers. After a longer
// run, or when the numbers wrapped, every process is read, in one pass. The look-ups keep to
// the clean-up's own shell (no command substitution, no subshell) where /proc has the facts.
std::string wrapped(const std::string& script) {
    return R"(quorvel_first= quorvel_since=
read -r _ _ _ _ quorvel_first 2>/dev/null </proc/loadavg && read -r quorvel_since _ 2>/dev/null </proc/uptime || quorvel_first=
(eval )" + ShellQuoting::quoted(script) +
           R"() </dev/null
quorvel_status=$?
(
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
quorvel_list=
if [ -n "$quorvel_proc" ]; then
if [ -n "$quorvel_first" ] && read -r quorvel_now _ 2>/dev/null </proc/uptime &&
read -r _ _ _ _ quorvel_last 2>/dev/null </proc/loadavg &&
[ "$quorvel_last" -ge "$quorvel_first" ] 2>/dev/null &&
quorvel_centi "$quorvel_since" && quorvel_then=$quorvel_c && quorvel_centi "$quorvel_now" &&
[ $((quorvel_c - quorvel_then)) -lt 20 ] 2>/dev/null; then
for quorvel_p in /proc/[0-9]*; do
quorvel_p=${quorvel_p#/proc/}
[ "$quorvel_p" -gt "$quorvel_first" ] && [ "$quorvel_p" -le "$quorvel_last" ] || continue
read -r quorvel_s 2>/dev/null <"/proc/$quorvel_p/stat" || continue
set -- ${quorvel_s##*) }
[ "$3" = "$quorvel_group" ] && [ "$1" != Z ] && quorvel_list="$quorvel_list $quorvel_p"
done
else
quorvel_list=$(cat /proc/[0-9]*/stat 2>/dev/null | awk -v g="$quorvel_group" '{ p = $1; sub(/.*\) /, ""); if ($3 == g && $1 !~ /^Z/) print p }')
fi
else
quorvel_list=$(ps -A -o pid= -o pgid= -o stat= 2>/dev/null | awk -v g="$quorvel_group" '$2 == g && $3 !~ /^Z/ { print $1 }')
fi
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
quorvel_proc=
if read -r quorvel_s 2>/dev/null </proc/self/stat; then set -- $quorvel_s; quorvel_self=$1 quorvel_proc=1
else quorvel_self=$(exec sh -c 'echo $PPID'); fi
quorvel_facts "$quorvel_self"
quorvel_group=$quorvel_pgid
[ "$quorvel_group" -gt 1 ] 2>/dev/null || exit 0
quorvel_keep=" $$ $quorvel_self "
quorvel_p=$PPID
while [ "$quorvel_p" -gt 1 ] 2>/dev/null; do
quorvel_facts "$quorvel_p"
[ "$quorvel_pgid" = "$quorvel_group" ] || break
quorvel_keep="$quorvel_keep$quorvel_p "
quorvel_p=$quorvel_parent
done
if quorvel_others TERM; then
quorvel_i=0
while quorvel_others 0 && [ "$quorvel_i" -lt 20 ]; do sleep 0.1 2>/dev/null || sleep 1; quorvel_i=$((quorvel_i + 1)); done
quorvel_i=0
while quorvel_others KILL && [ "$quorvel_i" -lt 20 ]; do sleep 0.1 2>/dev/null || sleep 1; quorvel_i=$((quorvel_i + 1)); done
fi
) </dev/null >/dev/null 2>&1 &
exit "$quorvel_status"
)";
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
