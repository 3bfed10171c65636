# Goes into the folder of an upload step as the browser has it (quorvel_folder): empty for the
# login folder, "~" and "~/…" as the shell reads them, else the path itself; and tells what
# stands under a name. Put ahead of each step's script.
: "${quorvel_folder?}"
quorvel_into() {
# shellcheck disable=SC2088 # the patterns are the folder's own text, "~" and all
case $quorvel_folder in
'' | '~') cd || return ;;
'~/'*) cd ~/"${quorvel_folder#??}" || return ;;
*) cd -- "$quorvel_folder" || return ;;
esac
}

# What stands under a name, as the Replace question is asked about it and as the placing finds
# it: "file" for a file (through a link too), "folder:" and its inode number and birth time for
# a folder, else "other". A folder removed and made anew often gets the old one's number back,
# but not its birth time; where stat can't tell that, the number alone has to do.
quorvel_standing() {
  if [ -d "$1" ]; then
    quorvel_id=$(TZ=UTC0 stat -L -c '%i:%w' -- "$1" 2>/dev/null | tr ' ' _)
    case $quorvel_id in
    [0-9]*:[0-9]*) ;;
    *)
      quorvel_id=$(ls -d -i -L -- "$1" 2>/dev/null) || quorvel_id=
      quorvel_id=${quorvel_id#"${quorvel_id%%[0-9]*}"}
      quorvel_id=${quorvel_id%%[!0-9]*}
      ;;
    esac
    echo "folder:$quorvel_id"
  elif [ -f "$1" ]; then
    echo file
  else
    echo other
  fi
}
