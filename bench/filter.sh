#!/usr/bin/env bash
# The sidebar filter in the running program: main-thread CPU time per keystroke while typing
# into the filter over 10,000 saved hosts in 50 groups, and deleting again, each key given
# time to be handled and drawn: "web-12", which matches none of the hosts ("host-N"), then
# "host-12", which narrows them. The main thread's user and system
# time come from /proc, so the figure holds the model, the list and the drawing of each key.
#
# usage: bench/filter.sh [quorvel binary] [rounds, default 5]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    binary=$(realpath "${1:-$root/build/quorvel}")
    rounds=${2:-5}
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$binary" "$rounds"
fi

binary=$2
rounds=$3
helpers=$(dirname "$binary")/bench
[ -x "$helpers/bench_fill_store" ] || { echo "build $helpers/bench_fill_store first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/Quorvel" "$XDG_CACHE_HOME"
"$helpers/bench_fill_store" "$XDG_DATA_HOME/Quorvel/Quorvel.store" 10000 50 100

# shellcheck source=bench/running-program.sh
. "$(dirname "$0")/running-program.sh"
start_program "$binary"
sleep 3
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" shift+ctrl+f
sleep 1

# Types keys into the filter and takes them out again, rounds times, and prints the median
# main-thread time per key.
measure() {
    local label=$1; shift
    local keys=("$@") per_key=() before after idle_before idle_after
    for _ in $(seq "$rounds"); do
        before=$(main_thread_ms "$pid")
        for key in "${keys[@]}"; do
            xdotool key --window "$window" "$key"
            sleep 0.4
        done
        after=$(main_thread_ms "$pid")
        # Time the idle program spends over the same span, to take away.
        idle_before=$(main_thread_ms "$pid")
        sleep $(awk -v n="${#keys[@]}" 'BEGIN { print n * 0.4 }')
        idle_after=$(main_thread_ms "$pid")
        per_key+=("$(awk -v a="$before" -v b="$after" -v c="$idle_before" -v d="$idle_after" -v n="${#keys[@]}" \
            'BEGIN { printf "%.1f", ((b - a) - (d - c)) / n }')")
    done
    printf '%s\n' "${per_key[@]}" | sort -n |
        awk -v label="$label" '{ a[NR] = $1 } END { printf "filter keystroke over 10,000 hosts, %s: main-thread time per key, median of %d rounds: %.1f ms (rounds: ", label, NR, (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
    echo "${per_key[*]})"
}

back=(BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace)
# Matches no host: the list gives way to the "No hosts match" line and comes back.
measure '"web-12" (no match)' w e b minus 1 2 "${back[@]}"
# Narrows the hosts "host-N" to fewer and fewer matches, then widens them again.
measure '"host-12" (narrowing)' h o s t minus 1 2 "${back[@]}" BackSpace
