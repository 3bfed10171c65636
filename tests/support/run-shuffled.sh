#!/usr/bin/env bash
# Runs one CTest entry of a test binary: its tests in a random order, one shard of them when the
# binary is split into several entries. The seed changes from run to run (GTEST_RANDOM_SEED
# holds it still); it is printed before the run and, when the run fails, again after it with
# the commands that repeat that order.
# Usage: run-shuffled.sh --name ENTRY --build BUILD_DIR [--shard INDEX/TOTAL] -- COMMAND...
# COMMAND is the binary, behind the wrappers it runs under (Xvfb, the private keyring...).
set -uo pipefail

name="" build="" shard=""
while [ $# -gt 0 ]; do
  case $1 in
    --name) name=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --shard) shard=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run-shuffled: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] && [ -n "$name" ] && [ -n "$build" ] || {
  echo "usage: $0 --name ENTRY --build BUILD_DIR [--shard INDEX/TOTAL] -- COMMAND..." >&2
  exit 2
}

# GoogleTest takes seeds from 1 to 99999 (0 would pick one from the clock, unprinted here).
seed=${GTEST_RANDOM_SEED:-}
if ! [[ $seed =~ ^[0-9]+$ ]] || [ "$seed" -lt 1 ] || [ "$seed" -gt 99999 ]; then
  seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 99999 + 1 ))
fi

shard_variables=()
if [ -n "$shard" ]; then
  index=${shard%/*} total=${shard#*/}
  # GoogleTest counts shards from 0; the entries' names count from 1.
  shard_variables=("GTEST_TOTAL_SHARDS=$total" "GTEST_SHARD_INDEX=$((index - 1))")
fi
command=(env "${shard_variables[@]}" "$@" --gtest_shuffle "--gtest_random_seed=$seed")

quoted() { printf '%q ' "$@"; }
repeat_ctest="cd $(quoted "$build")&& GTEST_RANDOM_SEED=$seed ctest -R '^$name\$' --output-on-failure"
repeat_direct=$(quoted "${command[@]}")
echo "[ order    ] $name: shuffled with seed $seed; to repeat this order:"
echo "[ order    ]   $repeat_ctest"

status=0
"${command[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  echo "[ order    ] $name failed (status $status) with seed $seed; to repeat this order:"
  echo "[ order    ]   $repeat_ctest"
  echo "[ order    ] or without CTest:"
  echo "[ order    ]   $repeat_direct"
fi
exit "$status"
