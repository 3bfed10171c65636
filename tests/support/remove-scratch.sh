#!/bin/sh
# Removes a test run's scratch folder, first unmounting whatever a service mounted inside it (a
# FUSE file system such as the document portal's). Never fails: the caller's exit status is its
# tests'; a folder that cannot go is only reported. Usage: remove-scratch.sh FOLDER
folder=$1
[ -d "$folder" ] || exit 0
# Deepest first. Mount points are the fifth field of mountinfo.
awk -v root="$folder/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo 2>/dev/null |
  sort -r |
  while read -r mount; do
    fusermount3 -u -z "$mount" 2>/dev/null || fusermount -u -z "$mount" 2>/dev/null ||
      umount -l "$mount" 2>/dev/null || echo "could not unmount $mount" >&2
  done
rm -rf "$folder" 2>/dev/null || echo "could not remove $folder" >&2
exit 0
