# Shared by the scripts that run several Quorvel binaries beside GNOME Console, round by
# round, each in a home of its own (bench/prompt-home.sh); sourced with the script's arguments,
# "[rounds, default 5] [quorvel binary …]". Outside, it runs the script again on a private
# Xvfb display and D-Bus session; inside, it sets rounds, and labels with the commands
# ("APP_ID program") that start each program, Console last.
if [ "${1:-}" != "--inside" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    rounds=${1:-5}
    shift || true
    binaries=()
    for binary in "${@:-$root/build/quorvel}"; do binaries+=("$(realpath "$binary")"); done
    command -v kgx >/dev/null || { echo "GNOME Console (kgx) is not installed" >&2; exit 1; }
    export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=none
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$0" --inside "$rounds" "${binaries[@]}"
fi

rounds=$2
shift 2
# shellcheck source=bench/prompt-home.sh
. "$(dirname "$0")/prompt-home.sh"

# start_at_prompt COMMAND...: starts the program afresh (no saved data), waits for its first
# prompt and gives its windows 1080×680; its pid goes to $pid (the caller's local).
start_at_prompt() {
    rm -rf "$prompts" "$prompts.shell" "$XDG_DATA_HOME/Quorvel" "$XDG_CONFIG_HOME/Quorvel"
    "$@" >/dev/null 2>&1 &
    pid=$!
    wait_lines 1 60 || { echo "no prompt from $*" >&2; kill "$pid"; return 1; }
    local window
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xdotool windowsize "$window" 1080 680
    done
    sleep 1
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# run_rounds HEADER: the caller's run_once APP_ID COMMAND... for each program in turn, round by
# round; prints each line, and keeps program i's lines in $scratch/results.i.
run_rounds() {
    echo "$1"
    local round i line
    for round in $(seq "$rounds"); do
        for i in "${!labels[@]}"; do
            # shellcheck disable=SC2086
            line=$(run_once ${commands[$i]}) || continue
            echo "$line" >>"$scratch/results.$i"
            echo "round $round: ${labels[$i]}: $line"
        done
    done
}
# column_median I N: the median of column N of program i's results.
column_median() { awk -v c="$2" '{ print $c }' "$scratch/results.$1" | median; }

labels=()
commands=()
for binary in "$@"; do labels+=("$binary"); commands+=("com.dravo.quorvel $binary"); done
labels+=("GNOME Console"); commands+=("org.gnome.Console kgx")
