#!/usr/bin/env bash
# Many tabs in a row, several Quorvel binaries beside GNOME Console, interleaved round by round
# on one private Xvfb display: tabs 2 to N opened by the new-tab action, each as soon as the one
# before has shown its prompt, the first a second after the program's first prompt (what the
# start set going may still run, as when a user opens tabs at once). For each round: the time
# from the first action to the last prompt, and the CPU time of the program and of everything
# it started (shells, du, helpers; ended ones included) from that action until the work
# settles, which the machine's load moves less than the time. Then the medians of the rounds.
#
# usage: bench/tabs.sh [tabs, default 100] [rounds, default 3] [quorvel binary …]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    tabs=${1:-100}
    shift || true
    export BENCH_TABS=$tabs
fi
# shellcheck source=bench/beside-console.sh
. "$(dirname "$0")/beside-console.sh" "$@"
# shellcheck source=bench/process-tree.sh
. "$(dirname "$0")/process-tree.sh"
tabs=$BENCH_TABS
now_ns() { date +%s%N; }

# run_once APP_ID COMMAND...: prints "ms cpu_ms load".
run_once() {
    local app_id=$1; shift
    local pid n
    start_at_prompt "$@" || return 1
    local cpu0 t0; cpu0=$(cpu_tree "$pid"); t0=$(now_ns)
    for n in $(seq 2 "$tabs"); do
        gapplication action "$app_id" new-tab
        wait_lines "$n" 60 || { echo "tab $n did not come up" >&2; break; }
    done
    local wall=$((($(sed -n "${tabs}p" "$prompts") - t0) / 1000000))
    settle_cpu "$pid" 60
    local cpu=$(($(cpu_tree "$pid") - cpu0))
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    echo "$wall $cpu $(cut -d' ' -f1 /proc/loadavg)"
}

run_rounds "tabs 2-$tabs one after another: first action to last prompt / CPU of the process tree; load"
for i in "${!labels[@]}"; do
    printf '%-40s %6s ms %6s ms CPU (medians of %d rounds)\n' "${labels[$i]}" \
        "$(column_median "$i" 1)" "$(column_median "$i" 2)" "$(wc -l <"$scratch/results.$i")"
done
