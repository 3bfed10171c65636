# Defines quorvel_cannot_vouch REASON, with which a check stops an unasked command's script
# before the command (UnaskedGuards): it writes the run's mark ($quorvel_mark) and the reason to
# standard error and ends the script with the status quorvel_stopped.
: "${quorvel_stopped:?}"
quorvel_cannot_vouch() { printf '%s: %s\n' "${quorvel_mark-}" "$1" >&2; exit "$quorvel_stopped"; }
