# The prelude of an unasked command that runs git (UnaskedRun). Names that a file chose are only
# ever passed on as values, never as code. A git that does not read its configuration from the
# environment (before 2.31) is not run at all. Values: quorvel_git_leading (git's options that
# may come before its subcommand, as a case pattern: -P|--no-pager), quorvel_git_by_path (1
# where the command runs git named by its path in a form that shows diffs: that git cannot be
# asked to leave the repository's diff programs out, so a repository that names one stops it).
# Needs quorvel_cannot_vouch (UnaskedRefusal.sh).
#
# git passes that configuration on to the git it starts in a submodule, where it outranks the
# submodule's own files just the same; so the program-naming keys of every submodule that the
# work tree holds (nested ones too) are switched off alike, and git status still reports on
# submodules as usual. Leaving submodules out (--ignore-submodules) would not hold: a later
# option or a submodule's ignore setting in .gitmodules turns descending back on. A submodule
# whose configuration cannot be read, or whose name this reading cannot follow, stops the run.
: "${quorvel_git_leading:?}" "${quorvel_git_by_path?}"
quorvel_diff_named=
if command -v git >/dev/null 2>&1; then
quorvel_n=0
quorvel_set() { eval "GIT_CONFIG_KEY_$quorvel_n=\$1 GIT_CONFIG_VALUE_$quorvel_n=\$2; export GIT_CONFIG_KEY_$quorvel_n GIT_CONFIG_VALUE_$quorvel_n"; quorvel_n=$((quorvel_n + 1)); }
# Switches off the program-naming keys that the repository at $1 reads; false when its
# configuration could not be read (1 is git's answer for no key found).
quorvel_switch_off() {
quorvel_keys=$(GIT_CONFIG_COUNT=0 git -C "$1" config --name-only --get-regexp '^(filter\..+\.(clean|smudge|process|required)|diff\..+\.(command|textconv)|diff\.external|core\.alternaterefscommand|merge\..+\.driver|pager\..+|(man|browser|difftool|mergetool)\..+\.(cmd|path)|protocol\..+\.allow|remote\..+\.(uploadpack|receivepack|proxy))$' 2>/dev/null </dev/null)
quorvel_read=$?
while IFS= read -r quorvel_key; do
case $quorvel_key in
'') ;;
*.required|pager.*) quorvel_set "$quorvel_key" false ;;
protocol.*) quorvel_set "$quorvel_key" never ;;
diff.*) quorvel_diff_named=1; quorvel_set "$quorvel_key" '' ;;
*) quorvel_set "$quorvel_key" '' ;;
esac
done <<QUORVEL_KEYS
$quorvel_keys
QUORVEL_KEYS
[ "$quorvel_read" -le 1 ]
}
quorvel_switch_off .
quorvel_set core.fsmonitor false
quorvel_set core.hooksPath /dev/null
quorvel_set core.pager cat
quorvel_set core.sshCommand ''
quorvel_set core.gitProxy none
quorvel_set core.askPass ''
quorvel_set credential.helper ''
quorvel_set diff.autoRefreshIndex false
quorvel_set diff.submodule short
quorvel_set log.showSignature false
quorvel_set gpg.program ''
quorvel_set gpg.openpgp.program ''
quorvel_set gpg.x509.program ''
quorvel_set gpg.ssh.program ''
quorvel_set help.format man
quorvel_set man.viewer man
quorvel_set protocol.allow never
export GIT_CONFIG_COUNT=$quorvel_n GIT_OPTIONAL_LOCKS=0
if [ "$(git config --get core.hooksPath)" != /dev/null ]; then
quorvel_cannot_vouch 'This git cannot be run without asking: it needs to be version 2.31 or later.'
fi
quorvel_refuse() {
quorvel_cannot_vouch 'This git repository cannot be read without asking: the configuration of one of its submodules could not be read.'
}
if [ "$(git rev-parse --is-inside-work-tree 2>/dev/null </dev/null)" = true ]; then
quorvel_nl='
'
quorvel_todo=$(git rev-parse --show-cdup </dev/null).
quorvel_count=0
while [ -n "$quorvel_todo" ]; do
quorvel_dir=${quorvel_todo%%"$quorvel_nl"*}
case $quorvel_todo in
*"$quorvel_nl"*) quorvel_todo=${quorvel_todo#*"$quorvel_nl"} ;;
*) quorvel_todo= ;;
esac
quorvel_links=$({ git -C "$quorvel_dir" -c core.quotePath=false ls-files --stage </dev/null || echo failed; } | grep -e '^160000 ' -e '^failed$')
while IFS= read -r quorvel_line; do
case $quorvel_line in
'') continue ;;
failed) quorvel_refuse ;;
esac
quorvel_path=${quorvel_line#*	}
case $quorvel_path in \"*) quorvel_refuse ;; esac
quorvel_module=$quorvel_dir/$quorvel_path
[ -e "$quorvel_module/.git" ] || continue
quorvel_count=$((quorvel_count + 1))
[ "$quorvel_count" -le 500 ] || quorvel_refuse
quorvel_switch_off "$quorvel_module" || quorvel_refuse
quorvel_todo=$quorvel_todo${quorvel_todo:+$quorvel_nl}$quorvel_module
done <<QUORVEL_LINKS
$quorvel_links
QUORVEL_LINKS
done
export GIT_CONFIG_COUNT=$quorvel_n
fi
unset -f quorvel_set quorvel_switch_off quorvel_refuse
# git's options that may come before its subcommand, as the pattern of a case.
eval "quorvel_git_leading_option() { case \$1 in $quorvel_git_leading) return 0 ;; esac; return 1; }"
unset quorvel_n quorvel_keys quorvel_key quorvel_read quorvel_nl quorvel_todo quorvel_count quorvel_dir quorvel_links quorvel_line quorvel_path quorvel_module
# git's options before its subcommand are passed over; right after the subcommand (reflog show,
# stash show and stash list are two words) come the options that keep another program from
# showing the diff or converting the text, and a submodule diff is refused: it runs git in
# whatever repository a commit's submodule path holds now, listed in the work tree or not.
# Every argument is passed on by its position, never as text.
git() {
quorvel_at=1
while [ "$quorvel_at" -le $# ]; do
eval "quorvel_word=\${$quorvel_at}"
# shellcheck disable=SC2154 # quorvel_word is set by the eval above
quorvel_git_leading_option "$quorvel_word" || break
quorvel_at=$((quorvel_at + 1))
done
eval "quorvel_sub=\${$quorvel_at-} quorvel_verb=\${$((quorvel_at + 1))-}"
quorvel_extra=
# shellcheck disable=SC2154 # quorvel_sub and quorvel_verb are set by the eval above
case $quorvel_sub in
diff|log|show|whatchanged) quorvel_extra='--no-ext-diff --no-textconv' ;;
reflog) [ "$quorvel_verb" != show ] || quorvel_at=$((quorvel_at + 1)); quorvel_extra='--no-ext-diff --no-textconv' ;;
stash) case $quorvel_verb in show|list) quorvel_at=$((quorvel_at + 1)); quorvel_extra='--no-ext-diff --no-textconv' ;; esac ;;
blame) quorvel_extra=--no-textconv ;;
esac
quorvel_args=
quorvel_i=1
while [ "$quorvel_i" -le $# ]; do
eval "quorvel_word=\${$quorvel_i}"
if [ "$quorvel_i" -gt "$quorvel_at" ] && [ -n "$quorvel_extra" ]; then
case $quorvel_word in
--) quorvel_extra= ;;
--submodule=diff) echo 'This git command has to be asked about: it shows submodule changes with the submodule'\''s own programs.' >&2; return 1 ;;
esac
fi
quorvel_args="$quorvel_args \"\${$quorvel_i}\""
[ "$quorvel_i" != "$quorvel_at" ] || quorvel_args="$quorvel_args $quorvel_extra"
quorvel_i=$((quorvel_i + 1))
done
eval "command git$quorvel_args"
}
fi
[ -z "$quorvel_git_by_path" ] || [ -z "$quorvel_diff_named" ] || quorvel_cannot_vouch 'git named by its path would show diffs with the programs this repository names.'
unset quorvel_git_leading quorvel_git_by_path
