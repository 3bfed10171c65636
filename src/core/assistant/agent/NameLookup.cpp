#include "core/assistant/agent/NameLookup.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/assistant/agent/SecretPolicy.h"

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

// A name as the shell would read it from the command: a leading "~" or "~user" (as the
// shell expands it only when unquoted up to the first "/"), $HOME, $PWD or $OLDPWD still
// expanded, everything else taken as it is.
std::string literalWord(std::string_view name) {
    for (std::string_view variable : {"HOME", "PWD", "OLDPWD"}) {
        std::string plain("$");
        plain.append(variable);
        std::string braced("${");
        braced.append(variable).append("}");
        for (const std::string& written : {plain, braced}) {
            if (!name.starts_with(written) ||
                (name.size() > written.size() && name[written.size()] != '/'))
                continue;
            std::string word("\"");
            word.append(plain).append("\"");
            return word.append(singleQuoted(name.substr(written.size())));
        }
    }
    if (name.starts_with("~")) {
        const auto slash = std::min(name.find('/'), name.size());
        const std::string_view user = name.substr(1, slash - 1);
        const bool plainUser =
            user.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyz"
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string_view::npos;
        if (plainUser) {
            std::string word(name.substr(0, slash));
            if (slash < name.size()) word.append("/").append(singleQuoted(name.substr(slash + 1)));
            return word;
        }
    }
    return singleQuoted(name);
}

// Reports the names that the command may read, in the folder the shell is in. quorvel_name
// reports one ($1, as the command's shell has it): "L" and the path it has from the folder,
// "P" and the path with every link on its way followed, and for a name that is itself a link
// "P" and where the link leads; a regular file among them is kept for reading. Names that
// are not there are left out: nothing can read them. "U" where the host cannot tell.
// quorvel_tree also lists what a folder holds, links followed (but for git's own folders),
// each as "T" and its path from there, and for each link "R" and where it leads; up to one
// more name than the report takes; its files are read too unless $2 is H. quorvel_word reports a
// word of the command: the name it is, the value after an option's "=", and what follows each
// letter of a cluster of short options. quorvel_contents then sends what the kept files hold, each
// up to its share, after "C"; files under /proc, /sys and /dev are judged by their names alone,
// and a tree whose files are read may hold no link to one (some never end).
std::string reportFunctions() {
    const std::string most = std::to_string(kMostFiles);
    const std::string file = std::to_string(kFileBytes);
    const std::string least = std::to_string(kLeastFileBytes);
    return R"(quorvel_nl='
'
quorvel_cdpath=${CDPATH-}
CDPATH=
quorvel_start=$PWD
quorvel_last=
quorvel_n=0
quorvel_trees=0
quorvel_counted=0
quorvel_keep() {
[ -f "$1" ] || return 0
case $2 in /proc/*|/sys/*|/dev/*) return 0 ;; esac
quorvel_n=$((quorvel_n + 1))
eval "quorvel_c$quorvel_n=\$2"
}
quorvel_name() {
[ -e "$1" ] || [ -h "$1" ] || return 0
case $1 in *"$quorvel_nl"*) echo U; return 0 ;; esac
case $1 in /*) printf 'L%s\n' "$1" ;; *) printf 'L%s/%s\n' "$PWD" "$1" ;; esac
case $1 in */*) quorvel_dir=${1%/*} quorvel_base=${1##*/} ;; *) quorvel_dir=. quorvel_base=$1 ;; esac
case $quorvel_dir in '') quorvel_dir=/ ;; /*) ;; *) quorvel_dir=./$quorvel_dir ;; esac
if [ "$PWD//$quorvel_dir" != "$quorvel_last" ]; then
quorvel_last=$PWD//$quorvel_dir
quorvel_here=$PWD
cd -P -- "$quorvel_dir" 2>/dev/null || { quorvel_last=; echo U; return 0; }
quorvel_real=$PWD
cd -- "$quorvel_here" || { quorvel_last=; echo U; return 0; }
fi
quorvel_at=${quorvel_real%/}/$quorvel_base
printf 'P%s\n' "$quorvel_at"
if [ -h "$1" ]; then
quorvel_at=$(readlink -f -- "$1" 2>/dev/null) && [ -n "$quorvel_at" ] || { echo U; return 0; }
printf 'P%s\n' "$quorvel_at"
fi
quorvel_keep "$1" "$quorvel_at"
}
quorvel_tree() {
quorvel_name "$1"
[ -d "$1" ] || return 0
case $1 in /*) quorvel_root=$1 ;; *) quorvel_root=./$1 ;; esac
quorvel_root=$(cd -P -- "$quorvel_root" 2>/dev/null && pwd -P) || { echo U; return 0; }
quorvel_list=$(cd -- "$quorvel_root" && find -L . -name .git -prune -o -print 2>/dev/null | head -n 20001)
IFS=$quorvel_nl
set -f
for quorvel_line in $quorvel_list; do
case $quorvel_line in .|./*) ;; *) echo U; continue ;; esac
printf 'T%s\n' "$quorvel_line"
quorvel_at=${quorvel_root%/}/${quorvel_line#./}
if [ -h "$quorvel_at" ]; then
quorvel_link=$(readlink -f -- "$quorvel_at" 2>/dev/null) && [ -n "$quorvel_link" ] || { echo U; continue; }
printf 'R%s\n' "$quorvel_link"
case $2:$quorvel_link in T:/proc/*|T:/sys/*|T:/dev/*) echo U ;; esac
fi
[ "$2" != T ] || [ ! -f "$quorvel_at" ] || quorvel_counted=$((quorvel_counted + 1))
done
set +f
unset IFS
[ "$2" = T ] || return 0
case $quorvel_root in /proc|/proc/*|/sys|/sys/*|/dev|/dev/*) return 0 ;; esac
quorvel_trees=$((quorvel_trees + 1))
eval "quorvel_t$quorvel_trees=\$quorvel_root"
}
quorvel_word() {
case $1 in T|H) quorvel_tree "$2" "$1" ;; *) quorvel_name "$2" ;; esac
case $2 in *=*) quorvel_name "${2#*=}" ;; esac
case $2 in -[!-]?*)
quorvel_w=${2#-?}
while [ -n "$quorvel_w" ]; do quorvel_name "$quorvel_w"; quorvel_w=${quorvel_w#?}; done ;;
esac
}
quorvel_in() {
CDPATH=$quorvel_cdpath
cd -- "$1" >/dev/null 2>&1 || { CDPATH=; echo U; return 1; }
CDPATH=
quorvel_last=
}
quorvel_back() {
cd -- "$quorvel_start" >/dev/null 2>&1 || echo U
quorvel_last=
}
quorvel_batch() {
set --
while [ "$quorvel_i" -le "$quorvel_n" ] && [ $# -lt 256 ]; do
eval "set -- \"\$@\" \"\$quorvel_c$quorvel_i\""
quorvel_i=$((quorvel_i + 1))
done
head -c "$quorvel_share" -- "$@"
}
quorvel_contents() {
command -v head >/dev/null 2>&1 && command -v find >/dev/null 2>&1 || echo U
quorvel_total=$((quorvel_n + quorvel_counted))
[ "$quorvel_total" -le )" +
           most + R"( ] || echo U
echo E
[ "$quorvel_total" -gt 0 ] && [ "$quorvel_total" -le )" +
           most + R"( ] || return 0
quorvel_share=$(()" +
           std::to_string(kCommandBytes) + R"( / quorvel_total))
[ "$quorvel_share" -le )" +
           file + R"( ] || quorvel_share=)" + file + R"(
[ "$quorvel_share" -ge )" +
           least + R"( ] || quorvel_share=)" + least + R"(
echo C
quorvel_i=1
while [ "$quorvel_i" -le "$quorvel_n" ]; do quorvel_batch; done
quorvel_i=1
while [ "$quorvel_i" -le "$quorvel_trees" ]; do
eval "quorvel_root=\$quorvel_t$quorvel_i"
(cd -- "$quorvel_root" && find -L . -name .git -prune -o -type f -exec head -c "$quorvel_share" -- {} +)
quorvel_i=$((quorvel_i + 1))
done
}
)";
}
}  // namespace

std::string script(const ReadNames& names) {
    std::string text = reportFunctions();
    for (std::size_t i = 0; i < names.names.size(); ++i) {
        const ReadName& name = names.names[i];
        // A tree whose files are judged (T), or by their names alone (H); one name (N).
        const std::string kind = !name.wholeTree ? "N" : name.judgeContents ? "T" : "H";
        std::string lookUp = name.expands ? "for quorvel_f in " + name.word + "; do quorvel_word " +
                                                kind + " \"$quorvel_f\"; done"
                                          : "quorvel_word " + kind + " " + literalWord(name.word);
        // A name that the shell could expand to a "~" of its own is also looked up as such.
        if (!name.expands && name.word.starts_with("~"))
            lookUp += "\nquorvel_word " + kind + " " + singleQuoted(name.word);
        if (name.folder)
            lookUp = "if quorvel_in " + literalWord(*name.folder) + "; then\n" + lookUp +
                     "\nquorvel_back\nfi";
        text += "echo I" + std::to_string(i) + "\n" + lookUp + "\n";
    }
    return text + "quorvel_contents\n";
}

std::optional<WaitReason> judge(const ReadNames& names, std::string_view report) {
    using Kind = WaitReason::Kind;
    const WaitReason unsure = WaitReason::of(Kind::lookUpUnsure);
    const ReadName* current = nullptr;
    std::string treeTop;  // the physical path of the folder whose tree is listed
    std::size_t lines = 0;
    // What a name that the host reports is, by the policy: a secret by its place, or, for
    // what is read whole, a folder above one.
    auto judgeName = [](std::string_view path, bool wholeTree) -> std::optional<WaitReason> {
        if (auto rule = secretpolicy::ruleNaming(path, std::nullopt))
            return WaitReason::secretName(std::string(path), *rule);
        if (!wholeTree) return std::nullopt;
        if (auto rule = secretpolicy::ruleBelow(path, std::nullopt))
            return WaitReason::secretTree(std::string(path), *rule);
        return std::nullopt;
    };
    for (std::size_t from = 0;;) {
        const auto end = report.find('\n', from);
        if (end == std::string_view::npos) return unsure;
        const std::string_view line = report.substr(from, end - from);
        from = end + 1;
        if (++lines > kMostReportLines) return WaitReason::of(Kind::tooManyFiles);
        if (line.empty()) return unsure;
        const std::string_view rest = line.substr(1);
        switch (line.front()) {
            case 'E': {
                // What the files hold comes last, whole.
                const std::string_view contents = report.substr(from);
                if (contents.empty()) return std::nullopt;
                if (!contents.starts_with("C\n")) return unsure;
                if (auto kind = secretpolicy::contentKind(contents.substr(2)))
                    return WaitReason::secretContents("", *kind);
                return std::nullopt;
            }
            case 'I': {
                const std::size_t index = std::strtoul(std::string(rest).c_str(), nullptr, 10);
                if (index >= names.names.size()) return unsure;
                current = &names.names[index];
                break;
            }
            case 'L':
            case 'P':
                if (!current) return unsure;
                if (auto reason = judgeName(rest, current->wholeTree)) return reason;
                if (line.front() == 'P') treeTop = rest;
                break;
            case 'R':
                if (!current) return unsure;
                if (auto reason = judgeName(rest, true)) return reason;
                break;
            case 'T':
                if (!current || treeTop.empty()) return unsure;
                if (auto reason = judgeName(treeTop + "/" + std::string(rest), false))
                    return reason;
                break;
            default:
                return unsure;
        }
    }
}

bool vouches(const ReadNames& names, std::string_view report) { return !judge(names, report); }

}  // namespace quorvel::NameLookup
