#!/usr/bin/env bash
# Saved hosts at start-up, in the running program: the time from the start to the first
# shell prompt, and the anonymous memory once started, with an empty store and with many
# hosts (in 50 groups); memory per saved host is the difference over the number of hosts.
# Several Quorvel binaries (before and after a change) and GNOME Console (kgx, which has no
# store: its prompt is the peer of the first prompt) run interleaved, round by round, on one
# private Xvfb display, with the machine's load average noted.
#
# usage: [BENCH_STORE=store] bench/hosts.sh [hosts, default 100000] [rounds, default 5]
#        [quorvel binary …]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    hosts=${1:-100000}
    rounds=${2:-5}
    shift $(($# < 2 ? $# : 2))
    binaries=()
    for binary in "${@:-$root/build/quorvel}"; do binaries+=("$(realpath "$binary")"); done
    command -v kgx >/dev/null || { echo "GNOME Console (kgx) is not installed" >&2; exit 1; }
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
trap 'rm -rf "$scratch"' EXIT
prompts=$scratch/prompts
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$scratch/empty" "$scratch/many"
# Each shell notes the time of its first prompt.
cat >"$HOME/.bashrc" <<RC
PROMPT_COMMAND='[ -n "\$bench_seen" ] || { bench_seen=1; date +%s%N >>"$prompts"; }'
RC
echo '. ~/.bashrc' >"$HOME/.bash_profile"
# BENCH_STORE names a store made before by bench_fill_store with as many hosts (a store of
# 100,000 takes about 15 s to write where /dev/shm is there, minutes where it is not).
if [ -n "${BENCH_STORE:-}" ]; then
    cp "$BENCH_STORE" "$scratch/many/Quorvel.store"
else
    "$helpers/bench_fill_store" "$scratch/many/Quorvel.store" "$hosts" 50 100
fi

# Prints "prompt-ms anonymous-KiB" for one start of a program with a store (empty, many).
run_once() {
    local store=$1; shift
    rm -rf "$prompts" "$prompts.shell" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/Quorvel"
    mkdir -p "$XDG_DATA_HOME/Quorvel"
    [ "$store" = many ] && cp "$scratch/many/Quorvel.store" "$XDG_DATA_HOME/Quorvel/"
    local start; start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    local deadline=$(($(date +%s) + 60))
    until [ -s "$prompts" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "no prompt from $*" >&2; break; }
        sleep 0.01
    done
    local prompt; prompt=$(head -1 "$prompts" 2>/dev/null || echo "$start")
    sleep 3
    local anonymous; anonymous=$(awk '$1 == "Anonymous:" { print $2 }' "/proc/$pid/smaps_rollup")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    echo "$(((prompt - start) / 1000000)) $anonymous"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "saved hosts at start-up: $hosts hosts, $rounds interleaved rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A results
for round in $(seq "$rounds"); do
    results[console,$round]=$(run_once empty kgx)
    for b in "${!binaries[@]}"; do
        results[$b,empty,$round]=$(run_once empty "${binaries[$b]}")
        results[$b,many,$round]=$(run_once many "${binaries[$b]}")
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
console=$(for r in $(seq "$rounds"); do echo "${results[console,$r]}" | cut -d' ' -f1; done | median)
echo "GNOME Console: first prompt $console ms"
for b in "${!binaries[@]}"; do
    prompts_many=() ratios=() per_host=()
    for r in $(seq "$rounds"); do
        read -r _ empty_kib <<<"${results[$b,empty,$r]}"
        read -r many_ms many_kib <<<"${results[$b,many,$r]}"
        console_ms=$(echo "${results[console,$r]}" | cut -d' ' -f1)
        prompts_many+=("$many_ms")
        ratios+=("$(awk -v a="$many_ms" -v c="$console_ms" 'BEGIN { printf "%.2f", a / c }')")
        per_host+=("$(( (many_kib - empty_kib) * 1024 / hosts ))")
    done
    echo "${binaries[$b]}"
    echo "  first prompt with $hosts hosts: $(printf '%s\n' "${prompts_many[@]}" | median) ms," \
         "$(printf '%s\n' "${ratios[@]}" | median)× Console (rounds: ${ratios[*]})"
    echo "  anonymous memory per saved host: $(printf '%s\n' "${per_host[@]}" | median) bytes" \
         "(rounds: ${per_host[*]})"
done
