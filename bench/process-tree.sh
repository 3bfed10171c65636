# Shared by the scripts that measure a program and its child processes; sourced.

# CPU time in ms of a process and all its descendants, with the ended children they waited for.
cpu_tree() {
    local pids; pids=$(ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 } END {
            found[root] = 1
            do { grew = 0
                 for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; grew = 1 }
            } while (grew)
            for (p in found) print p }')
    local ticks=0 pid
    for pid in $pids; do
        [ -r "/proc/$pid/stat" ] || continue
        ticks=$(( ticks + $(awk '{ sub(/.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0) ))
    done
    echo $(( ticks * 1000 / $(getconf CLK_TCK) ))
}
# Waits until the process tree has used no CPU for a second (at most timeout seconds).
settle_cpu() {  # pid timeout-seconds
    local deadline=$(($(date +%s) + $2)) before after
    after=$(cpu_tree "$1")
    while [ "$(date +%s)" -lt "$deadline" ]; do
        before=$after; sleep 1; after=$(cpu_tree "$1")
        [ $(( after - before )) -le 20 ] && break
    done
}
