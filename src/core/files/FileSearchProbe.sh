# Names the search tool the host has: spotlight, plocate, locate, else find (FileSearch).
if command -v mdfind >/dev/null 2>&1; then echo spotlight
elif command -v plocate >/dev/null 2>&1; then echo plocate
elif command -v locate >/dev/null 2>&1; then echo locate
else echo find; fi
