#!/bin/sh
# Runs a command in a private D-Bus session bus. The bus may start the session services that
# are installed, except the desktop portals: the document portal would mount a FUSE file system
# in the runtime folder of the run, which outlives the bus for a moment and can keep the run's
# folder from being removed; no test needs a portal. Usage: with-private-bus.sh COMMAND [ARGS...]
set -eu

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

support=$(cd "$(dirname "$0")" && pwd)
bus=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bus-XXXXXX")
trap '"$support/remove-scratch.sh" "$bus"' EXIT
mkdir "$bus/services"

# The folders a session bus reads services from, in its order: the first file for a name wins.
folders="${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:/usr/share"
IFS=:
for folder in $folders; do
  for service in "$folder"/dbus-1/services/*.service; do
    [ -f "$service" ] || continue
    grep -Eq '^Name=org\.freedesktop\.(impl\.)?portal\.' "$service" && continue
    [ -e "$bus/services/${service##*/}" ] || ln -s "$service" "$bus/services/"
  done
done
unset IFS

cat >"$bus/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bus/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

status=0
dbus-run-session --config-file="$bus/session.conf" -- "$@" || status=$?
exit "$status"
