#include "core/assistant/agent/NameLookup.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "HostScripts.h"
#include "core/assistant/SecretRules.h"
#include "core/assistant/agent/SecretPolicy.h"
#include "core/ssh/HostScript.h"
#include "core/ssh/ShellQuoting.h"

namespace quorvel::NameLookup {

namespace {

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
            return word.append(ShellQuoting::singleQuoted(name.substr(written.size())));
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
            if (slash < name.size())
                word.append("/").append(ShellQuoting::singleQuoted(name.substr(slash + 1)));
            return word;
        }
    }
    return ShellQuoting::singleQuoted(name);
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
            lookUp += "\nquorvel_word " + kind + " " + ShellQuoting::singleQuoted(name.word);
        if (name.folder)
            lookUp = "if quorvel_in " + literalWord(*name.folder) + "; then\n" + lookUp +
                     "\nquorvel_back\nfi";
        text += "echo I" + std::to_string(i) + "\n" + lookUp + "\n";
    }
    return text;
}

}  // namespace

const std::string& functions() {
    static const std::string text = hostScript(
        hostscripts::kNameLookup, {{"quorvel_most_files", std::to_string(kMostFiles)},
                                   {"quorvel_most_lines", std::to_string(kMostReportLines)},
                                   {"quorvel_pattern", SecretRules::hostPattern()}});
    return text;
}

std::string script(const ReadNames& names) {
    return functions() + lookUps(names) + "quorvel_contents\n";
}

std::string recheck(const ReadNames& names) {
    return functions() + "{\n" + lookUps(names) + "} >/dev/null\nquorvel_ids\n";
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
    std::optional<SecretScan::Kind> secret;  // the first found
    std::string identity;                    // the "K" lines, each with its line break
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
    while (const auto line = lines.next()) {
        if (*line == "Z") {
            read.vouched = lines.done() && !read.secret;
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
        if (!read.secret) {
            const auto reading =
                secretpolicy::contentKind(contents.substr(printed, status - printed), files);
            if (!reading.readBack) return read;
            read.secret = reading.secret;
        }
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
                // What the files hold comes last.
                const auto read = readContents(report.substr(from));
                if (read.secret) return WaitReason::secretContents("", *read.secret);
                if (!read.vouched) return unsure;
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

bool unchanged(std::string_view report, std::string_view recheckReport) {
    return readContents(contentsOf(report)).identity == recheckReport;
}

}  // namespace quorvel::NameLookup
