# Settles an upload whose placing may have been cut off. Prints "gone" when the placing ended
# with every item in place, "unstarted" when it had not begun (then it never will, and what was
# staged is removed), "nofolder" when the target folder is gone, else the placing's report once
# it ended or after a short wait, then "where" and the target folder's absolute path followed
# by "x". Values: quorvel_name (the hidden folder).
#
# A placing that still runs is waited for a while (with whole-second sleeps where sleep takes no
# fractions).
: "${quorvel_name:?}"
quorvel_into || { echo nofolder; exit 0; }
s=$quorvel_name
if [ ! -e "$s" ] && [ ! -L "$s" ]; then echo gone; exit 0; fi
if mkdir -- "$s/placing" 2>/dev/null; then
  rm -rf -- "$s" && echo unstarted || echo unstarted-left
  exit 0
fi
i=0
while ! grep -q -x end "$s/placing/report" 2>/dev/null && [ "$i" -lt 50 ]; do
  sleep 0.2 2>/dev/null || sleep 1
  i=$((i + 1))
done
cat "$s/placing/report" 2>/dev/null
echo where
printf '%sx' "$PWD"
