#!/usr/bin/env bash
# The sidebar filter in the running program: the main thread's CPU time of each key typed
# into the filter over many saved hosts in 50 groups: "host-12" typed key by key (h, ho, …,
# host-1, host-12; the hosts are "host-N", so the matches narrow) and taken out again with
# BackSpace (they widen back to the sectioned list). Each key is given time to be handled and
# drawn; its time is the main thread's run time (from /proc, in nanoseconds) from the key until
# the thread has been quiet for a moment. A round starts the program afresh and types the
# sequence twice: the first pass holds the first filtering since the start.
#
# Several binaries (before and after a change) run interleaved, round by round, each with its
# own copy of the same store. The figure is the slowest key: the median over the rounds of
# each round's slowest key, with the machine's load average beside it.
#
# usage: [BENCH_STORE=store] bench/filter.sh [hosts, default 10000] [rounds, default 5]
#        [quorvel binary …]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    hosts=${1:-10000}
    rounds=${2:-5}
    shift $(($# < 2 ? $# : 2))
    binaries=()
    for binary in "${@:-$root/build/quorvel}"; do binaries+=("$(realpath "$binary")"); done
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$hosts" "$rounds" "${binaries[@]}"
fi

hosts=$2
rounds=$3
shift 3
binaries=("$@")
helpers=$(dirname "${binaries[0]}")/bench
[ -x "$helpers/bench_fill_store" ] || { echo "build $helpers/bench_fill_store first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME/gtk-4.0" "$XDG_CACHE_HOME" "$scratch/store"
# A blinking caret would draw the filter field between the keys.
printf '[Settings]\ngtk-cursor-blink=false\n' >"$XDG_CONFIG_HOME/gtk-4.0/settings.ini"
# BENCH_STORE names a store made before by bench_fill_store with as many hosts (a store of
# 100,000 takes about 15 s to write where /dev/shm is there, minutes where it is not).
if [ -n "${BENCH_STORE:-}" ]; then
    cp "$BENCH_STORE" "$scratch/store/Quorvel.store"
else
    "$helpers/bench_fill_store" "$scratch/store/Quorvel.store" "$hosts" 50 100
fi

# shellcheck source=bench/running-program.sh
. "$(dirname "$0")/running-program.sh"

# The main thread's time on a CPU, in nanoseconds.
main_thread_ns() { cut -d' ' -f1 "/proc/$1/task/$1/schedstat"; }

keys=(h o s t minus 1 2 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace)
labels=(h ho hos host host- host-1 host-12 host-1 host- host hos ho h "")

# Sends a key and prints the main thread's run time from then until it has been quiet for
# 0.2 s, in microseconds. The program's one-second timers fall into some of these spans: the
# medians over the rounds leave them out.
time_key() {
    local before last now quiet=0
    before=$(main_thread_ns "$pid")
    last=$before
    xdotool key --window "$window" "$1"
    for _ in $(seq 60); do
        sleep 0.05
        now=$(main_thread_ns "$pid")
        if [ "$now" = "$last" ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 4 ] && break
        else
            quiet=0
            last=$now
        fi
    done
    echo $(((last - before) / 1000))
}

# Types the sequence once; prints one line of per-key milliseconds.
type_sequence() {
    local key
    for key in "${keys[@]}"; do
        awk -v t="$(time_key "$key")" 'BEGIN { printf "%.1f ", t / 1000 }'
    done
    echo
}

# One round of one binary: prints the two passes.
run_round() {
    rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/Quorvel"
    mkdir -p "$XDG_DATA_HOME/Quorvel"
    cp "$scratch/store/Quorvel.store" "$XDG_DATA_HOME/Quorvel/"
    start_program "$1"
    sleep 4
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key --window "$window" shift+ctrl+f
    sleep 1
    type_sequence
    type_sequence
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "sidebar filter over $hosts hosts, $rounds interleaved rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A results
for round in $(seq "$rounds"); do
    for b in "${!binaries[@]}"; do
        results[$b,$round]=$(run_round "${binaries[$b]}")
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

for b in "${!binaries[@]}"; do
    echo "${binaries[$b]}"
    for pass in 1 2; do
        slowest=()
        rows=()
        for round in $(seq "$rounds"); do
            row=$(echo "${results[$b,$round]}" | sed -n "${pass}p")
            rows+=("$row")
            slowest+=("$(echo "$row" | tr ' ' '\n' | grep . | sort -n | tail -1)")
        done
        printf '  pass %d: slowest key, median of %d rounds: %s ms (rounds: %s)\n' "$pass" \
            "$rounds" "$(printf '%s\n' "${slowest[@]}" | median)" "${slowest[*]}"
        printf '    per key (median):'
        for k in "${!keys[@]}"; do
            printf ' "%s" %s' "${labels[$k]}" \
                "$(printf '%s\n' "${rows[@]}" | awk -v c=$((k + 1)) '{ print $c }' | median)"
        done
        echo
    done
done
