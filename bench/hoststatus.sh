#!/usr/bin/env bash
# The host-status popover in the running program beside the same passes run bare. A local
# tab's popover is opened with a click, as a person does (the pointer stays on the button),
# and once its first, full pass has shown (that one turns the waiting spinner, which is on
# screen), it stays open for a span of quick passes, one every five seconds. The figure is
# the program's CPU over that span less what the idle program spends over the same span,
# main thread alone and with the passes' children. The bare side runs the same quick passes
# on the same schedule with /bin/sh and nothing else.
#
# usage: bench/hoststatus.sh [quorvel binary] [seconds open, default 30] [rounds, default 3]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    binary=$(realpath "${1:-$root/build/quorvel}")
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$binary" "${2:-30}" "${3:-3}"
fi

binary=$2
span=$3
rounds=$4
helpers=$(dirname "$binary")/bench
[ -x "$helpers/bench_host_status_passes" ] || {
    echo "build $helpers/bench_host_status_passes first" >&2
    exit 1
}
scratch=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
hz=$(getconf CLK_TCK)
# Long enough for the first pass, whose update check simulates an upgrade.
settle=20

# shellcheck source=bench/running-program.sh
. "$(dirname "$0")/running-program.sh"

# CPU of the whole process with its waited-for children, in ms.
process_ms() {
    awk -v hz="$hz" '{ sub(/.*\) /, ""); print ($12 + $13 + $14 + $15) * 1000 / hz }' "/proc/$1/stat"
}

# CPU over the next span, main thread and whole process: prints "main total".
span_ms() {
    local main total
    main=$(main_thread_ms "$pid")
    total=$(process_ms "$pid")
    sleep "$span"
    echo "$(awk -v a="$main" -v b="$(main_thread_ms "$pid")" 'BEGIN { print b - a }')" \
        "$(awk -v a="$total" -v b="$(process_ms "$pid")" 'BEGIN { print b - a }')"
}

start_program "$binary"
sleep 5

main=()
total=()
bare=()
for _ in $(seq "$rounds"); do
    read -r idle_main idle_total < <(span_ms)
    # The status button is the second one of the header bar; a second click closes.
    xdotool mousemove --window "$window" 67 27 click 1
    sleep "$settle"
    read -r open_main open_total < <(span_ms)
    xdotool mousemove --window "$window" 67 27 click 1
    sleep 2

    main+=("$(awk -v a="$open_main" -v b="$idle_main" 'BEGIN { print a - b }')")
    total+=("$(awk -v a="$open_total" -v b="$idle_total" 'BEGIN { print a - b }')")
    bare+=("$("$helpers/bench_host_status_passes" "$span" quick)")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
m=$(median "${main[@]}")
t=$(median "${total[@]}")
b=$(median "${bare[@]}")
echo "host status open ${span} s after its first pass, medians of $rounds rounds (CPU ms beyond the idle program):"
echo "  main thread: $m (rounds: ${main[*]})"
echo "  program with children: $t (rounds: ${total[*]})"
echo "  bare passes: $b (rounds: ${bare[*]})"
awk -v t="$t" -v b="$b" 'BEGIN { printf "  ratio program / bare: %.2f\n", t / b }'
