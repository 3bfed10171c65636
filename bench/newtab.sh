#!/usr/bin/env bash
# A new tab, several Quorvel binaries (before and after a change) beside GNOME Console,
# interleaved round by round, each in its default layout in a window of 1080x680 on one
# private Xvfb display: tabs 2 to 9 opened one at a time by the new-tab action. For each
# tab: the time from the action to the new shell's first prompt, and the CPU time and minor
# page faults of the terminal program itself (all its threads, not the shell) from the action
# until half a second after that prompt, which the machine's load moves less than the time.
# The time is split, on the kernel's clock (10 ms steps), into the action to the shell's start
# and the shell's start to its prompt. Gives each round's medians with the load average, then
# the medians of the rounds.
#
# usage: bench/newtab.sh [rounds, default 5] [quorvel binary …]
# With BENCH_SAME_SHELL=1 Console's plain shell reads what a login shell reads too, so both
# programs start a shell of the same cost.
# Needs GNOME Console: apt-get install gnome-console
set -euo pipefail

# shellcheck source=bench/beside-console.sh
. "$(dirname "$0")/beside-console.sh" "$@"
now_ns() { date +%s%N; }
# CPU ticks (user + system) and minor faults of the process, all its threads.
cpu_faults() { awk '{ sub(/.*\) /, ""); print $12 + $13, $8 }' "/proc/$1/stat"; }

uptime_ms() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }

# run_once APP_ID COMMAND...: prints the medians over tabs 2-9 of "ms cpu_ms faults
# to_shell_ms shell_ms", then the load average.
run_once() {
    local app_id=$1; shift
    local pid
    start_at_prompt "$@" || return 1
    local tick_ms=$((1000 / $(getconf CLK_TCK)))
    local n t0 up0 shell_start shell_prompt before after walls=() cpus=() faults=() launches=() shells=()
    for n in $(seq 2 9); do
        before=$(cpu_faults "$pid")
        up0=$(uptime_ms)
        t0=$(now_ns)
        gapplication action "$app_id" new-tab
        wait_lines "$n" 60 || { echo "tab $n did not come up" >&2; break; }
        walls+=($((($(sed -n "${n}p" "$prompts") - t0) / 1000000)))
        read -r shell_start shell_prompt < <(sed -n "${n}p" "$prompts.shell" |
            awk -v hz="$(getconf CLK_TCK)" '{ printf "%d %d\n", $1 * 1000 / hz, $2 * 1000 }')
        launches+=($((shell_start - up0)))
        shells+=($((shell_prompt - shell_start)))
        sleep 0.5
        after=$(cpu_faults "$pid")
        cpus+=($(((${after% *} - ${before% *}) * tick_ms)))
        faults+=($((${after#* } - ${before#* })))
        sleep 0.5
    done
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)" \
         "$(printf '%s\n' "${faults[@]}" | median) $(printf '%s\n' "${launches[@]}" | median)" \
         "$(printf '%s\n' "${shells[@]}" | median) $(cut -d' ' -f1 /proc/loadavg)"
}

run_rounds "new tab, action to prompt / program CPU / minor faults / action to shell start / shell start to prompt, medians of tabs 2-9; load"
for i in "${!labels[@]}"; do
    printf '%-40s %5s ms %5s ms CPU %6s faults | to shell %4s ms, shell to prompt %4s ms (medians of %d rounds)\n' \
        "${labels[$i]}" "$(column_median "$i" 1)" "$(column_median "$i" 2)" \
        "$(column_median "$i" 3)" "$(column_median "$i" 4)" "$(column_median "$i" 5)" \
        "$(wc -l <"$scratch/results.$i")"
done
