#!/usr/bin/env bash
# Memory per extra tab, 2→10 tabs, measured as bench/startup.sh does (resident memory less
# the X11 shared-memory images, each program in a window of 1080x680 with nine folders of 50
# files in its home; at 2 tabs once the CPU has settled, at 10 tabs two seconds after the
# tenth prompt), for several Quorvel binaries (before and after a change) and GNOME Console,
# interleaved round by round. Gives each round's figure with the load average, the medians,
# and where the growth lies: the main heap, other anonymous memory, and libraries (their
# pages faulted in for the first time count as resident too).
#
# usage: bench/tabmemory.sh [rounds, default 5] [quorvel binary …]
# Needs the build's bench helpers and GNOME Console: apt-get install gnome-console
set -euo pipefail

# shellcheck source=bench/beside-console.sh
. "$(dirname "$0")/beside-console.sh" "$@"
# Resident KiB: all less X11 images, main heap, other anonymous, libraries and other files.
memory() {
    awk '/^[0-9a-f]+-/ {
             kind = "anon"
             if ($6 == "[heap]") kind = "heap"
             else if ($6 ~ /SYSV/) kind = "shm"
             else if ($6 ~ /^\//) kind = "file"
         }
         $1 == "Rss:" { sum[kind] += $2; all += $2 }
         END { printf "%d %d %d %d\n", all - sum["shm"], sum["heap"], sum["anon"], sum["file"] }' \
        "/proc/$1/smaps"
}
# shellcheck source=bench/process-tree.sh
. "$(dirname "$0")/process-tree.sh"

# run_once APP_ID COMMAND...: prints the growth per extra tab, 2→10, in KiB: "all heap anon
# files", then the load average.
run_once() {
    local app_id=$1; shift
    local pid
    start_at_prompt "$@" || return 1
    local n at2="" at10=""
    for n in $(seq 2 10); do
        gapplication action "$app_id" new-tab
        wait_lines "$n" 60 || { echo "tab $n did not come up" >&2; break; }
        if [ "$n" = 2 ]; then settle_cpu "$pid" 10; at2=$(memory "$pid"); fi
        if [ "$n" = 10 ]; then sleep 2; at10=$(memory "$pid"); fi
    done
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    [ -n "$at10" ] || return 1
    paste -d' ' <(echo "$at2" | tr ' ' '\n') <(echo "$at10" | tr ' ' '\n') |
        awk '{ printf "%d ", ($2 - $1) / 8 }'
    cut -d' ' -f1 /proc/loadavg
}

declare -A results
for i in "${!labels[@]}"; do results[$i]=""; done
for round in $(seq "$rounds"); do
    for i in "${!labels[@]}"; do
        # shellcheck disable=SC2086
        line=$(run_once ${commands[$i]}) || continue
        results[$i]+="$line"$'\n'
        read -r all heap anon files load <<<"$line"
        printf 'round %d  %-40s all %5d KiB  heap %5d  anonymous %4d  files %4d  (load %s)\n' \
            "$round" "${labels[$i]}" "$all" "$heap" "$anon" "$files" "$load"
    done
done
echo "medians of $rounds interleaved rounds, KiB per extra tab, 2→10 tabs:"
for i in "${!labels[@]}"; do
    column() { printf '%s' "${results[$i]}" | awk -v c="$1" 'NF { print $c }' | median; }
    printf '%-40s all %5s  heap %5s  anonymous %4s  files %4s\n' "${labels[$i]}" \
        "$(column 1)" "$(column 2)" "$(column 3)" "$(column 4)"
done
