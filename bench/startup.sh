#!/usr/bin/env bash
# Quorvel beside GNOME Console (kgx), both started the same way on one private Xvfb display
# and D-Bus session, with the same throw-away home, runs interleaved:
#   - time to the first frame drawn and to the first shell prompt;
#   - a new tab: from the new-tab action to the new shell's prompt (median of tabs 2 to 10);
#   - memory per extra tab: (at 10 tabs - at 2 tabs) / 8 and (at 30 tabs - at 2 tabs) / 28,
#     as resident memory less the X11 shared-memory image buffers, and as anonymous (heap)
#     memory;
#   - CPU to open tabs 3 to 30: user and system time of the program and of everything it
#     started (shells, du, ls; ended ones included), until the work of the last tab settles;
#   - a second launch while the program runs: from its start to the new window's prompt.
# Each program runs with its default layout (Quorvel shows the file browser beside every
# tab). Quorvel runs with an empty store, with 1,000 hosts in 20 groups and 100 snippets, and
# with 10,000 hosts in 50 groups.
#
# usage: bench/startup.sh [quorvel binary] [runs, default 9]
# Needs the build's bench helpers and GNOME Console: apt-get install gnome-console
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    binary=$(realpath "${1:-$root/build/quorvel}")
    runs=${2:-9}
    command -v kgx >/dev/null || { echo "GNOME Console (kgx) is not installed" >&2; exit 1; }
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$binary" "$runs"
fi

binary=$2
runs=$3
helpers=$(dirname "$binary")/bench
for helper in bench_fill_store bench_first_frame_watch; do
    [ -x "$helpers/$helper" ] || { echo "build $helpers/$helper first" >&2; exit 1; }
done
# shellcheck source=bench/prompt-home.sh
. "$(dirname "$0")/prompt-home.sh"
"$helpers/bench_fill_store" "$scratch/many/Quorvel.store" 1000 20 100
"$helpers/bench_fill_store" "$scratch/huge/Quorvel.store" 10000 50 100

now_ns() { date +%s%N; }
prompt_at() { sed -n "${1}p" "$prompts"; }
started() { awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$1/stat"; }
kib() { awk -v k="$2" '$1 == k":" { print $2 }' "$1"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
# Resident memory less the X11 shared-memory segments, and anonymous memory, in KiB.
memory() {
    local shm; shm=$(awk '/SYSV/ { in_shm = 1; next } /^[0-9a-f]+-/ { in_shm = 0 }
                         in_shm && $1 == "Rss:" { sum += $2 } END { print sum + 0 }' "/proc/$1/smaps")
    echo "$(( $(kib "/proc/$1/status" VmRSS) - shm )) $(kib "/proc/$1/smaps_rollup" Anonymous)"
}
# shellcheck source=bench/process-tree.sh
. "$(dirname "$0")/process-tree.sh"

# run_once STORE APP_ID COMMAND...: prints "prompt frame launch new_tab rss_tab anon_tab
# second rss_tab30 anon_tab30 cpu28"
run_once() {
    local store=$1 app_id=$2; shift 2
    rm -rf "$prompts" "$prompts.shell" "$XDG_DATA_HOME/Quorvel" "$XDG_CONFIG_HOME/Quorvel"
    if [ "$store" != empty ]; then mkdir -p "$XDG_DATA_HOME/Quorvel" && cp "$scratch/$store/Quorvel.store" "$XDG_DATA_HOME/Quorvel/"; fi
    "$helpers/bench_first_frame_watch" 30 >"$scratch/frame" &
    local watch=$!
    until [ -s "$scratch/frame" ]; do sleep 0.01; done
    local start; start=$(now_ns)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    wait_lines 1 30 || { echo "no prompt from $*" >&2; kill "$pid"; return 1; }
    wait "$watch" || true
    local frame; frame=$(tail -1 "$scratch/frame")
    # Launch of the shell, from the kernel's start times (clock ticks): this part leaves
    # out the shell's own start-up, which differs between a login shell and a plain one.
    local shell_pid; shell_pid=$(pgrep -o -P "$pid")
    local launch_ms=$(( ($(started "$shell_pid") - $(started "$pid")) * 1000 / $(getconf CLK_TCK) ))
    # One window size for both programs: the renderer's drawing buffers follow the size of
    # the largest redraw, which would otherwise land on the second tab of the larger window.
    local window
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xdotool windowsize "$window" 1080 680
    done
    sleep 1
    local n t0 tabs=() at2="" at10="" cpu2=0
    for n in $(seq 2 30); do
        t0=$(now_ns)
        gapplication action "$app_id" new-tab
        wait_lines "$n" 30 || { echo "tab $n did not come up" >&2; break; }
        [ "$n" -le 10 ] && tabs+=($(( ($(prompt_at "$n") - t0) / 1000000 )))
        if [ "$n" = 2 ]; then settle_cpu "$pid" 10; at2=$(memory "$pid"); cpu2=$(cpu_tree "$pid"); fi
        if [ "$n" = 10 ]; then sleep 2; at10=$(memory "$pid"); fi
    done
    settle_cpu "$pid" 60
    local cpu28=$(( $(cpu_tree "$pid") - cpu2 ))
    local at30; at30=$(memory "$pid")
    # A second launch of the program: a new window in the running instance.
    t0=$(now_ns)
    "$@" >/dev/null 2>&1 &
    local second_ms=-1
    wait_lines 31 30 && second_ms=$(( ($(prompt_at 31) - t0) / 1000000 ))
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    local first; first=$(prompt_at 1)
    echo "$(( (first - start) / 1000000 )) $(( (frame - start) / 1000000 )) $launch_ms" \
         "$(printf '%s\n' "${tabs[@]}" | median)" \
         "$(( ($(echo "$at10" | cut -d' ' -f1) - $(echo "$at2" | cut -d' ' -f1)) / 8 ))" \
         "$(( ($(echo "$at10" | cut -d' ' -f2) - $(echo "$at2" | cut -d' ' -f2)) / 8 ))" \
         "$second_ms" \
         "$(( ($(echo "$at30" | cut -d' ' -f1) - $(echo "$at2" | cut -d' ' -f1)) / 28 ))" \
         "$(( ($(echo "$at30" | cut -d' ' -f2) - $(echo "$at2" | cut -d' ' -f2)) / 28 ))" \
         "$cpu28"
}

summary() {  # name, then one result line per run
    local name=$1; shift
    local column
    for column in 1 2 3 4 5 6 7 8 9 10; do
        printf '%s\n' "$@" | awk -v c=$column '{ print $c }' | median
    done | paste -sd' ' | awk -v n="$name" '{
        printf "%-26s prompt %5.0f ms | first frame %5.0f ms | shell launched at %4.0f ms | new tab %4.0f ms | per extra tab 2-10: RSS %5.0f KiB, anonymous %5.0f KiB | 2-30: RSS %5.0f KiB, anonymous %5.0f KiB | CPU for tabs 3-30 %6.0f ms | second launch %4.0f ms\n",
            n, $1, $2, $3, $4, $5, $6, $8, $9, $10, $7 }'
}

echo "medians of $runs interleaved runs; shell: bash as the user's login shell"
empty_runs=()
many_runs=()
huge_runs=()
console_runs=()
for _ in $(seq "$runs"); do
    empty_runs+=("$(run_once empty com.dravo.quorvel "$binary")")
    console_runs+=("$(run_once empty org.gnome.Console kgx)")
    many_runs+=("$(run_once many com.dravo.quorvel "$binary")")
    huge_runs+=("$(run_once huge com.dravo.quorvel "$binary")")
done
summary "Quorvel, empty store" "${empty_runs[@]}"
summary "Quorvel, 1,000 hosts" "${many_runs[@]}"
summary "Quorvel, 10,000 hosts" "${huge_runs[@]}"
summary "GNOME Console" "${console_runs[@]}"
