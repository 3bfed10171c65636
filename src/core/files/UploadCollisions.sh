# Finds the names an upload would take that are taken in its target folder. Arguments: three for
# each item, in order: its name, and the name's stem and extension, between which a number
# goes. For each taken name it prints the item's number, the first number that makes a free
# name and what stands under the name now ("2 1 file": item 2 would be "name (1).ext", and a
# file has its name).
quorvel_into || exit 1
taken() { [ -e "$1" ] || [ -L "$1" ]; }
check() { if taken "$2"; then n=1; while taken "$3 ($n)$4"; do n=$((n+1)); done; echo "$1 $n $(quorvel_standing "$2")"; fi; }
quorvel_item=0
while [ $# -ge 3 ]; do
  check "$quorvel_item" "$1" "$2" "$3"
  shift 3
  quorvel_item=$((quorvel_item + 1))
done
