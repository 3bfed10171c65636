# Makes the hidden folder of an upload (quorvel_name) in its target folder, with quorvel_groups
# folders 0, 1 … in it, after removing stale ones, and prints the target folder's absolute path
# followed by "x". Values: quorvel_prefix (every hidden folder's), quorvel_stale_minutes.
#
# Only folders of this user that nothing was written into for a while: a running copy writes
# into its own all the time. One that keeps an old item its placing could not put back holds
# the user's data and stays. find is trusted only when it read everything.
: "${quorvel_name:?}" "${quorvel_groups:?}" "${quorvel_prefix:?}" "${quorvel_stale_minutes:?}"
umask 077
quorvel_into || exit 1
for q in "$quorvel_prefix"*; do
  # shellcheck disable=SC2015 # continue as well when a test fails
  [ -O "$q" ] && [ ! -L "$q" ] || continue
  set -- "$q"/old-*
  [ -e "$1" ] || [ -L "$1" ] && continue
  f=$(find "$q" -mmin -"$quorvel_stale_minutes" 2>/dev/null) && [ -z "$f" ] && rm -rf -- "$q" 2>/dev/null
done
mkdir -- "$quorvel_name" || exit 1
quorvel_group=0
while [ "$quorvel_group" -lt "$quorvel_groups" ]; do
  mkdir -- "$quorvel_name/$quorvel_group" || exit 1
  quorvel_group=$((quorvel_group + 1))
done
printf '%sx' "$PWD"
