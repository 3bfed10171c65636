# Removes the hidden folders of uploads and prints "space" and the KiB free in each target
# folder before. Arguments: two for each, its target folder (as quorvel_folder takes it) and its
# name. Values: quorvel_still_there, empty or a command that succeeds while the processes of a
# run on the host have not ended yet; they are waited for first, for up to eight seconds (a
# watcher on the host ends them as their connection goes, and then itself).
#
# A folder that is gone holds nothing of ours any more; one whose placing runs, or that keeps an
# old item, is the placing's. Claiming placing/ first keeps a placing from starting under the
# removal.
: "${quorvel_still_there?}"
f=0
if [ -n "$quorvel_still_there" ]; then
  i=0
  while eval "$quorvel_still_there"; do
    if [ "$i" -ge 80 ]; then echo busy; exit 1; fi
    sleep 0.1 2>/dev/null || sleep 1
    i=$((i + 1))
  done
fi
while [ $# -ge 2 ]; do
  (
  # shellcheck disable=SC2034 # read by quorvel_into (UploadFolder.sh)
  quorvel_folder=$1 s=$2
  quorvel_into || exit 0
  [ -e "$s" ] || [ -L "$s" ] || exit 0
  if ! mkdir -- "$s/placing" 2>/dev/null && [ -d "$s/placing" ]; then
    grep -q -x end "$s/placing/report" 2>/dev/null || exit 0
    set -- "$s"/old-*
    [ -e "$1" ] || [ -L "$1" ] && exit 0
  fi
  # df reads /proc, which small hosts may not have; stat -f does not.
  k=$(df -P -k . 2>/dev/null | awk 'NR == 2 { print $4 }')
  [ -n "$k" ] || k=$(stat -f -c '%a %S' . 2>/dev/null | awk '{ print int($1 * $2 / 1024) }')
  echo "space $k"
  rm -rf -- "$s"
  ) || f=1
  shift 2
done
exit $f
