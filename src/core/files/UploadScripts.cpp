#include "core/files/UploadScripts.h"

#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/ShellQuoting.h"

namespace quorvel {

namespace {

std::string stagedPath(const StagedUpload::Place& place, std::size_t group,
                       const StagedUpload::Item& item) {
    return place.name + "/" + std::to_string(group) + "/" + StagedUpload::sourceName(item.file);
}

}  // namespace

std::string UploadScripts::changeDirectory(const std::string& folder) {
    if (folder.empty() || folder == "~") return "cd || exit 1\n";
    if (folder.rfind("~/", 0) == 0)
        return "cd ~/" + ShellQuoting::quoted(folder.substr(2)) + " || exit 1\n";
    return "cd -- " + ShellQuoting::quoted(folder) + " || exit 1\n";
}

std::string UploadScripts::prepare(const StagedUpload::Place& place, std::size_t groupCount) {
    const auto name = ShellQuoting::quoted(place.name);
    // Only folders of this user that nothing was written into for a while: a running copy
    // writes into its own all the time. One that keeps an old item its placing could not put
    // back holds the user's data and stays. find is trusted only when it read everything.
    std::string script = "umask 077\n" + changeDirectory(place.folder) + "for q in " +
                         StagedUpload::kPrefix +
                         "*; do\n"
                         "  [ -O \"$q\" ] && [ ! -L \"$q\" ] || continue\n"
                         "  set -- \"$q\"/old-*\n"
                         "  [ -e \"$1\" ] || [ -L \"$1\" ] && continue\n"
                         "  f=$(find \"$q\" -mmin -" +
                         std::to_string(StagedUpload::kStaleMinutes) +
                         " 2>/dev/null) && [ -z \"$f\" ] && rm -rf -- \"$q\" 2>/dev/null\n"
                         "done\n"
                         "mkdir -- " +
                         name + " || exit 1\n";
    for (std::size_t group = 0; group < groupCount; ++group)
        script += "mkdir -- " + name + "/" + std::to_string(group) + " || exit 1\n";
    return script + "printf '%sx' \"$PWD\"\n";
}

std::string UploadScripts::finish(const StagedUpload::Place& place,
                                  const std::vector<StagedUpload::Item>& items,
                                  const std::vector<std::size_t>& groups) {
    // One block, so sh has read all of it before anything runs, and hang-ups and a lost
    // client do not stop it halfway: once started, every item is placed. Whoever makes
    // placing/ first in the hidden folder owns it: this script, or a removal or a look after a
    // cut, which then knows that nothing was placed and nothing will be.
    //
    // A name is taken with mv -n -T, which never moves into a folder that took the name
    // meanwhile nor over anything there. A file over a file is renamed over the real file a
    // link leads to, from beside it (mv copies across file systems, still under a hidden
    // name); owner before mode, as chown clears the set-id bits. Anything else swaps: the old
    // item into the hidden folder as old-N, the new one to its name, and only then the old one
    // is let go (gone-N); when the new one could not take the name, the old one goes back,
    // and when that fails too it stays as old-N, which no clean-up removes. The old items go
    // after the answer, so a big folder does not hold it up.
    std::string script =
        "{\n"
        "trap '' HUP INT TERM PIPE\n" +
        changeDirectory(place.folder) + "s=" + ShellQuoting::quoted(place.name) +
        "\n"
        "mkdir -- \"$s/placing\" 2>/dev/null || { echo unplaced; exit 3; }\n"
        "f=0\n"
        "note() { echo \"$1\" >>\"$s/placing/report\"; echo \"$1\"; }\n"
        "present() { [ -e \"$1\" ] || [ -L \"$1\" ]; }\n"
        "put() {\n"
        "  mv -n -T -- \"$1\" \"$2\" || :\n"
        "  present \"$1\" || return 0\n"
        "  present \"$2\" && return 2\n"
        "  return 1\n"
        "}\n"
        "place() {\n"
        "  if ! present \"$2\"; then\n"
        "    put \"$1\" \"$2\"\n"
        "    case $? in 0) note \"placed $4\"; return 0 ;; 1) return 1 ;; esac\n"
        "  fi\n"
        "  if [ \"$3\" = 0 ]; then note \"taken $4\"; return 0; fi\n"
        "  if [ -f \"$2\" ] && [ -f \"$1\" ]; then\n"
        "    r=$(readlink -f -- \"$2\" && echo x) || return 1\n"
        "    r=${r%?x}\n"
        "    h=\"${r%/*}/$s-file\"\n"
        "    chmod 600 -- \"$1\" && mv -f -T -- \"$1\" \"$h\" || return 1\n"
        "    o=$(stat -c %u:%g -- \"$r\") && { chown -- \"$o\" \"$h\" 2>/dev/null || "
        "chgrp -- \"${o#*:}\" \"$h\" 2>/dev/null; }\n"
        "    if m=$(stat -c %a -- \"$r\") && chmod -- \"$m\" \"$h\" && mv -f -T -- \"$h\" \"$r\"; "
        "then\n"
        "      note \"placed $4\"; return 0\n"
        "    fi\n"
        "    rm -f -- \"$h\"\n"
        "    return 1\n"
        "  fi\n"
        "  if [ \"$3\" = 1 ]; then note \"notfile $4\"; return 0; fi\n"
        "  mv -T -- \"$2\" \"$s/old-$4\" || return 1\n"
        "  if put \"$1\" \"$2\"; then\n"
        "    mv -T -- \"$s/old-$4\" \"$s/gone-$4\"\n"
        "    note \"placed $4\"; return 0\n"
        "  fi\n"
        "  put \"$s/old-$4\" \"$2\" && return 1\n"
        "  note \"kept $4\"\n"
        "  return 1\n"
        "}\n";
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const auto number = std::to_string(index);
        script += "place " + ShellQuoting::quoted(stagedPath(place, groups[index], item)) + " " +
                  ShellQuoting::quoted(item.targetName) + " " +
                  std::to_string(static_cast<int>(item.replaces)) + " " + number +
                  " || { f=1; note \"failed " + number + "\"; }\n";
    }
    // Every item in place: the hidden folder goes, with the old items after the answer.
    // Otherwise it stays for the uploader, who reads the report and removes it, or for the
    // user where it keeps an old item.
    return script +
           "note end\n"
           "if [ \"$f\" = 0 ] && ! grep -q -v -x -e 'placed [0-9]*' -e end "
           "\"$s/placing/report\"; then\n"
           "  set -- \"$s\"/gone-*\n"
           "  if [ -e \"$1\" ] || [ -L \"$1\" ]; then\n"
           "    mv -T -- \"$s\" \"$s-gone\" && { (rm -rf -- \"$s-gone\") </dev/null >/dev/null "
           "2>&1 & }\n"
           "  else\n"
           "    rm -rf -- \"$s\"\n"
           "  fi\n"
           "fi\n"
           "exit \"$f\"\n"
           "}\n";
}

std::string UploadScripts::settle(const StagedUpload::Place& place) {
    // A placing that still runs is waited for a while (with whole-second sleeps where sleep
    // takes no fractions).
    auto into = changeDirectory(place.folder);
    into.replace(into.rfind("exit 1"), 6, "{ echo nofolder; exit 0; }");
    return into + "s=" + ShellQuoting::quoted(place.name) +
           "\n"
           "if [ ! -e \"$s\" ] && [ ! -L \"$s\" ]; then echo gone; exit 0; fi\n"
           "if mkdir -- \"$s/placing\" 2>/dev/null; then\n"
           "  rm -rf -- \"$s\" && echo unstarted || echo unstarted-left\n"
           "  exit 0\n"
           "fi\n"
           "i=0\n"
           "while ! grep -q -x end \"$s/placing/report\" 2>/dev/null && [ \"$i\" -lt 50 ]; do\n"
           "  sleep 0.2 2>/dev/null || sleep 1\n"
           "  i=$((i + 1))\n"
           "done\n"
           "cat \"$s/placing/report\" 2>/dev/null\n"
           "echo where\n"
           "printf '%sx' \"$PWD\"\n";
}

std::string UploadScripts::removal(const std::vector<StagedUpload::Place>& places,
                                   const std::optional<std::string>& waitFor) {
    std::string script = "f=0\n";
    if (waitFor) {
        // Until the run's processes ended (a watcher on the host ends them as their
        // connection goes, and then itself), for up to eight seconds.
        script +=
            "i=0\n"
            "while " +
            RemoteToolRunner::runStillThereCommand(*waitFor) +
            "; do\n"
            "  if [ \"$i\" -ge 80 ]; then echo busy; exit 1; fi\n"
            "  sleep 0.1 2>/dev/null || sleep 1\n"
            "  i=$((i + 1))\n"
            "done\n";
    }
    // A folder that is gone holds nothing of ours any more; one whose placing runs, or that
    // keeps an old item, is the placing's. Claiming placing/ first keeps a placing from
    // starting under the removal.
    for (const auto& place : places) {
        auto into = changeDirectory(place.folder);
        into.replace(into.rfind("exit 1"), 6, "exit 0");
        const auto name = ShellQuoting::quoted(place.name);
        script += "(\n" + into + "s=" + name +
                  "\n"
                  "[ -e \"$s\" ] || [ -L \"$s\" ] || exit 0\n"
                  "if ! mkdir -- \"$s/placing\" 2>/dev/null && [ -d \"$s/placing\" ]; then\n"
                  "  grep -q -x end \"$s/placing/report\" 2>/dev/null || exit 0\n"
                  "  set -- \"$s\"/old-*\n"
                  "  [ -e \"$1\" ] || [ -L \"$1\" ] && exit 0\n"
                  "fi\n"
                  // df reads /proc, which small hosts may not have; stat -f does not.
                  "k=$(df -P -k . 2>/dev/null | awk 'NR == 2 { print $4 }')\n"
                  "[ -n \"$k\" ] || k=$(stat -f -c '%a %S' . 2>/dev/null | "
                  "awk '{ print int($1 * $2 / 1024) }')\n"
                  "echo \"space $k\"\n"
                  "rm -rf -- \"$s\"\n"
                  ") || f=1\n";
    }
    return script + "exit $f\n";
}

}  // namespace quorvel
