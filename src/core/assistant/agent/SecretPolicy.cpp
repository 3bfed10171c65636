#include "core/assistant/agent/SecretPolicy.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>

#include "base/Translation.h"
#include "core/assistant/agent/CredentialPaths.h"

namespace quorvel::secretpolicy {

namespace {

// Names in ~/.ssh that hold nothing secret.
constexpr std::array<std::string_view, 6> kPublicSshNames{
    "config",       "known_hosts",     "known_hosts.old",
    "known_hosts2", "authorized_keys", "authorized_keys2",
};

// Homes, for the places that rules name with "~/".
constexpr std::array<std::string_view, 4> kHomes{"/root", "/home/*", "/Users/*", "/var/root"};

const std::vector<PathRule> kRules = {
    {Rule::sshFolder, N_("in the folder of SSH keys"), Where::inPath, {".ssh"}, {"~/.ssh"}},
    {Rule::keyFiles,
     N_("a private key"),
     Where::fileName,
     {"id_rsa*", "id_dsa*", "id_ecdsa*", "id_ed25519*", "id_xmss*", "ssh_host_*_key"},
     {}},
    {Rule::keyStores,
     N_("a key or password store"),
     Where::fileName,
     {"*.pem", "*.key", "*.p12", "*.pfx", "*.ppk", "*.jks", "*.keystore", "*.kdbx", "*.keyring",
      "*.keychain", "*.keychain-db", "*.kwl"},
     {},
     true},
    {Rule::credentialFiles,
     N_("a credential file"),
     Where::fileName,
     {".netrc", "_netrc", ".pgpass", ".git-credentials", ".my.cnf", ".pypirc", ".npmrc",
      ".vault-token", ".s3cfg", ".boto", ".dockercfg"},
     {"~/.netrc", "~/_netrc", "~/.pgpass", "~/.git-credentials", "~/.my.cnf", "~/.pypirc",
      "~/.npmrc", "~/.vault-token", "~/.s3cfg", "~/.boto", "~/.dockercfg",
      "~/.config/git/credentials"}},
    // git's credential store in its XDG place, which no file name alone says.
    {Rule::credentialFiles,
     N_("a credential file"),
     Where::inPath,
     {".config/git/credentials"},
     {"~/.config/git/credentials"}},
    {Rule::keyrings,
     N_("in a keyring"),
     Where::inPath,
     {".gnupg", ".password-store", "Keychains", "Library/Keychains", ".local/share/keyrings"},
     {"~/.gnupg", "~/.password-store", "~/.local/share/keyrings", "~/Library/Keychains"}},
    {Rule::cloudCredentials,
     N_("among the credentials of a cloud or container tool"),
     Where::inPath,
     {".aws", ".azure", ".kube", ".docker", ".oci", ".config/gcloud|gh|rclone"},
     {"~/.aws", "~/.azure", "~/.kube", "~/.docker", "~/.oci", "~/.config/gcloud", "~/.config/gh",
      "~/.config/rclone"}},
    // "Login Data" may reach here cut at its blank.
    {Rule::browserPasswords,
     N_("where a browser keeps its saved passwords"),
     Where::inPath,
     {".mozilla/**/logins.json|key3.db|key4.db|signons.sqlite|Login*|Login Data",
      ".config/google-chrome|chromium/**/logins.json|key3.db|key4.db|signons.sqlite|Login*|"
      "Login Data"},
     {"~/.mozilla", "~/.config/google-chrome", "~/.config/chromium"}},
    {Rule::passwordHashes,
     N_("where the system keeps its password hashes"),
     Where::inPath,
     {"etc/shadow|gshadow|shadow-|gshadow-"},
     {"/etc/shadow", "/etc/gshadow", "/etc/shadow-", "/etc/gshadow-"}},
    {Rule::systemSecrets,
     N_("in a system folder of keys and secrets"),
     Where::fromRoot,
     {"/etc/ssl/private", "/etc/pki/tls/private", "/etc/ssh/ssh_host_*_key",
      "/etc/NetworkManager/system-connections", "/var/run/secrets", "/run/secrets"},
     {"/etc/ssl/private", "/etc/pki/tls/private", "/etc/ssh/ssh_host_*_key",
      "/etc/NetworkManager/system-connections", "/var/run/secrets", "/run/secrets"}},
    // What another process's folder and open files lead to is known only then.
    {Rule::processState,
     N_("another process's environment, memory or open files"),
     Where::fromRoot,
     {"/proc/*/environ", "/proc/*/task/*/environ", "/proc/*/mem", "/proc/*/task/*/mem",
      "/proc/*/cwd", "/proc/*/task/*/cwd", "/proc/*/fd", "/proc/*/task/*/fd", "/proc/*/map_files"},
     {"/proc/*/environ", "/proc/*/task/*/environ", "/proc/*/mem", "/proc/*/task/*/mem",
      "/proc/*/cwd", "/proc/*/task/*/cwd", "/proc/*/fd", "/proc/*/task/*/fd", "/proc/*/map_files"}},
    {Rule::rawDevices,
     N_("a raw disk or the machine's memory"),
     Where::fromRoot,
     {"/dev/sd*", "/dev/nvme*", "/dev/vd*", "/dev/xvd*", "/dev/hd*", "/dev/mmcblk*", "/dev/dm-*",
      "/dev/md*", "/dev/mapper", "/dev/disk", "/dev/disk*", "/dev/rdisk*", "/dev/block", "/dev/mem",
      "/dev/kmem", "/dev/port", "/proc/kcore"},
     {}},
};

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= text.size()) {
        const auto end = std::min(text.find(separator, i), text.size());
        parts.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    for (auto part : split(path, '/'))
        if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
}

bool isGlob(std::string_view name) { return name.find_first_of("*?[") != std::string_view::npos; }

// A glob with no character of its own ("*", "?*"): what it matches depends only on the files
// that are there.
bool isLetterless(std::string_view name) {
    return isGlob(name) && name.find_first_not_of("*?") == std::string_view::npos;
}

bool globMatches(std::string_view pattern, std::string_view name, int flags) {
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), flags) == 0;
}

// Whether a name of the path may be one of the rule's names ("a|b"): the same, a glob of the
// path that the shell could expand to it (a leading "." matched only by a "."), or a glob of the
// rule that matches it.
bool mayBe(std::string_view name, std::string_view ruleNames, bool anyCase) {
    const int fold = anyCase ? FNM_CASEFOLD : 0;
    for (auto alternative : split(ruleNames, '|')) {
        if (name == alternative) return true;
        if ((isGlob(alternative) || anyCase) && globMatches(alternative, name, fold)) return true;
        if (!isGlob(name)) continue;
        // A glob of the path against the names a glob of the rule stands for ("*_rsa" may be
        // one that "id_rsa*" covers).
        std::string shortest;
        std::string example;
        for (char c : alternative) {
            if (c == '*') {
                example += "key";
                continue;
            }
            shortest += c;
            example += c;
        }
        for (const std::string& ruleName : {std::string(alternative), shortest, example})
            if (globMatches(name, ruleName, fold | FNM_PERIOD)) return true;
    }
    return false;
}

bool mayBeAny(std::string_view name, const std::vector<std::string_view>& ruleNames, bool anyCase) {
    return std::any_of(ruleNames.begin(), ruleNames.end(),
                       [&](std::string_view ruleName) { return mayBe(name, ruleName, anyCase); });
}

// A name that a key's public half or the SSH client's own files go by: public whatever else
// the glob could be when it ends in ".pub".
bool isPublicName(std::string_view name, bool inSshFolder) {
    if (name.ends_with(".pub")) return true;
    if (!inSshFolder || isGlob(name)) return false;
    return std::find(kPublicSshNames.begin(), kPublicSshNames.end(), name) != kPublicSshNames.end();
}

// Whether the run of the rule's names starting at parts[i] is there, "**" taking any number
// of folders; `named` notes whether a matched name of the path is more than a letterless glob.
// On a match, `after` is the index past the run.
bool runAt(const std::vector<std::string_view>& parts, std::size_t i,
           const std::vector<std::string_view>& run, std::size_t j, bool anyCase, bool named,
           std::size_t& after) {
    if (j == run.size()) {
        after = i;
        return named;
    }
    if (run[j] == "**") {
        for (std::size_t k = i; k <= parts.size(); ++k)
            if (runAt(parts, k, run, j + 1, anyCase, named, after)) return true;
        return false;
    }
    if (i >= parts.size() || !mayBe(parts[i], run[j], anyCase)) return false;
    return runAt(parts, i + 1, run, j + 1, anyCase, named || !isLetterless(parts[i]), after);
}

bool matchesInPath(const PathRule& rule, const std::vector<std::string_view>& parts) {
    for (auto name : rule.names) {
        const auto run = split(name, '/');
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::size_t after = 0;
            if (!runAt(parts, i, run, 0, rule.anyCase, false, after)) continue;
            // The folder itself, or anything in it but what the rule leaves out.
            if (after == parts.size() || !isPublicName(parts[after], rule.rule == Rule::sshFolder))
                return true;
        }
    }
    return false;
}

bool matchesFileName(const PathRule& rule, const std::vector<std::string_view>& parts) {
    if (parts.empty()) return false;
    const auto name = parts.back();
    return !isLetterless(name) && !isPublicName(name, false) &&
           mayBeAny(name, rule.names, rule.anyCase);
}

// Whether the path lies at or under the place (under) or at or above it, either of them globs.
bool reaches(const std::vector<std::string_view>& path, std::string_view place, bool under) {
    const auto placeParts = components(place);
    if (under ? path.size() < placeParts.size() : path.size() > placeParts.size()) return false;
    for (std::size_t i = 0; i < std::min(path.size(), placeParts.size()); ++i)
        if (!mayBe(path[i], placeParts[i], false)) return false;
    return true;
}

bool matches(const PathRule& rule, std::string_view reading) {
    const auto parts = components(reading);
    switch (rule.where) {
        case Where::inPath:
            return matchesInPath(rule, parts);
        case Where::fileName:
            return matchesFileName(rule, parts);
        case Where::fromRoot:
            return reading.starts_with("/") &&
                   std::any_of(rule.names.begin(), rule.names.end(),
                               [&](std::string_view place) { return reaches(parts, place, true); });
    }
    return false;
}

bool liesBelow(const PathRule& rule, std::string_view reading) {
    if (!reading.starts_with("/")) return false;
    const auto parts = components(reading);
    for (std::string_view place : rule.places) {
        if (!place.starts_with("~/")) {
            if (reaches(parts, place, false)) return true;
            continue;
        }
        for (std::string_view home : kHomes)
            if (reaches(parts, std::string(home).append(place.substr(1)), false)) return true;
    }
    return false;
}

}  // namespace

const std::vector<PathRule>& pathRules() { return kRules; }

const char* shown(Rule rule) {
    if (rule == Rule::tooManyNames) return N_("one of more names than can be judged one by one");
    for (const auto& pathRule : kRules)
        if (pathRule.rule == rule) return pathRule.shown;
    return "";
}

namespace {

// The first rule, in their order, for which one of the path's readings holds.
template <typename Holds>
std::optional<Rule> firstRule(std::string_view path, const std::optional<std::string>& folder,
                              Holds holds) {
    const auto all = credentialpaths::readings(path, folder);
    if (!all) return Rule::tooManyNames;
    for (const auto& rule : kRules)
        for (const auto& reading : *all)
            if (holds(rule, reading)) return rule.rule;
    return std::nullopt;
}

}  // namespace

std::optional<Rule> ruleNaming(std::string_view path, const std::optional<std::string>& folder) {
    return firstRule(path, folder, matches);
}

std::optional<Rule> ruleBelow(std::string_view path, const std::optional<std::string>& folder) {
    return firstRule(path, folder, liesBelow);
}

bool namesSecret(std::string_view path, const std::optional<std::string>& folder) {
    return ruleNaming(path, folder).has_value();
}

bool holdsSecrets(std::string_view path, const std::optional<std::string>& folder) {
    return ruleBelow(path, folder).has_value();
}

std::optional<SecretScan::Kind> contentKind(std::string_view bytes) {
    const auto findings = SecretScan::find(bytes);
    if (findings.empty()) return std::nullopt;
    return findings.front().kind;
}

}  // namespace quorvel::secretpolicy
