# Runs a program on the host and ends everything it left there (RemoteToolRunner, which says
# how). Values: quorvel_mark (the run's mark, ten digits), quorvel_grace (hundredths of a second
# between TERM and KILL), quorvel_passes and quorvel_interval (the KILL passes and the seconds
# between them), quorvel_gate (run first, it reads its answer from standard input; may be
# empty) and quorvel_script (the program).
: "${quorvel_mark:?}" "${quorvel_grace:?}" "${quorvel_passes:?}" "${quorvel_interval:?}" \
  "${quorvel_gate?}" "${quorvel_script?}"
{
# shellcheck disable=SC3045 # a shell without ulimit -S fails, and the process group stands in
ulimit -S -w "$quorvel_mark" 2>/dev/null || ulimit -S -x "$quorvel_mark" 2>/dev/null || quorvel_mark=
quorvel_proc='' quorvel_first='' quorvel_since='' quorvel_span=20
if read -r _ _ _ _ quorvel_first 2>/dev/null </proc/loadavg && read -r quorvel_since _ 2>/dev/null </proc/uptime; then
quorvel_proc=1
read -r quorvel_span 2>/dev/null </proc/sys/kernel/pid_max && quorvel_span=$((quorvel_span / 10000))
[ "$quorvel_span" -ge 20 ] 2>/dev/null || quorvel_span=20
else quorvel_first='' quorvel_mark=''
fi
quorvel_facts() {
if [ -z "$quorvel_proc" ]; then quorvel_s=$(ps -o stat= -o ppid= -o pgid= -p "$1" 2>/dev/null)
elif read -r quorvel_s 2>/dev/null <"/proc/$1/stat"; then quorvel_s=${quorvel_s##*) }
else quorvel_s=
fi
# shellcheck disable=SC2086 # split into its fields
set -- $quorvel_s
quorvel_state=${1-} quorvel_pgid=${3-}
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
# The run's own shell began before the span; it is still there only when the run is stopped.
case $quorvel_keep in *" $$ "*) ;; *) [ -e "/proc/$$/exe" ] && quorvel_cands="$quorvel_cands $$" ;; esac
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
# shellcheck disable=SC2086 # a list of files, or a pattern for every process's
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
# The run's own process group, when its shell leads one: dash and mksh want "--" before a
# negative number, busybox ash refuses it.
quorvel_group_signal() {
kill -s "$1" -- "-$$" 2>/dev/null || kill -s "$1" "-$$" 2>/dev/null
}
# Where neither /proc nor ps can list the group (busybox without /proc), it is signalled as a
# whole, this process spared until its last step. Only a group the run's shell leads: one it
# shares with the server (Dropbear's) holds the connection itself.
quorvel_whole() {
trap '' TERM
quorvel_group_signal 0 || return 0
quorvel_group_signal TERM
quorvel_i=0
while [ "$quorvel_i" -lt "$quorvel_passes" ]; do sleep "$quorvel_interval" 2>/dev/null || sleep 1; quorvel_i=$((quorvel_i + 1)); done
quorvel_group_signal KILL
}
quorvel_end() {
# shellcheck disable=SC2086 # split into its fields
if [ -n "$quorvel_proc" ] && read -r quorvel_s 2>/dev/null </proc/self/stat; then set -- $quorvel_s; quorvel_self=$1
else quorvel_self=$(exec sh -c 'echo $PPID'); fi
quorvel_keep="$quorvel_keep$quorvel_self "
if [ -z "$quorvel_mark" ]; then
quorvel_facts "$quorvel_self"
quorvel_group=$quorvel_pgid
if [ -z "$quorvel_proc" ] && [ -z "$quorvel_group" ]; then quorvel_whole; return 0; fi
[ "$quorvel_group" -gt 1 ] 2>/dev/null || return 0
fi
quorvel_others TERM || return 0
quorvel_now
quorvel_from=$quorvel_c quorvel_i=0
while quorvel_alive; do
quorvel_now
if [ -n "$quorvel_from" ] && [ -n "$quorvel_c" ]; then [ $((quorvel_c - quorvel_from)) -lt "$quorvel_grace" ] 2>/dev/null || break
else [ "$quorvel_i" -lt "$quorvel_passes" ] || break; fi
sleep "$quorvel_interval" 2>/dev/null || sleep 1
quorvel_i=$((quorvel_i + 1))
done
quorvel_i=0
while quorvel_others KILL && [ "$quorvel_i" -lt "$quorvel_passes" ]; do sleep "$quorvel_interval" 2>/dev/null || sleep 1; quorvel_i=$((quorvel_i + 1)); done
}
eval "$quorvel_gate"
# The input ends when the run is stopped or its connection lost, and also as soon as this shell
# has ended (the server closes it then): either way what is left of the run is ended, this shell
# too where it still runs. So the command needs no subshell of its own, and its exit or traps
# skip nothing.
exec 3<&0
(
while IFS= read -r _ <&3; do :; done
exec 3<&-
quorvel_keep=' '
quorvel_end
) </dev/null >/dev/null 2>&1 &
exec 3<&-
eval "$quorvel_script" </dev/null
exit
}
