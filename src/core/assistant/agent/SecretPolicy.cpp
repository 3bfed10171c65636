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
     N_("another process\u2019s environment, memory or open files"),
     Where::fromRoot,
     {"/proc/*/environ", "/proc/*/task/*/environ", "/proc/*/mem", "/proc/*/task/*/mem",
      "/proc/*/cwd", "/proc/*/task/*/cwd", "/proc/*/fd", "/proc/*/task/*/fd", "/proc/*/map_files"},
     {"/proc/*/environ", "/proc/*/task/*/environ", "/proc/*/mem", "/proc/*/task/*/mem",
      "/proc/*/cwd", "/proc/*/task/*/cwd", "/proc/*/fd", "/proc/*/task/*/fd", "/proc/*/map_files"}},
    {Rule::rawDevices,
     N_("a raw disk or the machine\u2019s memory"),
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

bool isGlob(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return c == '*' || c == '?' || c == '['; });
}

// A glob with no character of its own ("*", "?*"): what it matches depends only on the files
// that are there.
bool isLetterless(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c == '*' || c == '?'; });
}

// One name of a path as the rules look at it.
struct Part {
    std::string_view text;
    bool glob;
    bool letterless;
};
using Parts = std::vector<Part>;

Parts components(std::string_view path) {
    Parts parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        const auto end = std::min(path.find('/', i), path.size());
        const auto part = path.substr(i, end - i);
        if (!part.empty() && part != ".") parts.push_back({part, isGlob(part), isLetterless(part)});
        i = end + 1;
    }
    return parts;
}

bool globMatches(const std::string& pattern, const std::string& name, int flags) {
    return fnmatch(pattern.c_str(), name.c_str(), flags) == 0;
}

// One of a rule's names, ready to match: a glob of the rule also in the forms a glob of the
// path is tried against ("*_rsa" may be one that "id_rsa*" covers).
struct Name {
    std::string text;
    bool glob = false;
    std::vector<std::string> examples;  // the name, without its "*", each "*" a few letters

    explicit Name(std::string_view name) : text(name), glob(isGlob(name)) {
        std::string shortest;
        std::string example;
        for (char c : name) {
            if (c != '*') shortest += c;
            example += c == '*' ? std::string("key") : std::string(1, c);
        }
        examples = {text, shortest, example};
    }
};

// One place of a path: a name that may be one of several ("a|b"), or "**" for any number of
// folders.
struct Step {
    bool anyFolders = false;
    std::vector<Name> names;
};
using Run = std::vector<Step>;

Run runOf(std::string_view path) {
    Run run;
    for (auto part : split(path, '/')) {
        if (part.empty()) continue;
        Step step;
        step.anyFolders = part == "**";
        if (!step.anyFolders)
            for (auto alternative : split(part, '|')) step.names.emplace_back(alternative);
        run.push_back(std::move(step));
    }
    return run;
}

// Whether a name of the path may be one of the step's names: the same, a glob of the path that
// the shell could expand to it (a leading "." matched only by a "."), or a glob of the rule
// that matches it.
bool mayBe(const Part& name, const Step& step, bool anyCase) {
    const int fold = anyCase ? FNM_CASEFOLD : 0;
    std::string written;
    for (const auto& alternative : step.names) {
        if (name.text == alternative.text) return true;
        if (!alternative.glob && !anyCase && !name.glob) continue;
        if (written.empty()) written = name.text;
        if ((alternative.glob || anyCase) && globMatches(alternative.text, written, fold))
            return true;
        if (!name.glob) continue;
        for (const auto& example : alternative.examples)
            if (globMatches(written, example, fold | FNM_PERIOD)) return true;
    }
    return false;
}

struct CompiledRule {
    const PathRule* rule;
    std::vector<Run> runs;    // the rule's names, each a run of steps
    std::vector<Run> places;  // where it lives, "~/" made every home
};

const std::vector<CompiledRule>& compiledRules() {
    static const std::vector<CompiledRule> kCompiled = [] {
        std::vector<CompiledRule> compiled;
        for (const auto& rule : kRules) {
            CompiledRule entry{&rule, {}, {}};
            for (auto name : rule.names) entry.runs.push_back(runOf(name));
            for (std::string_view place : rule.places) {
                if (!place.starts_with("~/")) {
                    entry.places.push_back(runOf(place));
                    continue;
                }
                for (std::string_view home : kHomes)
                    entry.places.push_back(runOf(std::string(home).append(place.substr(1))));
            }
            compiled.push_back(std::move(entry));
        }
        return compiled;
    }();
    return kCompiled;
}

// A name that a key's public half or the SSH client's own files go by: public whatever else
// the glob could be when it ends in ".pub".
bool isPublicName(const Part& name, bool inSshFolder) {
    if (name.text.ends_with(".pub")) return true;
    if (!inSshFolder || name.glob) return false;
    return std::find(kPublicSshNames.begin(), kPublicSshNames.end(), name.text) !=
           kPublicSshNames.end();
}

// Whether the run of steps starting at parts[i] is there; `named` notes whether a matched name
// of the path is more than a letterless glob. On a match, `after` is the index past the run.
bool runAt(const Parts& parts, std::size_t i, const Run& run, std::size_t j, bool anyCase,
           bool named, std::size_t& after) {
    if (j == run.size()) {
        after = i;
        return named;
    }
    if (run[j].anyFolders) {
        for (std::size_t k = i; k <= parts.size(); ++k)
            if (runAt(parts, k, run, j + 1, anyCase, named, after)) return true;
        return false;
    }
    if (i >= parts.size() || !mayBe(parts[i], run[j], anyCase)) return false;
    return runAt(parts, i + 1, run, j + 1, anyCase, named || !parts[i].letterless, after);
}

bool matchesInPath(const CompiledRule& compiled, const Parts& parts) {
    const PathRule& rule = *compiled.rule;
    for (const auto& run : compiled.runs)
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::size_t after = 0;
            if (!runAt(parts, i, run, 0, rule.anyCase, false, after)) continue;
            // The folder itself, or anything in it but what the rule leaves out.
            if (after == parts.size() || !isPublicName(parts[after], rule.rule == Rule::sshFolder))
                return true;
        }
    return false;
}

bool matchesFileName(const CompiledRule& compiled, const Parts& parts) {
    if (parts.empty()) return false;
    const auto& name = parts.back();
    if (name.letterless || isPublicName(name, false)) return false;
    return std::any_of(compiled.runs.begin(), compiled.runs.end(), [&](const Run& run) {
        return mayBe(name, run.front(), compiled.rule->anyCase);
    });
}

// Whether the path lies at or under the place (under) or at or above it, either of them globs.
bool reaches(const Parts& path, const Run& place, bool under) {
    if (under ? path.size() < place.size() : path.size() > place.size()) return false;
    for (std::size_t i = 0; i < std::min(path.size(), place.size()); ++i)
        if (!mayBe(path[i], place[i], false)) return false;
    return true;
}

// One way the shell may read the path, taken apart once for every rule.
struct Reading {
    bool absolute;
    Parts parts;
};

bool matches(const CompiledRule& compiled, const Reading& reading) {
    switch (compiled.rule->where) {
        case Where::inPath:
            return matchesInPath(compiled, reading.parts);
        case Where::fileName:
            return matchesFileName(compiled, reading.parts);
        case Where::fromRoot:
            return reading.absolute &&
                   std::any_of(compiled.runs.begin(), compiled.runs.end(), [&](const Run& place) {
                       return reaches(reading.parts, place, true);
                   });
    }
    return false;
}

bool liesBelow(const CompiledRule& compiled, const Reading& reading) {
    return reading.absolute &&
           std::any_of(compiled.places.begin(), compiled.places.end(),
                       [&](const Run& place) { return reaches(reading.parts, place, false); });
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
    std::vector<Reading> readings;
    readings.reserve(all->size());
    for (const auto& reading : *all)
        readings.push_back({reading.starts_with("/"), components(reading)});
    for (const auto& rule : compiledRules())
        for (const auto& reading : readings)
            if (holds(rule, reading)) return rule.rule->rule;
    return std::nullopt;
}

}  // namespace

std::optional<Rule> ruleNaming(std::string_view path, const std::optional<std::string>& folder) {
    return firstRule(path, folder, matches);
}

std::optional<Rule> ruleBelow(std::string_view path, const std::optional<std::string>& folder) {
    return firstRule(path, folder, liesBelow);
}

std::vector<SecretPlace> secretPlaces() {
    std::vector<SecretPlace> places;
    for (const auto& rule : pathRules()) {
        if (rule.rule == Rule::processState || rule.rule == Rule::rawDevices) continue;
        for (std::string_view where : rule.places) {
            if (std::any_of(places.begin(), places.end(),
                            [&](const SecretPlace& place) { return place.path == where; }))
                continue;
            SecretPlace place{std::string(where), {}};
            if (rule.rule == Rule::sshFolder) {
                place.publicNames.emplace_back("*.pub");
                place.publicNames.insert(place.publicNames.end(), kPublicSshNames.begin(),
                                         kPublicSshNames.end());
            }
            places.push_back(std::move(place));
        }
    }
    return places;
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

FilteredLines::Reading contentKind(std::string_view grepOutput,
                                   const std::vector<std::string_view>& files) {
    return FilteredLines::firstSecret(grepOutput, files,
                                      [](std::string_view text) { return contentKind(text); });
}

}  // namespace quorvel::secretpolicy
