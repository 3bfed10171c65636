#include "core/assistant/agent/NameLookup.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/assistant/agent/CredentialPaths.h"
#include "core/ssh/CommandOutcome.h"

namespace quorvel::NameLookup {

namespace {

// Past this many lines the report is not read: the command reads too much to vouch for.
constexpr std::size_t kMostReportLines = 20000;

std::string singleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// A name as the shell would read it from the command: a leading "~" or $HOME still expanded,
// everything else taken as it is.
std::string literalWord(std::string_view name) {
    for (std::string_view home : {"$HOME", "${HOME}"})
        if (name.starts_with(home)) return "\"$HOME\"" + singleQuoted(name.substr(home.size()));
    if (name.starts_with("~")) {
        const auto slash = std::min(name.find('/'), name.size());
        const std::string_view user = name.substr(1, slash - 1);
        const bool plainUser =
            user.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyz"
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string_view::npos;
        if (plainUser) return std::string(name.substr(0, slash)) + singleQuoted(name.substr(slash));
    }
    return singleQuoted(name);
}

// Reports one name that the command may read ($1, as the command's shell has it in the
// current folder): "L" and the path it has from the folder the shell is in, "P" and the path
// with every link on its way followed, and for a name that is itself a link "P" and where the
// link leads. Names that are not there are left out: nothing can read them. "U" where the
// host cannot tell. quorvel_tree also lists what a folder holds, links followed (but for
// git's own folders), each as "T" and its path from there, and for each link "R" and where it
// leads; up to one more name than the report takes.
constexpr std::string_view kReportFunction = R"(quorvel_nl='
'
quorvel_last=
quorvel_tree() {
quorvel_name "$1"
[ -d "$1" ] || return 0
(cd -P -- "$1" 2>/dev/null || exit 0
find -L . -name .git -prune -o -print 2>/dev/null | head -n 20001 |
while IFS= read -r quorvel_line; do
printf 'T%s\n' "$quorvel_line"
[ -h "$quorvel_line" ] || continue
quorvel_link=$(readlink -f -- "$quorvel_line" 2>/dev/null) && [ -n "$quorvel_link" ] || { echo U; continue; }
printf 'R%s\n' "$quorvel_link"
done)
}
quorvel_name() {
[ -e "$1" ] || [ -h "$1" ] || return 0
case $1 in *"$quorvel_nl"*) echo U; return 0 ;; esac
case $1 in /*) printf 'L%s\n' "$1" ;; *) printf 'L%s/%s\n' "$PWD" "$1" ;; esac
case $1 in */*) quorvel_dir=${1%/*} quorvel_base=${1##*/} ;; *) quorvel_dir=. quorvel_base=$1 ;; esac
[ -n "$quorvel_dir" ] || quorvel_dir=/
if [ "$PWD//$quorvel_dir" != "$quorvel_last" ]; then
quorvel_last=$PWD//$quorvel_dir
quorvel_real=$(cd -P -- "$quorvel_dir" 2>/dev/null && pwd -P) || { quorvel_last=; echo U; return 0; }
fi
printf 'P%s/%s\n' "$quorvel_real" "$quorvel_base"
if [ -h "$1" ]; then
quorvel_link=$(readlink -f -- "$1" 2>/dev/null) && [ -n "$quorvel_link" ] || { echo U; return 0; }
printf 'P%s\n' "$quorvel_link"
fi
}
)";

}  // namespace

std::string script(const ReadNames& names) {
    std::string text(kReportFunction);
    for (std::size_t i = 0; i < names.names.size(); ++i) {
        const ReadName& name = names.names[i];
        const std::string report = name.wholeTree ? "quorvel_tree" : "quorvel_name";
        std::string lookUp = name.expands ? "for quorvel_f in " + name.word + "; do " + report +
                                                " \"$quorvel_f\"; done"
                                          : report + " " + literalWord(name.word);
        if (name.folder)
            lookUp = "(cd -- " + literalWord(*name.folder) +
                     " 2>/dev/null || { echo U; exit 0; }\n" + lookUp + "\n)";
        text += "echo I" + std::to_string(i) + "\n" + lookUp + "\n";
    }
    return text + "echo E\n";
}

bool vouches(const ReadNames& names, const CommandOutcome& outcome) {
    if (outcome.timedOut || outcome.status != 0) return false;
    const std::string& report = outcome.standardOutput;
    const ReadName* current = nullptr;
    std::string treeTop;  // the physical path of the folder whose tree is listed
    bool ended = false;
    std::size_t lines = 0;
    for (std::size_t from = 0; from < report.size();) {
        const auto end = std::min(report.find('\n', from), report.size());
        const std::string_view line = std::string_view(report).substr(from, end - from);
        from = end + 1;
        if (++lines > kMostReportLines || line.empty() || ended) return false;
        const std::string_view rest = line.substr(1);
        switch (line.front()) {
            case 'E':
                ended = true;
                break;
            case 'I': {
                const std::size_t index = std::strtoul(std::string(rest).c_str(), nullptr, 10);
                if (index >= names.names.size()) return false;
                current = &names.names[index];
                break;
            }
            case 'L':
            case 'P':
                if (!current || credentialpaths::namesSecret(rest, std::nullopt) ||
                    (current->wholeTree && credentialpaths::holdsSecrets(rest, std::nullopt)))
                    return false;
                if (line.front() == 'P') treeTop = rest;
                break;
            case 'R':
                if (!current || credentialpaths::namesSecret(rest, std::nullopt) ||
                    credentialpaths::holdsSecrets(rest, std::nullopt))
                    return false;
                break;
            case 'T':
                if (!current || treeTop.empty() ||
                    credentialpaths::namesSecret(treeTop + "/" + std::string(rest), std::nullopt))
                    return false;
                break;
            default:
                return false;
        }
    }
    return ended;
}

}  // namespace quorvel::NameLookup
