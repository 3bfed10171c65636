# Shared by the scripts that drive the running program on a private Xvfb display; sourced.

# User and system time of a process's main thread, in ms.
main_thread_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) * 1000 / hz }' \
        "/proc/$1/task/$1/stat"
}

# Starts the program and waits for its window: sets pid and window.
start_program() {
    "$1" >/dev/null 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no window" >&2; exit 1; }
}
