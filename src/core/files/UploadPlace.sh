# Moves each staged item of an upload to its name in the target folder. Values: quorvel_name
# (the hidden folder). Arguments: four for each item, in order: its staged path, its name, what
# it may do to an item of that name (0: leave it, 1: replace a file's contents, 2: replace it),
# and for 2 what must still stand under the name (as quorvel_standing tells it when the user
# chose to replace it; empty: whatever stands there). It reports each item by its number,
# "placed N", "taken N" (an item took the name meanwhile), "notfile N" (an edit's file is a
# file no more), "changed N" (what stands under the name is not what the user chose to
# replace), "kept N" (the old item could not be put back and stays in the hidden folder as
# old-N) or "failed N", then "end", on its output and in the hidden folder's placing/report,
# where the settling step reads it.
#
# One block, so sh has read all of it before anything runs, and hang-ups and a lost client do
# not stop it halfway: once started, every item is placed. Whoever makes placing/ first in the
# hidden folder owns it: this script, or a removal or a look after a cut, which then knows that
# nothing was placed and nothing will be.
#
# A name is taken with mv -n -T, which never moves into a folder that took the name meanwhile
# nor over anything there. A file over a file is renamed over the real file a link leads to,
# from beside it (mv copies across file systems, still under a hidden name); owner before mode,
# as chown clears the set-id bits. Anything else swaps: the old item into the hidden folder as
# old-N, the new one to its name, and only then the old one is let go (gone-N); when the new one
# could not take the name, the old one goes back, and when that fails too it stays as old-N,
# which no clean-up removes. The old items go after the answer, so a big folder does not hold
# it up.
{
trap '' HUP INT TERM PIPE
: "${quorvel_name:?}"
quorvel_into || exit 1
s=$quorvel_name
mkdir -- "$s/placing" 2>/dev/null || { echo unplaced; exit 3; }
f=0
note() { echo "$1" >>"$s/placing/report"; echo "$1"; }
present() { [ -e "$1" ] || [ -L "$1" ]; }
put() {
  mv -n -T -- "$1" "$2" || :
  present "$1" || return 0
  present "$2" && return 2
  return 1
}
place() {
  if ! present "$2"; then
    put "$1" "$2"
    case $? in 0) note "placed $4"; return 0 ;; 1) return 1 ;; esac
  fi
  if [ "$3" = 0 ]; then note "taken $4"; return 0; fi
  if [ "$3" = 2 ] && [ -n "$5" ] && [ "$(quorvel_standing "$2")" != "$5" ]; then
    note "changed $4"; return 0
  fi
  if [ -f "$2" ] && [ -f "$1" ]; then
    r=$(readlink -f -- "$2" && echo x) || return 1
    r=${r%?x}
    h="${r%/*}/$s-file"
    chmod 600 -- "$1" && mv -f -T -- "$1" "$h" || return 1
    o=$(stat -c %u:%g -- "$r") && { chown -- "$o" "$h" 2>/dev/null || chgrp -- "${o#*:}" "$h" 2>/dev/null; }
    if m=$(stat -c %a -- "$r") && chmod -- "$m" "$h" && mv -f -T -- "$h" "$r"; then
      note "placed $4"; return 0
    fi
    rm -f -- "$h"
    return 1
  fi
  if [ "$3" = 1 ]; then note "notfile $4"; return 0; fi
  mv -T -- "$2" "$s/old-$4" || return 1
  if put "$1" "$2"; then
    mv -T -- "$s/old-$4" "$s/gone-$4"
    note "placed $4"; return 0
  fi
  put "$s/old-$4" "$2" && return 1
  note "kept $4"
  return 1
}
quorvel_item=0
while [ $# -ge 4 ]; do
  place "$1" "$2" "$3" "$quorvel_item" "$4" || { f=1; note "failed $quorvel_item"; }
  shift 4
  quorvel_item=$((quorvel_item + 1))
done
# Every item in place: the hidden folder goes, with the old items after the answer. Otherwise
# it stays for the uploader, who reads the report and removes it, or for the user where it
# keeps an old item.
note end
if [ "$f" = 0 ] && ! grep -q -v -x -e 'placed [0-9]*' -e end "$s/placing/report"; then
  set -- "$s"/gone-*
  if [ -e "$1" ] || [ -L "$1" ]; then
    mv -T -- "$s" "$s-gone" && { (rm -rf -- "$s-gone") </dev/null >/dev/null 2>&1 & }
  else
    rm -rf -- "$s"
  fi
fi
exit "$f"
}
