#!/usr/bin/env bash
# Time to the first shell prompt: Quorvel with 1,000 hosts in 20 groups and 100 snippets
# beside GNOME Console (kgx), both started the same way on one private Xvfb display and D-Bus
# session, with the same throw-away home, runs interleaved. Prints the median of each, their
# ratio, and the load before and after. A shorter companion of startup.sh, which times tabs
# and memory as well. Several Quorvel binaries (a build before a change and after it) run
# interleaved too.
#
# usage: bench/first-prompt.sh [runs, default 15] [quorvel binary...]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    runs=${1:-15}
    shift || true
    binaries=()
    for binary in "${@:-$root/build/quorvel}"; do binaries+=("$(realpath "$binary")"); done
    command -v kgx >/dev/null || { echo "GNOME Console (kgx) is not installed" >&2; exit 1; }
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$runs" "${binaries[@]}"
fi

runs=$2
shift 2
binaries=("$@")
helpers=$(dirname "$1")/bench
[ -x "$helpers/bench_fill_store" ] || { echo "build $helpers/bench_fill_store first" >&2; exit 1; }
# shellcheck source=bench/prompt-home.sh
. "$(dirname "$0")/prompt-home.sh"
"$helpers/bench_fill_store" "$scratch/Quorvel.store" 1000 20 100
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# run_once WITH_STORE COMMAND...: prints the milliseconds to the first prompt.
run_once() {
    local store=$1; shift
    rm -rf "$prompts" "$XDG_DATA_HOME/Quorvel" "$XDG_CONFIG_HOME/Quorvel"
    if [ "$store" = yes ]; then mkdir -p "$XDG_DATA_HOME/Quorvel" && cp "$scratch/Quorvel.store" "$XDG_DATA_HOME/Quorvel/"; fi
    local start; start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    wait_lines 1 30 || { echo "no prompt from $*" >&2; kill "$pid"; return 1; }
    echo $(( ($(head -1 "$prompts") - start) / 1000000 ))
    # Let what the program does after its prompt finish before it ends.
    sleep 1
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.3
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A times
console=()
for _ in $(seq "$runs"); do
    for binary in "${binaries[@]}"; do times[$binary]+="$(run_once yes "$binary") "; done
    console+=("$(run_once no kgx)")
done
c=$(printf '%s\n' "${console[@]}" | median)
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "first prompt, medians of $runs interleaved runs: GNOME Console $c ms"
for binary in "${binaries[@]}"; do
    q=$(printf '%s\n' ${times[$binary]} | median)
    echo "  Quorvel with 1,000 hosts ($binary): $q ms," \
         "$(awk -v q="$q" -v c="$c" 'BEGIN { printf "%.2f", q / c }')×"
done
