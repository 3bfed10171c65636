# Makes the hidden folder of an upload (quorvel_name) in its target folder, with quorvel_groups
# folders 0, 1 … in it, after removing stale ones, and prints the target folder's absolute path
# followed by "x". Values: quorvel_prefix (every hidden folder's), quorvel_letters (how many
# letters and digits follow it), quorvel_stale_minutes.
#
# Only what an upload made goes: a folder named as the program names them (the prefix and its
# letters and digits, perhaps with "-gone" after them, as a placing leaves it on its way out)
# that holds the mark made with it, its own name. A folder of the user's that merely starts
# alike has neither. Of those, only folders of this user that nothing was written into for a
# while: a running copy writes into its own all the time. One that keeps an old item its
# placing could not put back holds the user's data and stays. find is trusted only when it read
# everything.
: "${quorvel_name:?}" "${quorvel_groups:?}" "${quorvel_prefix:?}" "${quorvel_letters:?}"
: "${quorvel_stale_minutes:?}"
umask 077
quorvel_into || exit 1
for q in "$quorvel_prefix"*; do
  n=${q%-gone}
  n=${n#"$quorvel_prefix"}
  [ "${#n}" -eq "$quorvel_letters" ] || continue
  case $n in *[!0-9A-Za-z]*) continue ;; esac
  if ! { [ -O "$q" ] && [ -d "$q" ] && [ ! -L "$q" ] && [ -f "$q/mark" ] && [ ! -L "$q/mark" ] &&
    [ "$(cat "$q/mark" 2>/dev/null)" = "${q%-gone}" ]; }; then
    continue
  fi
  set -- "$q"/old-*
  [ -e "$1" ] || [ -L "$1" ] && continue
  f=$(find "$q" -mmin -"$quorvel_stale_minutes" 2>/dev/null) && [ -z "$f" ] && rm -rf -- "$q" 2>/dev/null
done
mkdir -- "$quorvel_name" || exit 1
printf '%s\n' "$quorvel_name" >"$quorvel_name/mark" || exit 1
quorvel_group=0
while [ "$quorvel_group" -lt "$quorvel_groups" ]; do
  mkdir -- "$quorvel_name/$quorvel_group" || exit 1
  quorvel_group=$((quorvel_group + 1))
done
printf '%sx' "$PWD"
