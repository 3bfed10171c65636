# Adds the public key quorvel_key_line to ~/.ssh/authorized_keys on the host unless a line
# there that is no comment holds its key quorvel_key_blob already; prints quorvel_present or
# quorvel_added last (SSHKeyInstall).
: "${quorvel_key_line:?}" "${quorvel_key_blob:?}" "${quorvel_present:?}" "${quorvel_added:?}"
cd || exit 1
umask 077
mkdir -p .ssh || exit 1
if [ -f .ssh/authorized_keys ] && grep -v '^[[:space:]]*#' .ssh/authorized_keys | grep -qF "$quorvel_key_blob"; then
  echo "$quorvel_present"
  exit 0
fi
if [ -s .ssh/authorized_keys ] && [ -n "$(tail -c 1 .ssh/authorized_keys)" ]; then
  echo >> .ssh/authorized_keys || exit 1
fi
printf '%s\n' "$quorvel_key_line" >> .ssh/authorized_keys || exit 1
if type restorecon >/dev/null 2>&1; then restorecon -F .ssh .ssh/authorized_keys >/dev/null 2>&1; fi
echo "$quorvel_added"
