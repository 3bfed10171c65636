# Finds the paths whose names hold quorvel_term with quorvel_backend (as FileSearchProbe.sh names
# it), at most quorvel_most of them: NUL-ended where head can count them (a name may hold a line
# break), else one a line.
: "${quorvel_backend:?}" "${quorvel_term?}" "${quorvel_most:?}"
quorvel_hits() {
case $quorvel_backend in
spotlight)
  if [ "$1" = nul ]; then mdfind -0 -name "$quorvel_term"; else mdfind -name "$quorvel_term"; fi ;;
plocate | locate)
  if [ "$1" = nul ]; then "$quorvel_backend" -0 -i -- "$quorvel_term"
  else "$quorvel_backend" -i -- "$quorvel_term"; fi ;;
*)
  if [ "$1" = nul ]; then
    find / \( -path /proc -o -path /sys -o -path /dev \) -prune -o -iname "*$quorvel_term*" -print0
  else
    find / \( -path /proc -o -path /sys -o -path /dev \) -prune -o -iname "*$quorvel_term*" -print
  fi ;;
esac
}
if head -z -n 1 </dev/null >/dev/null 2>&1; then quorvel_hits nul 2>/dev/null | head -z -n "$quorvel_most"
else quorvel_hits lines 2>/dev/null | head -n "$quorvel_most"; fi
