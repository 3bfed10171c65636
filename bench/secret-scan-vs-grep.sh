#!/usr/bin/env bash
# Puts the secret scan beside grep -E on the same bytes: the inputs of bench_secret_scan, each
# binary given timed by Google Benchmark (several binaries in turn, round by round), and grep
# with two pattern sets, a lean one of the forms' openings and a full one closer to what the scan
# reads, as CPU time per run less that of an empty file. With CALLGRIND=1 the instruction counts
# too (SecretScan::find alone, through bench_scan_files beside each bench binary).
# Usage: bench/secret-scan-vs-grep.sh [rounds] [bench_secret_scan …]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2}
shift || true
binaries=("$@")
[ ${#binaries[@]} -eq 0 ] && binaries=(build/bench/bench_secret_scan)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/lean" <<'EOF'
-----(BEGIN|END) [A-Z ]*PRIVATE KEY-----
b3BlbnNzaC1rZXktdjE|LS0tLS1CRUdJTi|Private-Lines:
(AKIA|ASIA)[0-9A-Z]{16}
(sk-ant-|glpat-|ghp_|gho_|ghs_|github_pat_|xox[bpars]-)[0-9A-Za-z_-]+
eyJ[0-9A-Za-z_-]+\.eyJ
[Bb]earer +[0-9A-Za-z._~+/=-]+|[Aa]uthorization:
(PASSWORD|[Pp]assword|passwd|TOKEN|[Tt]oken|SECRET|[Ss]ecret|API_KEY|api_key|apikey)["']? *[:=]
://[^/@ ]*:[^/@ ]*@
^ *(machine|password) 
EOF
cat >"$work/full" <<'EOF'
-----(BEGIN|END) [A-Z0-9 ]*PRIVATE KEY( BLOCK)?-----
b3BlbnNzaC1rZXktdjE|LS0tLS1CRUdJTi|Private-Lines:
(AKIA|ASIA|ABIA|ACCA)[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{35}
(sk-ant-|sk-proj-|glpat-)[0-9A-Za-z_-]{20,}|[sr]k_live_[0-9A-Za-z]{16,}
gh[pousr]_[0-9A-Za-z]{30,}|github_pat_[0-9A-Za-z_]{22,}|xox[bpars]-[0-9A-Za-z-]{10,}
eyJ[0-9A-Za-z_-]{10,}\.eyJ[0-9A-Za-z_-]{10,}\.
[Bb]earer[ 	]+[0-9A-Za-z._~+/=-]{12,}|[Aa]uthorization:
[0-9A-Za-z_.-]*([Pp]ass(word|wd|phrase)?|PASS(WORD|WD|PHRASE)?|[Tt]oken|TOKEN|[Ss]ecret|SECRET|[Kk]ey|KEY|[Cc]redentials?|CREDENTIALS?)["']?[ 	]*(=|:|:=|=>)
^[ 	]*(machine|default|login|password|account)[ 	]
[a-z]+://[^/@ 	]*:[^/@ 	]*@
^[^: ]*:\$[0-9a-z]+\$|^[^: ]+:[0-9*]+:[^:]*:[^:]+:
[0-9a-fA-F]{32,}|[0-9A-Za-z+/]{20,}={0,2}
EOF

uptime
SECRET_SCAN_BENCH_INPUTS="$work" "${binaries[0]}" --benchmark_filter=. --benchmark_min_time=0.01 \
  >/dev/null
for round in $(seq "$rounds"); do
  for binary in "${binaries[@]}"; do
    echo "== $binary (round $round)"
    "$binary" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
      awk '/_median/ {printf "%-44s %9s %-3s %s\n", $1, $2, $3, $NF}'
  done
done
: >"$work/empty"
# grep exits 1 where nothing matches (the empty file): that is no failure here.
set +o pipefail
for set in lean full; do
  empty=$(perf stat -r 20 -x, -e task-clock grep -E -c -f "$work/$set" "$work/empty" 2>&1 \
    >"$work/count" | awk -F, '/task-clock/ {print $1}')
  for input in output-1m hostile-1m markers xxd-1m; do
    bytes=$(stat -c %s "$work/$input.txt")
    ms=$(perf stat -r 10 -x, -e task-clock grep -E -c -f "$work/$set" "$work/$input.txt" 2>&1 \
      >"$work/count" | awk -F, '/task-clock/ {print $1}')
    awk -v set="$set" -v input="$input" -v ms="$ms" -v empty="$empty" -v bytes="$bytes" \
      'BEGIN {printf "grep -E, %s set, %-10s %8.2f ms a run (%.2f empty) %7.1f MB/s\n",
              set, input, ms, empty, bytes / ((ms - empty) * 1000)}'
  done
done
if [ "${CALLGRIND:-0}" = 1 ]; then
  for binary in "${binaries[@]}"; do
    files=$(dirname "$binary")/bench_scan_files
    for input in output-24k output-1m hostile-1m markers xxd-1m; do
      valgrind --tool=callgrind --callgrind-out-file="$work/cg" \
        --toggle-collect='quorvel::SecretScan::find*' "$files" "$work/$input.txt" >/dev/null 2>&1
      echo "$files $input: $(callgrind_annotate "$work/cg" | awk '/PROGRAM TOTALS/ {print $1; exit}') instructions"
    done
  done
fi
uptime
