#include "core/assistant/agent/CredentialFiles.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel {

namespace {

using options::isOneOf;

bool isGlob(std::string_view component) {
    return component.find_first_of("*?[") != std::string_view::npos;
}

// Whether a path component is, or as a glob may be, the given name. A glob with no letter of
// its own ("*") stands for anything and is not taken to name a secret by itself.
bool mayBe(std::string_view component, std::string_view name) {
    if (component == name) return true;
    if (!isGlob(component) || component.find_first_not_of("*?/") == std::string_view::npos)
        return false;
    return fnmatch(std::string(component).c_str(), std::string(name).c_str(), FNM_PERIOD) == 0;
}

bool mayBeAnyOf(std::string_view component, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return mayBe(component, name); });
}

std::string lowercased(std::string_view text) {
    std::string copy(text);
    std::transform(copy.begin(), copy.end(), copy.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return copy;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        auto end = std::min(path.find('/', i), path.size());
        auto part = path.substr(i, end - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = end + 1;
    }
    return parts;
}

// Files in ~/.ssh that hold nothing secret.
bool isPublicSshFile(std::string_view name) {
    if (name.ends_with(".pub")) return true;
    if (isGlob(name)) return false;
    return isOneOf(name, {"config", "known_hosts", "known_hosts.old", "known_hosts2",
                          "authorized_keys", "authorized_keys2"});
}

bool isKeyFileName(std::string_view name) {
    if (name.ends_with(".pub")) return false;
    for (std::string_view key : {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", "id_xmss"})
        if (name.starts_with(key) || mayBe(name, key)) return true;
    const std::string lower = lowercased(name);
    // A glob is tried on a name with each extension ("*.pem" on "key.pem").
    for (std::string_view probe :
         {"key.pem", "key.key", "key.p12", "key.pfx", "key.ppk", "key.jks", "key.keystore",
          "key.kdbx", "key.keyring", "key.keychain", "key.keychain-db", "key.kwl"})
        if (lower.ends_with(probe.substr(3)) || mayBe(lower, probe)) return true;
    if (name.starts_with("ssh_host_") && name.ends_with("_key")) return true;
    return mayBeAnyOf(name, {".netrc", "_netrc", ".pgpass", ".git-credentials", ".my.cnf",
                             ".pypirc", ".npmrc", ".vault-token", ".s3cfg", ".boto", ".dockercfg"});
}

bool namesCredentialPath(std::string_view path) {
    const auto parts = components(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (mayBeAnyOf(part, {".gnupg", ".password-store", ".aws", ".azure", ".kube", ".docker",
                              ".oci", "Keychains"}))
            return true;
        if (i > 0 && mayBe(parts[i - 1], ".config") && mayBeAnyOf(part, {"gcloud", "gh"}))
            return true;
        if (i > 1 && mayBe(parts[i - 2], ".local") && mayBe(parts[i - 1], "share") &&
            mayBe(part, "keyrings"))
            return true;
        if (mayBe(part, ".ssh") && (last || !isPublicSshFile(parts[i + 1]))) return true;
        if (i > 0 && parts[i - 1] == "etc" &&
            isOneOf(part, {"shadow", "gshadow", "shadow-", "gshadow-"}))
            return true;
    }
    return !parts.empty() && isKeyFileName(parts.back());
}

// Programs that look at names, sizes and modes but never at what a file holds, and that read
// no list of names from a file either.
bool readsNoContents(std::string_view program, const std::vector<std::string>& words) {
    if (program == "find")
        return std::none_of(words.begin(), words.end(), [](const std::string& w) {
            return readonly::isFindAction(w) || w.starts_with("-files0");
        });
    return isOneOf(program,
                   {"ls", "stat", "test", "[", "chmod", "chown", "chgrp", "mkdir", "touch",
                    "realpath", "readlink", "basename", "dirname", "namei", "lsattr", "getfacl"});
}

// The program a segment runs, past sudo and the like, with its words.
struct ProgramRun {
    std::string name;
    std::vector<std::string> arguments;
};

ProgramRun programRun(std::vector<std::string>::const_iterator word,
                      std::vector<std::string>::const_iterator end) {
    while (word != end &&
           isOneOf(shelltext::lastPathComponent(*word),
                   {"sudo", "doas", "nice", "nohup", "time", "command", "exec", "stdbuf"})) {
        ++word;
        while (word != end && word->starts_with("-")) ++word;
    }
    if (word == end) return {};
    return {shelltext::lastPathComponent(*word), std::vector<std::string>(word + 1, end)};
}

bool hasWord(const ProgramRun& run, std::initializer_list<std::string_view> words) {
    return std::any_of(run.arguments.begin(), run.arguments.end(),
                       [&](const std::string& w) { return isOneOf(w, words); });
}

// Tools that print a secret from the store or file they keep it in.
bool printsStoredSecret(const ProgramRun& run) {
    if (run.name == "kubectl")
        return hasWord(run, {"view"}) && hasWord(run, {"--raw", "--flatten"});
    if (run.name == "secret-tool") return hasWord(run, {"lookup", "search"});
    if (run.name == "gpg" || run.name == "gpg2")
        return std::any_of(run.arguments.begin(), run.arguments.end(), [](const std::string& w) {
            return options::abbreviates(w, {"--export-secret-keys", "--export-secret-subkeys"}) &&
                   options::longName(w).size() > std::string_view("--export").size();
        });
    if (run.name == "git")
        return hasWord(run, {"credential", "credential-store", "credential-cache"});
    if (run.name == "gh") return hasWord(run, {"token"});
    if (run.name == "gcloud")
        return hasWord(run, {"print-access-token", "print-identity-token", "print-refresh-token"});
    if (run.name == "aws") return hasWord(run, {"export-credentials"}) || hasWord(run, {"get"});
    if (run.name == "az") return hasWord(run, {"get-access-token"});
    return run.name.starts_with("docker-credential-") || run.name == "pass";
}

// A home folder or one above it: it holds ~/.ssh, ~/.gnupg and the rest.
bool holdsHomes(std::string_view path, const std::optional<std::string>& directory) {
    if (path.empty() || path == "." || path == ".." || path == "./" || path == "../")
        return directory && path.size() <= 3 && holdsHomes(*directory, std::nullopt);
    const auto parts = components(path);
    if (parts.empty()) return path.starts_with("/");
    if (path.starts_with("~") || path.starts_with("$HOME")) return parts.size() == 1;
    if (!path.starts_with("/")) return false;
    if (parts.size() == 1) return isOneOf(parts[0], {"home", "root", "etc", "Users"});
    return parts.size() == 2 && isOneOf(parts[0], {"home", "Users"});
}

// Programs that read whole folder trees (grep -r, tar, cp -r …): given a home folder or one
// above it, they read the keys in it too.
bool readsTreeOfSecrets(const ProgramRun& run, const std::optional<std::string>& directory) {
    auto flag = [&](std::string_view letters, std::initializer_list<std::string_view> names) {
        return std::any_of(run.arguments.begin(), run.arguments.end(), [&](const std::string& w) {
            return options::clusterHasAny(w, letters) || options::abbreviates(w, names);
        });
    };
    bool recursive = false;
    if (isOneOf(run.name, {"grep", "egrep", "fgrep", "zgrep"}))
        recursive = flag("rR", {"--recursive", "--dereference-recursive", "--directories=recurse"});
    else if (isOneOf(run.name, {"cp", "scp", "zip", "7z", "7za"}))
        recursive = flag("rRa", {"--recursive", "--archive", "--recurse-paths"});
    else
        recursive = isOneOf(run.name, {"rg", "ag", "ack", "tar", "rsync", "bsdtar", "cpio"});
    if (!recursive) return false;
    return std::any_of(run.arguments.begin(), run.arguments.end(), [&](const std::string& w) {
        if (w.starts_with("-")) return false;
        std::string word = w;
        if (auto brace = word.find("${HOME}"); brace != std::string::npos)
            word.replace(brace, 7, "$HOME");
        return holdsHomes(word, directory);
    });
}

// The pieces of a word that may be paths: quotes and escapes gone, split where the shell or
// an option would split ("--key=~/.ssh/x", "<~/.ssh/x", "host:path", "${HOME}/.ssh").
std::vector<std::string> pathPieces(std::string_view word) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : word) {
        if (c == '\'' || c == '"' || c == '\\') continue;
        if (std::string_view("<>(){}=,:`;&| \t\n\r").find(c) != std::string_view::npos) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

bool isRelative(std::string_view piece) {
    return !piece.empty() && piece.front() != '/' && piece.front() != '~' && piece.front() != '$' &&
           piece.front() != '-';
}

}  // namespace

bool namesCredentialFile(std::string_view path, const std::optional<std::string>& directory) {
    if (namesCredentialPath(path)) return true;
    return directory && isRelative(path) &&
           namesCredentialPath(*directory + "/" + std::string(path));
}

bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory) {
    // $_ repeats a word of the command before, so a name given to ls may be read next.
    const std::string& text = command.text();
    const bool repeatsWords =
        text.find("$_") != std::string::npos || text.find("${_") != std::string::npos;
    // The words as sent: white space stuck to a word keeps it from naming a program.
    for (const auto& segment : command.segmentsAsSent()) {
        std::vector<std::string> words;
        for (const auto& word : segment.blankWords) {
            std::string plain;
            for (char c : word)
                if (c != '\'' && c != '"' && c != '\\') plain.push_back(c);
            words.push_back(std::move(plain));
        }
        auto program = std::find_if_not(words.begin(), words.end(), [](const std::string& w) {
            return shelltext::looksLikeAssignment(w);
        });
        if (program != words.end()) {
            auto run = programRun(program, words.end());
            if (printsStoredSecret(run) || readsTreeOfSecrets(run, directory)) return true;
            if (!repeatsWords && readsNoContents(run.name, run.arguments)) continue;
        }
        for (auto word = words.begin(); word != words.end(); ++word) {
            for (const auto& piece : pathPieces(*word)) {
                if (namesCredentialPath(piece)) return true;
                // The program's own name is no path it reads.
                if (word != program && namesCredentialFile(piece, directory)) return true;
            }
        }
    }
    return false;
}

bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory) {
    return commandReadsCredentialFile(ParsedCommand(command), directory);
}

}  // namespace quorvel
