# Reports the names that an agent's command may read, in the folder its shell is in, and what
# the files among them hold (sent by NameLookup::script, which calls quorvel_word for each word
# of the command and quorvel_contents last; NameLookup::recheck calls quorvel_word again after
# the command, quietly, and quorvel_ids). Values: quorvel_most_files (the most files judged),
# quorvel_most_lines (the report's length NameLookup reads) and quorvel_pattern (the lines of
# the files that the secret rules pick, an extended regular expression for grep).
#
# quorvel_name reports one name ($1, as the command's shell has it): "L" and the path it has
# from the folder, "P" and the path with every link on its way followed, and for a name that is
# itself a link "P" and where the link leads; a regular file among them is kept for reading.
# Names that are not there are left out: nothing can read them. "U" where the host cannot tell.
# quorvel_tree also lists what a folder holds, links followed (but for git's own folders), each
# as "T" and its path from there, and for each link "R" and where it leads; up to one more name
# than the report takes; its files are kept too unless $2 is H. quorvel_word reports a word of
# the command: the name it is, the value after an option's "=", and what follows each letter of
# a cluster of short options. Files under /proc, /sys and /dev are judged by their names alone,
# and a tree whose files are read may hold no link to one (some never end).
#
# quorvel_contents then sends, after "E", the kept files that can be read by batches: their
# names ("F"), what they are ("K" a file: device, inode, size, and the times of their last change
# to the nanosecond where the host keeps them), "G", the lines that grep picks by
# $quorvel_pattern with the line after each, and grep's status ("S"); "Z" at the end.
# quorvel_ids shows what the kept files are again, as the "K" lines alone.
: "${quorvel_most_files:?}" "${quorvel_most_lines:?}" "${quorvel_pattern:?}"
quorvel_nl='
'
quorvel_cdpath=${CDPATH-}
CDPATH=
quorvel_start=$PWD
quorvel_last=
quorvel_n=0
quorvel_keep() {
[ -f "$1" ] || return 0
case $2 in /proc/*|/sys/*|/dev/*) return 0 ;; esac
quorvel_n=$((quorvel_n + 1))
eval "quorvel_c$quorvel_n=\$2"
}
quorvel_name() {
[ -e "$1" ] || [ -h "$1" ] || return 0
case $1 in *"$quorvel_nl"*) echo U; return 0 ;; esac
case $1 in /*) printf 'L%s\n' "$1" ;; *) printf 'L%s/%s\n' "$PWD" "$1" ;; esac
case $1 in */*) quorvel_dir=${1%/*} quorvel_base=${1##*/} ;; *) quorvel_dir=. quorvel_base=$1 ;; esac
case $quorvel_dir in '') quorvel_dir=/ ;; /*) ;; *) quorvel_dir=./$quorvel_dir ;; esac
if [ "$PWD//$quorvel_dir" != "$quorvel_last" ]; then
quorvel_last=$PWD//$quorvel_dir
quorvel_here=$PWD
cd -P -- "$quorvel_dir" 2>/dev/null || { quorvel_last=; echo U; return 0; }
quorvel_real=$PWD
cd -- "$quorvel_here" || { quorvel_last=; echo U; return 0; }
fi
quorvel_at=${quorvel_real%/}/$quorvel_base
printf 'P%s\n' "$quorvel_at"
if [ -h "$1" ]; then
# shellcheck disable=SC2015 # a link readlink cannot follow and an empty answer alike: cannot tell
quorvel_at=$(readlink -f -- "$1" 2>/dev/null) && [ -n "$quorvel_at" ] || { echo U; return 0; }
printf 'P%s\n' "$quorvel_at"
fi
quorvel_keep "$1" "$quorvel_at"
}
quorvel_tree() {
quorvel_name "$1"
[ -d "$1" ] || return 0
case $1 in /*) quorvel_root=$1 ;; *) quorvel_root=./$1 ;; esac
quorvel_root=$(cd -P -- "$quorvel_root" 2>/dev/null && pwd -P) || { echo U; return 0; }
quorvel_list=$(cd -- "$quorvel_root" && find -L . -name .git -prune -o -print 2>/dev/null | head -n $((quorvel_most_lines + 1)))
IFS=$quorvel_nl
set -f
for quorvel_line in $quorvel_list; do
case $quorvel_line in .|./*) ;; *) echo U; continue ;; esac
printf 'T%s\n' "$quorvel_line"
quorvel_at=${quorvel_root%/}/${quorvel_line#./}
if [ -h "$quorvel_at" ]; then
# shellcheck disable=SC2015 # as in quorvel_name
quorvel_link=$(readlink -f -- "$quorvel_at" 2>/dev/null) && [ -n "$quorvel_link" ] || { echo U; continue; }
printf 'R%s\n' "$quorvel_link"
case $2:$quorvel_link in T:/proc/*|T:/sys/*|T:/dev/*) echo U ;; esac
fi
[ "$2" != T ] || quorvel_keep "$quorvel_at" "$quorvel_at"
done
set +f
unset IFS
}
quorvel_word() {
case $1 in T|H) quorvel_tree "$2" "$1" ;; *) quorvel_name "$2" ;; esac
case $2 in *=*) quorvel_name "${2#*=}" ;; esac
case $2 in -[!-]?*)
quorvel_w=${2#-?}
while [ -n "$quorvel_w" ]; do quorvel_name "$quorvel_w"; quorvel_w=${quorvel_w#?}; done ;;
esac
}
quorvel_in() {
CDPATH=$quorvel_cdpath
cd -- "$1" >/dev/null 2>&1 || { CDPATH=; echo U; return 1; }
CDPATH=
quorvel_last=
}
quorvel_back() {
cd -- "$quorvel_start" >/dev/null 2>&1 || echo U
quorvel_last=
}
quorvel_batches() {
quorvel_i=1
while [ "$quorvel_i" -le "$quorvel_n" ]; do quorvel_batch "$1"; done
}
# Up to 256 kept files that can be read: $1 runs on them after their "K" lines (and their "F"
# lines, unless $1 is ":"). The list is put together as one text and set once: "set --" a name at
# a time would take time that grows with the square of their number.
quorvel_batch() {
quorvel_do=$1 quorvel_args='' quorvel_k=0 quorvel_f=''
while [ "$quorvel_i" -le "$quorvel_n" ] && [ "$quorvel_k" -lt 256 ]; do
eval "quorvel_f=\$quorvel_c$quorvel_i"
quorvel_i=$((quorvel_i + 1)) quorvel_k=$((quorvel_k + 1))
[ -r "$quorvel_f" ] || continue
[ "$quorvel_do" = : ] || printf 'F%s\n' "$quorvel_f"
quorvel_args="$quorvel_args \"\$quorvel_c$((quorvel_i - 1))\""
done
eval "set -- $quorvel_args"
# GNU and BusyBox stat take -c, BSD's -f.
[ $# -eq 0 ] || stat -L -c 'K%d:%i:%s:%y:%z' -- "$@" 2>/dev/null ||
  stat -L -f 'K%d:%i:%z:%Fm:%Fc' -- "$@" 2>/dev/null
"$quorvel_do" "$@"
}
quorvel_filter() {
echo G
quorvel_s=1
[ $# -eq 0 ] || { LC_ALL=C grep -n -a -A 1 -E -e "$quorvel_pattern" -- /dev/null "$@" 2>/dev/null; quorvel_s=$?; }
echo "S$quorvel_s"
}
quorvel_ids() {
[ "$quorvel_n" -le "$quorvel_most_files" ] || return 0
quorvel_batches :
}
quorvel_contents() {
command -v grep >/dev/null 2>&1 && command -v find >/dev/null 2>&1 && command -v stat >/dev/null 2>&1 || echo U
[ "$quorvel_n" -le "$quorvel_most_files" ] || echo U
echo E
[ "$quorvel_n" -gt 0 ] && [ "$quorvel_n" -le "$quorvel_most_files" ] || return 0
quorvel_batches quorvel_filter
echo Z
}
