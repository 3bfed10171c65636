#!/usr/bin/env bash
# Start-up time (process start to the first shell prompt) and resident memory with 1 and
# with 10 tabs: Quorvel beside GNOME Console (kgx), both started the same way on one
# private Xvfb display and D-Bus session, with the same throw-away home.
#
# usage: bench/startup.sh [quorvel binary] [runs]
# GNOME Console is only needed here: apt-get install gnome-console
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    binary=$(realpath "${1:-$root/build/quorvel}")
    runs=${2:-5}
    command -v kgx >/dev/null || { echo "GNOME Console (kgx) is not installed" >&2; exit 1; }
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$binary" "$runs"
fi

binary=$2
runs=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prompts=$scratch/prompts
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# Each shell notes the time of its first prompt. The path is written into the file itself,
# since a terminal passes only a few variables to its shells.
cat >"$HOME/.bashrc" <<RC
PROMPT_COMMAND='[ -n "\$bench_seen" ] || { bench_seen=1; date +%s%N >>"$prompts"; }'
RC
echo '. ~/.bashrc' >"$HOME/.bash_profile"

now_ns() { date +%s%N; }
lines() { [ -f "$prompts" ] && wc -l <"$prompts" || echo 0; }
wait_lines() {  # count timeout-seconds
    local deadline=$(($(date +%s) + $2))
    while [ "$(lines)" -lt "$1" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}
started() { awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$1/stat"; }
kib() { awk -v k="$2" '$1 == k":" { print $2 }' "$1"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# run_once APP_ID COMMAND...: prints "prompt_ms rss1 rss10 pss1 pss10 shell_launch_ms"
run_once() {
    local app_id=$1; shift
    rm -f "$prompts"
    local start; start=$(now_ns)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    wait_lines 1 30 || { echo "no prompt from $*" >&2; kill "$pid"; return 1; }
    local first; first=$(head -1 "$prompts")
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
    local rss1 pss1
    rss1=$(kib /proc/$pid/status VmRSS); pss1=$(kib /proc/$pid/smaps_rollup Pss)
    # One tab at a time: a tab's shell starts once the tab is shown.
    local n
    for n in $(seq 2 10); do
        gapplication action "$app_id" new-tab
        wait_lines "$n" 30 || { echo "tab $n did not come up" >&2; break; }
    done
    sleep 2
    local rss10 pss10
    rss10=$(kib /proc/$pid/status VmRSS); pss10=$(kib /proc/$pid/smaps_rollup Pss)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    echo "$(((first - start) / 1000000)) $rss1 $rss10 $pss1 $pss10 $launch_ms"
}

summary() {  # name, then one result line per run
    local name=$1; shift
    local column
    for column in 1 2 3 4 5 6; do
        printf '%s\n' "$@" | awk -v c=$column '{ print $c }' | median
    done | paste -sd' ' | awk -v n="$name" '{
        printf "%-14s prompt %5.0f ms (shell launched at %4.0f ms) | RSS 1 tab %6.0f KiB, 10 tabs %6.0f KiB, per extra tab %5.0f KiB | PSS per extra tab %5.0f KiB\n",
            n, $1, $6, $2, $3, ($3 - $2) / 9, ($5 - $4) / 9 }'
}

echo "medians of $runs runs; shell: bash as the user's login shell"
# Interleaved, so that a busy moment of the machine hits both alike.
quorvel_runs=()
console_runs=()
for _ in $(seq "$runs"); do
    quorvel_runs+=("$(run_once com.dravo.quorvel "$binary")")
    console_runs+=("$(run_once org.gnome.Console kgx)")
done
summary "Quorvel" "${quorvel_runs[@]}"
summary "GNOME Console" "${console_runs[@]}"
