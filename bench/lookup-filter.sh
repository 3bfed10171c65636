#!/usr/bin/env bash
# What the host's side of the look-up before an unasked command costs on files that hold
# nothing: grep with the secret rules' pattern (as the look-up runs it: -n -a -A 1 -E, C locale)
# over a log of the size given and over a tree of 1,000 source files, with GNU grep and with
# BusyBox's, as CPU seconds and MB/s (medians of the runs), beside `tail -n 100` and a plain
# `grep -r TODO` of the same files, and the bytes of lines it picks out.
# Usage: bench/lookup-filter.sh [log MiB] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-256}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/bench_host_pattern >"$work/pattern"
pattern=$(cat "$work/pattern")

# A log of ordinary lines, and a tree of code.
python3 - "$work" "$mib" <<'PY'
import os, random, sys
work, mib = sys.argv[1], int(sys.argv[2])
random.seed(1)
lines = [
    "Dec 15 {h:02d}:{m:02d}:{s:02d} web-1 sshd[{p}]: Accepted publickey for admin from 10.0.{a}.{b} port {q} ssh2",
    "Dec 15 {h:02d}:{m:02d}:{s:02d} web-1 systemd[1]: Started Session {p} of User admin.",
    "Dec 15 {h:02d}:{m:02d}:{s:02d} web-1 kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.{a} DST=10.0.0.{b} LEN=60 PROTO=TCP SPT={q} DPT=22",
    "Dec 15 {h:02d}:{m:02d}:{s:02d} web-1 nginx[{p}]: 10.0.{a}.{b} - - \"GET /api/v1/users/{q}?page=2 HTTP/1.1\" 200 {q}",
    "Dec 15 {h:02d}:{m:02d}:{s:02d} web-1 CRON[{p}]: (root) CMD (cd / && run-parts --report /etc/cron.hourly)",
]
chunk = []
size = 0
while size < 1 << 20:
    line = random.choice(lines).format(h=random.randrange(24), m=random.randrange(60),
        s=random.randrange(60), p=random.randrange(99999), a=random.randrange(256),
        b=random.randrange(256), q=random.randrange(1024, 65535)) + "\n"
    chunk.append(line)
    size += len(line)
chunk = "".join(chunk)
with open(os.path.join(work, "log"), "w") as f:
    for _ in range(mib):
        f.write(chunk)
code = ("    if (entry.size() > limit) {\n        // Keep the first part, as the list shows it.\n"
        "        entry.resize(limit);\n        return Outcome::cut;\n    }\n") * 60
for i in range(1000):
    d = os.path.join(work, "src", "part%d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%d.cpp" % i), "w") as f:
        f.write(code)
PY

# Median of the CPU seconds (user and system) of runs of a command; grep ends 1 where nothing
# matched, which is no failure here.
cpu() {
  for _ in $(seq "$runs"); do
    { /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null || true; } | tail -n 1 | awk '{print $1 + $2}'
  done | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}
picked() { { "$@" 2>/dev/null || true; } | wc -c; }

uptime
logbytes=$(stat -c %s "$work/log")
treebytes=$(cat "$work"/src/*/* | wc -c)
mapfile -t files < <(find "$work/src" -type f)
for grep in grep busybox; do
  command -v "$grep" >/dev/null || continue
  program=("$grep")
  [ "$grep" = busybox ] && program=(busybox grep)
  log=$(cpu env LC_ALL=C "${program[@]}" -n -a -A 1 -E -e "$pattern" -- /dev/null "$work/log")
  tree=$(cpu env LC_ALL=C "${program[@]}" -n -a -A 1 -E -e "$pattern" -- /dev/null "${files[@]}")
  awk -v g="$grep" -v l="$log" -v t="$tree" -v lb="$logbytes" -v tb="$treebytes" 'BEGIN {
    printf "%-13s log of %d MiB: %6.2f s CPU, %6.1f MB/s; tree of %.1f MB: %5.2f s, %6.1f MB/s\n",
      g, lb / 1048576, l, lb / (l > 0 ? l : 0.001) / 1e6, tb / 1e6, t, tb / (t > 0 ? t : 0.001) / 1e6}'
done
echo "picked out of the log: $(picked env LC_ALL=C grep -n -a -A 1 -E -e "$pattern" -- /dev/null "$work/log") bytes;" \
  "of the tree: $(picked env LC_ALL=C grep -n -a -A 1 -E -e "$pattern" -- /dev/null "${files[@]}") bytes"
echo "beside: tail -n 100 of the log $(cpu tail -n 100 "$work/log") s CPU;" \
  "grep -r TODO of the tree $(cpu grep -r TODO "$work/src") s CPU"
uptime
