#!/usr/bin/env bash
# Runs a command on a private Xvfb display inside a private D-Bus session, with throw-away
# XDG folders so the program's settings and store never touch the user's own.
set -uo pipefail
support=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
# Clean-up never changes the exit status: that is the tests'.
trap '"$support/remove-scratch.sh" "$scratch"' EXIT
# A home of its own too: the shells that tests start read no profile of the user's.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Software drawing, and accessibility kept in the process (no bus) so tests can read what a
# screen reader would be told.
export GDK_BACKEND=x11 GSK_RENDERER=cairo NO_AT_BRIDGE=1 GTK_A11Y=test
unset WAYLAND_DISPLAY
status=0
# A test of how the program fits a screen names the screen (XVFB_SCREEN). No key repeats: a key
# that xdotool holds while a loaded machine keeps it waiting would type itself again.
"$support/with-private-bus.sh" xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-1600x1000x24} -r" "$@" ||
  status=$?
exit "$status"
