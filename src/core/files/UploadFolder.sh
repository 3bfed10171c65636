# Goes into the folder of an upload step as the browser has it (quorvel_folder): empty for the
# login folder, "~" and "~/…" as the shell reads them, else the path itself. Put ahead of each
# step's script.
: "${quorvel_folder?}"
quorvel_into() {
# shellcheck disable=SC2088 # the patterns are the folder's own text, "~" and all
case $quorvel_folder in
'' | '~') cd || return ;;
'~/'*) cd ~/"${quorvel_folder#??}" || return ;;
*) cd -- "$quorvel_folder" || return ;;
esac
}
