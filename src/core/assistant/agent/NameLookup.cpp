#include "core/assistant/agent/NameLookup.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "HostScripts.h"
#include "core/assistant/SecretScan.h"
#include "core/assistant/agent/CredentialPaths.h"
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

}  // namespace

const std::string& functions() {
    static const std::string text = hostScript(
        hostscripts::kNameLookup, {{"quorvel_most_files", std::to_string(kMostFiles)},
                                   {"quorvel_file_bytes", std::to_string(kFileBytes)},
                                   {"quorvel_least_bytes", std::to_string(kLeastFileBytes)},
                                   {"quorvel_command_bytes", std::to_string(kCommandBytes)},
                                   {"quorvel_most_lines", std::to_string(kMostReportLines)}});
    return text;
}

std::string script(const ReadNames& names) {
    std::string text = functions();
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
    return text + "quorvel_contents\n";
}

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
            case 'E': {
                // What the files hold comes last, whole.
                const std::string_view contents = report.substr(from);
                if (contents.empty()) return true;
                return contents.starts_with("C\n") && SecretScan::find(contents.substr(2)).empty();
            }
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

}  // namespace quorvel::NameLookup
