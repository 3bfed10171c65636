#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/FilteredLines.h"
#include "core/assistant/SecretScan.h"

// Whether something a command or a file read reaches is a secret: one policy, asked by the
// rules before a run (the words of a command, read_file's path), by the look-up on the host
// (where names lead, what files hold) and by nothing else. Where secrets live is data, a list of
// path rules; what files hold is judged by the content scan.
namespace quorvel::secretpolicy {

// The places and names that hold secrets, one rule each.
enum class Rule {
    sshFolder,         // ~/.ssh, but for its public files
    keyFiles,          // id_rsa, id_ed25519 …, ssh_host_*_key
    keyStores,         // *.pem, *.key, *.p12, *.kdbx … in any letter case
    credentialFiles,   // ~/.netrc, ~/.pgpass, ~/.git-credentials …
    keyrings,          // ~/.gnupg, pass, the desktop keyrings, macOS keychains
    cloudCredentials,  // ~/.aws, ~/.kube, ~/.docker, gcloud, gh …
    browserPasswords,  // a browser profile's saved logins
    passwordHashes,    // /etc/shadow and its kin
    systemSecrets,     // /etc/ssl/private, /run/secrets, NetworkManager's connections …
    processState,      // another process's environment, memory, folder or open files
    rawDevices,        // disks read raw, the machine's memory
    // A brace list or sequence that makes more names than are judged one by one: any of them
    // could be a secret.
    tooManyNames,
};

// How a rule finds its place in a path.
enum class Where {
    inPath,    // a run of folders anywhere in the path ("etc/shadow", ".config/gh"); "**" stands
               // for any number of folders; the path is at or under it
    fileName,  // the path's last name
    fromRoot,  // absolute places; the path is at or under one
};

struct PathRule {
    Rule rule;
    // What the user reads of a name it judges, after "which is", marked with N_(): "a
    // private key", "in the folder of SSH keys".
    const char* shown;
    Where where;
    // The places or names, "/"-separated; "a|b" is either name; a glob ("id_rsa*") is matched
    // both ways, against a name and against a glob in the path.
    std::vector<std::string_view> names;
    // Where it lives for a reader of whole trees: absolute places, "~/" for every home. A tree
    // at or above one of them holds the secret.
    std::vector<std::string_view> places;
    // Names compared in any letter case.
    bool anyCase = false;
};

// Every rule, in the order in which they are tried.
const std::vector<PathRule>& pathRules();

// What the user reads of the rule, marked with N_() (translate it where it is shown).
const char* shown(Rule rule);

// The first rule that the path, as the shell may read it ("~", brace lists, "..", a relative
// name read in the folder when it is known), is, lies in, or as a glob may be. A glob with no
// character of its own ("*") counts where its place decides (~/.config/*/hosts.yml); as a file's
// own name it says nothing until the shell has expanded it.
std::optional<Rule> ruleNaming(std::string_view path, const std::optional<std::string>& folder);

// The first rule whose places lie under the path (/, /root, /home, ~, /etc, /run …): whatever
// reads the whole tree under it reaches them too.
std::optional<Rule> ruleBelow(std::string_view path, const std::optional<std::string>& folder);

// A place the rules hold secret by its path, for the sandbox of unasked runs to hide: "~/" at
// its start for a home folder, a glob for what it matches. `publicNames` are the files in it
// that hold nothing secret (globs).
struct SecretPlace {
    std::string path;
    std::vector<std::string> publicNames;
};
// The places of every rule but other processes' state and raw devices.
std::vector<SecretPlace> secretPlaces();

bool namesSecret(std::string_view path, const std::optional<std::string>& folder);
bool holdsSecrets(std::string_view path, const std::optional<std::string>& folder);

// What the bytes a file holds (or a command printed) show of secret material, the first kind
// found; none when nothing.
std::optional<SecretScan::Kind> contentKind(std::string_view bytes);

// What the lines that a host's filter picked out of files by the content rules show of secret
// material (FilteredLines): each file's lines put back and judged as contentKind judges bytes.
FilteredLines::Reading contentKind(std::string_view grepOutput,
                                   const std::vector<std::string_view>& files);

}  // namespace quorvel::secretpolicy
