#!/bin/sh
# Runs a command against a throw-away gnome-keyring in a private D-Bus session, so tests
# never see or touch the user's own keyring. Usage: with-keyring.sh COMMAND [ARGS...]
set -eu

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

support=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-keyring-XXXXXX")
# Clean-up never changes the exit status: that is the tests'.
trap '"$support/remove-scratch.sh" "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/data" "$scratch/runtime"

status=0
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" \
  "$support/with-private-bus.sh" sh -c '
    unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
    # --unlock with a password on stdin creates the "login" collection and unlocks it.
    printf "throw-away" | gnome-keyring-daemon --foreground --unlock --components=secrets \
      --control-directory="$XDG_RUNTIME_DIR/keyring" >/dev/null 2>&1 &
    daemon=$!
    # Only a daemon that never comes up ends the wait: a loaded machine starts it slowly.
    deadline=$(( $(date +%s) + 120 ))
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null \
          | grep -q "boolean true"; do
      if [ "$(date +%s)" -gt $deadline ] || ! kill -0 $daemon 2>/dev/null; then
        echo "with-keyring: gnome-keyring-daemon did not start" >&2
        exit 1
      fi
      sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill $daemon 2>/dev/null || true
    wait $daemon 2>/dev/null || true
    exit $status
  ' with-keyring "$@" || status=$?
exit "$status"
