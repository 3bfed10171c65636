# Host Info's figures (HostInfoRunner). The mode is the script's first argument: "full" adds the
# update check, "quick" skips it. It prints named sections ("===OS===" and so on) that
# HostInfo::parse reads, ends with "===END===", and always exits 0, so a failed run is ssh's or
# the shell's. The disk is read with stat -f where df can't (it reads /proc), and a Linux host
# without /proc says so.
MODE="${1:-full}"
export LC_ALL=C
PLATFORM=$(uname -s)
echo "===PLATFORM==="
echo "$PLATFORM"
echo "===OS==="
if [ -f /etc/os-release ]; then
  # shellcheck source=/dev/null # the host's own file
  . /etc/os-release
  printf '%s\n' "${PRETTY_NAME:-$NAME}"
elif command -v sw_vers >/dev/null 2>&1; then
  printf '%s %s (%s)\n' "$(sw_vers -productName)" "$(sw_vers -productVersion)" "$(sw_vers -buildVersion)"
else
  uname -sr
fi
if [ "$MODE" = "full" ]; then
  echo "===UPDATES==="
  if command -v apt-get >/dev/null 2>&1; then
    COUNT=$(apt-get -s upgrade 2>/dev/null | grep -c '^Inst ')
    echo "${COUNT:-?}"
  elif [ "$PLATFORM" = "Darwin" ]; then
    defaults read /Library/Preferences/com.apple.SoftwareUpdate LastUpdatesAvailable 2>/dev/null || echo "?"
  else
    echo "?"
  fi
fi
echo "===UPTIME==="
if [ -r /proc/uptime ]; then
  cut -d' ' -f1 /proc/uptime
else
  BOOT=$(sysctl -n kern.boottime 2>/dev/null | sed 's/.*{ sec = \([0-9]*\),.*/\1/')
  NOW=$(date +%s)
  if [ -n "$BOOT" ]; then echo $((NOW - BOOT)); else echo "?"; fi
fi
echo "===DISK==="
df -P -k / 2>/dev/null | tail -n +2 | tail -1 | grep . ||
  stat -f -c '%S %b %f %a' / 2>/dev/null | awk '{ k = $1 / 1024; printf "- %.0f %.0f %.0f - /\n", $2 * k, ($2 - $3) * k, $4 * k }'
echo "===MEM==="
if [ -r /proc/meminfo ]; then
  grep -E '^(MemTotal|MemAvailable):' /proc/meminfo
else
  echo "hw.memsize: $(sysctl -n hw.memsize 2>/dev/null)"
  vm_stat 2>/dev/null
fi
echo "===CPU==="
if [ -r /proc/stat ]; then
  head -1 /proc/stat
  sleep 1
  head -1 /proc/stat
else
  top -l 2 -s 1 -n 0 2>/dev/null | grep 'CPU usage' | tail -1
fi
echo "===NET==="
if command -v ip >/dev/null 2>&1; then
  ip -brief addr show up 2>/dev/null
elif command -v ifconfig >/dev/null 2>&1; then
  ifconfig 2>/dev/null
fi
if [ "$PLATFORM" = "Linux" ] && [ ! -r /proc/stat ]; then
  echo "===NOTE==="
  echo "no-proc"
fi
echo "===END==="
true
