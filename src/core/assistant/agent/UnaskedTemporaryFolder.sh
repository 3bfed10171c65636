# sort's spill files and git's signature check write temporary files, and remove them again; an
# unasked run keeps them in a private folder of its own (mode 700), removed once the run has
# ended.
if quorvel_tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-run.XXXXXXXXXX" 2>/dev/null) && [ -n "$quorvel_tmp" ]; then
export TMPDIR="$quorvel_tmp"
trap 'rmdir "$TMPDIR" 2>/dev/null' EXIT
fi
unset quorvel_tmp
