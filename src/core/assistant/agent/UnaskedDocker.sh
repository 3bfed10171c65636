# Checks docker's configuration before an unasked command that runs it (UnaskedGuards): docker
# reaches the daemon that DOCKER_HOST or the chosen context names, so only a socket on this
# host will do, and only the default context. docker info and help run every CLI plugin (each a
# program of its own) to list it: where quorvel_lists_plugins is 1, there may be none. Needs
# quorvel_cannot_vouch (UnaskedRefusal.sh).
: "${quorvel_lists_plugins?}"
case ${DOCKER_HOST-} in ''|unix://*) ;; *) quorvel_cannot_vouch 'docker would reach a daemon on another host.' ;; esac
case ${DOCKER_CONTEXT-} in ''|default) ;; *) quorvel_cannot_vouch 'docker would use another context.' ;; esac
quorvel_docker=${DOCKER_CONFIG:-$HOME/.docker}
if [ -e "$quorvel_docker/config.json" ]; then
[ -r "$quorvel_docker/config.json" ] || quorvel_cannot_vouch 'The configuration of docker cannot be read here.'
quorvel_found=$(grep -o -E '"currentContext"[[:space:]]*:[[:space:]]*"[^"]*"' -- "$quorvel_docker/config.json" | grep -v -E ':[[:space:]]*"(default)?"$') || :
[ -z "$quorvel_found" ] || quorvel_cannot_vouch 'docker would use another context.'
fi
if [ -n "$quorvel_lists_plugins" ]; then
for quorvel_plugin in "$quorvel_docker"/cli-plugins/docker-* /usr/local/lib/docker/cli-plugins/docker-* /usr/local/libexec/docker/cli-plugins/docker-* /usr/lib/docker/cli-plugins/docker-* /usr/libexec/docker/cli-plugins/docker-*; do
[ -e "$quorvel_plugin" ] || [ -h "$quorvel_plugin" ] || continue
quorvel_cannot_vouch 'docker would start its CLI plugins.'
done
! grep -q -s -e cliPluginsExtraDirs -- "$quorvel_docker/config.json" || quorvel_cannot_vouch 'docker would start its CLI plugins.'
fi
unset quorvel_docker quorvel_found quorvel_plugin quorvel_lists_plugins
