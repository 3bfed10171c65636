# Clears the environment of an unasked command (UnaskedRun). The environment the agent inherits
# may name programs a reading program starts (pagers, editors, diff programs, LESSOPEN, git's
# own variables, which outrank its files: GIT_EXTERNAL_DIFF, GIT_CONFIG_PARAMETERS,
# GIT_EXEC_PATH) and files it writes (GIT_TRACE and the other *TRACE* variables,
# SSLKEYLOGFILE). Every variable whose name matches is unset before the command: the names come
# from `export -p` (a line for each variable begins with its name, whatever its value holds; a
# value that looks like such a line only unsets one more). No here-document: bash writes a long
# one to a temporary file.
quorvel_env=$(export -p)
IFS='
'
set -f
for quorvel_line in $quorvel_env; do
case $quorvel_line in
'export '*|'declare -x '*|'typeset -x '*) quorvel_line=${quorvel_line#* } quorvel_line=${quorvel_line#-x } ;;
*) continue ;;
esac
quorvel_line=${quorvel_line%%=*}
case $quorvel_line in
GIT_*|*PAGER*|*EDITOR*|VISUAL|BROWSER|LESS*|*TRACE*|*DIFF*|SSLKEYLOGFILE|BASH_ENV|PERL5OPT|NODE_OPTIONS|RUBYOPT|PYTHONSTARTUP) unset "$quorvel_line" 2>/dev/null ;;
esac
done
set +f
unset IFS quorvel_env quorvel_line
