#include "core/assistant/agent/NameLookup.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/assistant/FilteredLines.h"
#include "core/assistant/SecretRules.h"
#include "core/assistant/agent/CredentialPaths.h"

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
// more name than the report takes; its files are kept too unless $2 is H. quorvel_word reports
// a word of the command: the name it is, the value after an option's "=", and what follows each
// letter of a cluster of short options. Files under /proc, /sys and /dev are judged by their
// names alone, and a tree whose files are read may hold no link to one (some never end).
//
// quorvel_ids then shows what the kept files are, one "K" line each (device, inode, size, and
// the times of the last change to the nanosecond where the host keeps them), read again after
// the command to tell whether they changed meanwhile. quorvel_contents sends, after "E", the
// lines of the kept files that the secret rules pick ($quorvel_pattern) and the line after each,
// by batches: their names ("F"), "G", what grep printed, and its status ("S"); "Z" at the end.
std::string reportFunctions() {
    const std::string most = std::to_string(kMostFiles);
    return R"(quorvel_nl='
'
quorvel_cdpath=${CDPATH-}
CDPATH=
quorvel_start=$PWD
quorvel_last=
quorvel_n=0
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
[ "$2" != T ] || quorvel_keep "$quorvel_at" "$quorvel_at"
done
set +f
unset IFS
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
quorvel_batches() {
quorvel_i=1
while [ "$quorvel_i" -le "$quorvel_n" ]; do quorvel_batch "$1"; done
}
quorvel_batch() {
quorvel_do=$1 quorvel_args= quorvel_k=0
while [ "$quorvel_i" -le "$quorvel_n" ] && [ "$quorvel_k" -lt 256 ]; do
eval "quorvel_f=\$quorvel_c$quorvel_i"
quorvel_i=$((quorvel_i + 1)) quorvel_k=$((quorvel_k + 1))
[ -r "$quorvel_f" ] || continue
[ "$quorvel_do" = : ] || printf 'F%s\n' "$quorvel_f"
quorvel_args="$quorvel_args \"\$quorvel_c$((quorvel_i - 1))\""
done
eval "set -- $quorvel_args"
[ $# -eq 0 ] || stat -L -c 'K%d:%i:%s:%y:%z' -- "$@" 2>/dev/null || stat -L -f 'K%d:%i:%z:%Fm:%Fc' -- "$@" 2>/dev/null
"$quorvel_do" "$@"
}
quorvel_filter() {
echo G
quorvel_s=1
[ $# -eq 0 ] || { LC_ALL=C grep -n -a -A 1 -E -e "$quorvel_pattern" -- /dev/null "$@" 2>/dev/null; quorvel_s=$?; }
echo "S$quorvel_s"
}
quorvel_ids() {
[ "$quorvel_n" -le )" +
           most + R"( ] || return 0
quorvel_batches :
}
quorvel_contents() {
command -v grep >/dev/null 2>&1 && command -v find >/dev/null 2>&1 && command -v stat >/dev/null 2>&1 || echo U
[ "$quorvel_n" -le )" +
           most + R"( ] || echo U
echo E
[ "$quorvel_n" -gt 0 ] && [ "$quorvel_n" -le )" +
           most + R"( ] || return 0
quorvel_batches quorvel_filter
echo Z
}
)";
}

// The names part of a script: each name looked up as its kind of word says.
std::string lookUps(const ReadNames& names) {
    std::string text;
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
    return text;
}
}  // namespace

std::string script(const ReadNames& names) {
    return "quorvel_pattern=" + singleQuoted(SecretRules::hostPattern()) + "\n" +
           reportFunctions() + lookUps(names) + "quorvel_contents\n";
}

std::string recheck(const ReadNames& names) {
    return reportFunctions() + "{\n" + lookUps(names) + "} >/dev/null\nquorvel_ids\n";
}

namespace {

// The lines of text, each without its line break; false once a line has no break.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next() {
        const auto end = text_.find('\n', from_);
        if (end == std::string_view::npos) return std::nullopt;
        const auto line = text_.substr(from_, end - from_);
        from_ = end + 1;
        return line;
    }
    std::size_t at() const { return from_; }
    bool done() const { return from_ == text_.size(); }

  private:
    std::string_view text_;
    std::size_t from_ = 0;
};

bool isStatus(std::string_view line) {
    return line.size() >= 2 && line.front() == 'S' &&
           line.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// What the host sent of the kept files, batch by batch: their names ("F"), what they are ("K",
// one line each), then what grep printed of them after "G", then grep's status ("S"); "Z" at the
// end, which a report cut short lacks.
struct Contents {
    bool vouched = false;
    std::string identity;  // the "K" lines, each with its line break
};

Contents readContents(std::string_view contents) {
    Contents read;
    if (contents.empty()) {
        read.vouched = true;
        return read;
    }
    if (contents.size() > kMostFilteredBytes) return read;
    Lines lines(contents);
    std::vector<std::string_view> files;
    bool secret = false;
    while (const auto line = lines.next()) {
        if (*line == "Z") {
            read.vouched = lines.done() && !secret;
            return read;
        }
        if (line->starts_with('F')) {
            files.push_back(line->substr(1));
            continue;
        }
        if (line->starts_with('K')) {
            read.identity.append(*line) += '\n';
            continue;
        }
        if (*line != "G") return read;
        const std::size_t printed = lines.at();
        std::size_t status = printed;
        std::optional<std::string_view> end;
        while ((end = lines.next()) && !isStatus(*end)) status = lines.at();
        // grep ends 1 where no line matched; 2 on any failure, where it may have read less.
        if (!end || (*end != "S0" && *end != "S1")) return read;
        secret = secret || FilteredLines::holdSecret(contents.substr(printed, status - printed),
                                                     files) != false;
        files.clear();
    }
    return read;
}

// The report's part after the names ("E").
std::string_view contentsOf(std::string_view report) {
    if (report.starts_with("E\n")) return report.substr(2);
    const auto at = report.find("\nE\n");
    return at == std::string_view::npos ? std::string_view() : report.substr(at + 3);
}

}  // namespace

bool vouches(const ReadNames& names, std::string_view report) {
    const ReadName* current = nullptr;
    std::string treeTop;  // the physical path of the folder whose tree is listed
    std::size_t lines = 0;
    for (std::size_t from = 0;;) {
        const auto end = report.find('\n', from);
        if (end == std::string_view::npos) return false;
        const std::string_view line = report.substr(from, end - from);
        from = end + 1;
        if (++lines > kMostReportLines || line.empty()) return false;
        const std::string_view rest = line.substr(1);
        switch (line.front()) {
            case 'E':
                // What the files hold comes last.
                return readContents(report.substr(from)).vouched;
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
}

bool unchanged(std::string_view report, std::string_view recheckReport) {
    return readContents(contentsOf(report)).identity == recheckReport;
}

}  // namespace quorvel::NameLookup
