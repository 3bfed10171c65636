#!/usr/bin/env bash
# Instructions of each filter key of bench_sidebar's BM_FilterKeys, counted by callgrind (the
# bench zeroes the counts before a key and dumps them after it), which a loaded machine does
# not change as it does the times. Prints the mean over the iterations per key, in millions.
#
# usage: [BENCH_STORE_DIR=dir] bench/sidebar-callgrind.sh [bench_sidebar binary]
#        [benchmark filter, default BM_FilterKeys/hosts:100000/pass:1] [iterations, default 2]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/bench/bench_sidebar}")
filter=${2:-BM_FilterKeys/hosts:100000/pass:1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "$binary, $filter; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$out" && BENCH_ITERATIONS=${3:-2} valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
    "$binary" --benchmark_filter="$filter" >/dev/null 2>&1)
for dump in "$out"/cg.out.*; do
    label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    [ -n "$label" ] || continue
    echo "$label $(sed -n 's/^totals: //p' "$dump")"
done | awk '{ sum[$1] += $2; n[$1]++ }
    END { for (k in sum) printf "%s %.1f\n", k, sum[k] / n[k] / 1e6 }' | sort
