# Measures the folder quorvel_folder with du, in KiB, at the lowest priority: a total ended by
# NUL where du can give one, as the folder's name may hold a line break (DirectorySizes).
# quorvel_du_nul=1 says an earlier run found that du can: it is not asked again.
: "${quorvel_folder?}"
if [ "${quorvel_du_nul:-}" = 1 ]; then exec nice -n 19 du -0skx -- "$quorvel_folder"
elif command -v taskpolicy >/dev/null 2>&1; then taskpolicy -b du -skx -- "$quorvel_folder"
elif du -0 -sk /dev/null >/dev/null 2>&1; then nice -n 19 du -0skx -- "$quorvel_folder"
else nice -n 19 du -skx -- "$quorvel_folder"; fi
