# Checks kubectl's configuration before an unasked command that runs it (UnaskedGuards). Every
# file of the configuration kubectl reads ($KUBECONFIG, a list, or ~/.kube/config) may name no
# credential plugin or auth provider (programs kubectl starts, or tokens it fetches from another
# host), no proxy, and only servers on this host, by a URL; in the cluster's own pods kubectl
# reaches the cluster without any file. kuberc preferences can add to any command. Needs
# quorvel_cannot_vouch (UnaskedRefusal.sh).
quorvel_list=${KUBECONFIG-}
[ -n "$quorvel_list" ] || quorvel_list=$HOME/.kube/config
[ -z "${KUBERNETES_SERVICE_HOST-}" ] || quorvel_cannot_vouch 'kubectl would reach the cluster that this host runs in.'
# shellcheck disable=SC2015 # the two tests are one condition
[ -z "${KUBERC-}" ] && [ ! -e "$HOME/.kube/kuberc" ] || quorvel_cannot_vouch 'kubectl has preferences (kuberc) that can change what it runs.'
while [ -n "$quorvel_list" ]; do
quorvel_file=${quorvel_list%%:*}
case $quorvel_list in *:*) quorvel_list=${quorvel_list#*:} ;; *) quorvel_list= ;; esac
[ -n "$quorvel_file" ] || continue
[ -e "$quorvel_file" ] || [ -h "$quorvel_file" ] || continue
# shellcheck disable=SC2015 # the two tests are one condition
[ -f "$quorvel_file" ] && [ -r "$quorvel_file" ] || quorvel_cannot_vouch 'The configuration of kubectl cannot be read here.'
! grep -q -i -e exec -e auth-provider -e proxy -- "$quorvel_file" || quorvel_cannot_vouch 'The configuration of kubectl names a program to start or another host.'
quorvel_found=$(grep -o -i -E 'server["'"'"']?[[:space:]]*:[[:space:]]*["'"'"']?[^"'"'"'[:space:],}]*' -- "$quorvel_file" | grep -v -e '://') || :
[ -z "$quorvel_found" ] || quorvel_cannot_vouch 'The configuration of kubectl names a server without its address.'
quorvel_found=$(grep -o -i -E '[a-z][a-z0-9+.-]*://[^/"'"'"'[:space:],}]*' -- "$quorvel_file" | grep -v -i -E '^https?://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]*)?$') || :
[ -z "$quorvel_found" ] || quorvel_cannot_vouch 'The configuration of kubectl names another host.'
done
unset quorvel_list quorvel_file quorvel_found
