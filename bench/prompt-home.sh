# Shared by the scripts that time a terminal's shells in a home of their own; sourced. Sets
# scratch (removed at exit), prompts (a line per first prompt) and a home like a user's.

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prompts=$scratch/prompts
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# Each shell notes the time of its first prompt. The path is written into the file itself,
# since a terminal passes only a few variables to its shells.
# Beside it, in prompts.shell, the shell's own start and its prompt on the kernel's clock
# (clock ticks, and seconds since boot), so that a script can tell the shell's start-up from
# the terminal's part.
# With BENCH_SAME_SHELL=1 a shell that is not a login shell also reads what a login shell
# reads first, so that a terminal that starts a plain shell starts one as costly.
{
    if [ "${BENCH_SAME_SHELL:-0}" = 1 ]; then
        echo 'shopt -q login_shell || . /etc/profile'
    fi
    cat <<RC
PROMPT_COMMAND='[ -n "\$bench_seen" ] || { bench_seen=1; date +%s%N >>"$prompts"; read -r bench_up _ </proc/uptime; read -r bench_stat </proc/\$\$/stat; bench_stat=\${bench_stat##*) }; set -- \$bench_stat; echo "\${20} \$bench_up" >>"$prompts.shell"; set --; }'
RC
} >"$HOME/.bashrc"
echo '. ~/.bashrc' >"$HOME/.bash_profile"
# A home like a user's, with folders whose sizes the file browser measures.
for folder in Desktop Documents Downloads Music Pictures Videos .cache .config .local/share; do
    mkdir -p "$HOME/$folder"
    for i in $(seq 50); do head -c 4096 /dev/zero >"$HOME/$folder/file$i"; done
done

lines() { [ -f "$prompts" ] && wc -l <"$prompts" || echo 0; }
wait_lines() {  # count timeout-seconds
    local deadline=$(($(date +%s) + $2))
    while [ "$(lines)" -lt "$1" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}
