#include "core/assistant/agent/CredentialPaths.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/assistant/agent/ProgramOptions.h"

namespace quorvel::credentialpaths {

namespace {

using options::isOneOf;

bool isGlob(std::string_view component) {
    return component.find_first_of("*?[") != std::string_view::npos;
}

bool globMatches(std::string_view pattern, std::string_view name) {
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), FNM_PERIOD) == 0;
}

// Whether a path component is, or as a glob may be, the given name. A glob with no letter of
// its own ("*") stands for anything and is not taken to name a secret by itself: where it is
// matters, and a relative path does not say where.
bool mayBe(std::string_view component, std::string_view name) {
    if (component == name) return true;
    if (!isGlob(component) || component.find_first_not_of("*?/") == std::string_view::npos)
        return false;
    return globMatches(component, name);
}

bool mayBeAnyOf(std::string_view component, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return mayBe(component, name); });
}

// A component of an absolute path against one of a known place, either of them a glob.
bool mayMatch(std::string_view written, std::string_view place) {
    if (written == place) return true;
    return (isGlob(written) && globMatches(written, place)) ||
           (isGlob(place) && globMatches(place, written));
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

// "." and ".." taken away as the kernel would if no folder on the way were a link.
std::string resolved(std::string_view path) {
    std::vector<std::string_view> kept;
    const bool absolute = path.starts_with("/");
    for (auto part : components(path)) {
        if (part == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (part != ".." || !absolute)
            kept.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) result += '/';
        result += kept[i];
    }
    return result.empty() ? "." : result;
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

// Saved passwords of a browser profile. "Login Data" may reach here cut at its blank.
bool isBrowserLoginFile(std::string_view name) {
    return mayBeAnyOf(name, {"logins.json", "key3.db", "key4.db", "signons.sqlite"}) ||
           name.starts_with("Login") || mayBe(name, "Login Data");
}

// Secrets found by name wherever the path starts: home folders' dot files, key files.
bool namesSecretByName(std::string_view path) {
    const auto parts = components(path);
    bool inBrowserProfile = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        const bool underConfig = i > 0 && mayBe(parts[i - 1], ".config");
        if (mayBeAnyOf(part, {".gnupg", ".password-store", ".aws", ".azure", ".kube", ".docker",
                              ".oci", "Keychains"}))
            return true;
        if (underConfig && mayBeAnyOf(part, {"gcloud", "gh", "rclone"})) return true;
        if (underConfig && mayBe(part, "git") && !last && mayBe(parts[i + 1], "credentials"))
            return true;
        if (i > 1 && mayBe(parts[i - 2], ".local") && mayBe(parts[i - 1], "share") &&
            mayBe(part, "keyrings"))
            return true;
        if (mayBe(part, ".ssh") && (last || !isPublicSshFile(parts[i + 1]))) return true;
        if (i > 0 && mayBe(parts[i - 1], "etc") &&
            mayBeAnyOf(part, {"shadow", "gshadow", "shadow-", "gshadow-"}))
            return true;
        if (mayBe(part, ".mozilla") ||
            (underConfig && mayBeAnyOf(part, {"google-chrome", "chromium"})))
            inBrowserProfile = true;
        if (inBrowserProfile && i > 0 && isBrowserLoginFile(part)) return true;
    }
    return !parts.empty() && isKeyFileName(parts.back());
}

// Places outside the home folders that hold secrets, everything under them included.
constexpr std::array<std::string_view, 15> kSystemSecrets{
    "/etc/shadow",
    "/etc/gshadow",
    "/etc/shadow-",
    "/etc/gshadow-",
    "/etc/ssl/private",
    "/etc/pki/tls/private",
    "/etc/ssh/ssh_host_*_key",
    "/etc/NetworkManager/system-connections",
    "/var/run/secrets",
    "/run/secrets",
    "/proc/*/environ",
    "/proc/*/task/*/environ",
    "/proc/*/mem",
    "/proc/*/task/*/mem",
    "/proc/kcore",
};

// Disks and memory read raw: every file on them, every secret in memory.
constexpr std::array<std::string_view, 16> kRawDevices{
    "/dev/sd*",   "/dev/nvme*", "/dev/vd*",    "/dev/xvd*", "/dev/hd*",   "/dev/mmcblk*",
    "/dev/dm-*",  "/dev/md*",   "/dev/mapper", "/dev/disk", "/dev/disk*", "/dev/rdisk*",
    "/dev/block", "/dev/mem",   "/dev/kmem",   "/dev/port",
};

constexpr std::array<std::string_view, 4> kHomes{"/root", "/home/*", "/Users/*", "/var/root"};

// What a home folder holds that is secret, for finding the folders above it.
constexpr std::array<std::string_view, 28> kHomeSecrets{
    ".ssh",
    ".gnupg",
    ".password-store",
    ".aws",
    ".azure",
    ".kube",
    ".docker",
    ".oci",
    ".netrc",
    "_netrc",
    ".pgpass",
    ".git-credentials",
    ".my.cnf",
    ".pypirc",
    ".npmrc",
    ".vault-token",
    ".s3cfg",
    ".boto",
    ".dockercfg",
    ".config/gcloud",
    ".config/gh",
    ".config/git/credentials",
    ".config/rclone",
    ".config/google-chrome",
    ".config/chromium",
    ".local/share/keyrings",
    ".mozilla",
    "Library/Keychains",
};

// Whether `path` lies at or under `place` (when `under`), or at or above it.
bool reaches(const std::vector<std::string_view>& path, std::string_view place, bool under) {
    const auto placeParts = components(place);
    if (under ? path.size() < placeParts.size() : path.size() > placeParts.size()) return false;
    const std::size_t shared = std::min(path.size(), placeParts.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (!mayMatch(path[i], placeParts[i])) return false;
    return true;
}

template <std::size_t N>
bool reachesAny(const std::vector<std::string_view>& path,
                const std::array<std::string_view, N>& places, bool under) {
    return std::any_of(places.begin(), places.end(),
                       [&](std::string_view place) { return reaches(path, place, under); });
}

bool holdsHomeSecrets(const std::vector<std::string_view>& path) {
    for (std::string_view home : kHomes)
        for (std::string_view secret : kHomeSecrets)
            if (reaches(path, std::string(home) + "/" + std::string(secret), false)) return true;
    return false;
}

bool isRelative(std::string_view path) {
    return !path.empty() && path.front() != '/' && path.front() != '~' && path.front() != '$' &&
           path.front() != '-';
}

// "$HOME" and "${HOME}" at the start made "~".
std::string homeWritten(std::string_view path) {
    for (std::string_view home : {"${HOME}", "$HOME"})
        if (path.starts_with(home)) {
            auto rest = path.substr(home.size());
            if (rest.empty() || rest.front() == '/') return std::string("~").append(rest);
        }
    return std::string(path);
}

}  // namespace

std::vector<std::string> readings(std::string_view path, const std::optional<std::string>& folder) {
    std::vector<std::string> result;
    if (path.empty()) return result;
    const std::string written = homeWritten(path);
    if (written.starts_with("~")) {
        const auto slash = std::min(written.find('/'), written.size());
        const std::string user = written.substr(1, slash - 1);
        const std::string rest = written.substr(slash);
        // Whose home "~" is depends on the user the command runs as.
        std::vector<std::string> homes;
        if (user.empty())
            homes = {"/root", "/home/~"};
        else if (user == "root")
            homes = {"/root"};
        else
            homes = {"/home/" + user};
        result.push_back(resolved(written));
        for (const auto& home : homes) result.push_back(resolved(home + rest));
        return result;
    }
    result.push_back(resolved(written));
    if (folder && isRelative(written))
        for (auto& reading : readings(*folder + "/" + written, std::nullopt))
            result.push_back(std::move(reading));
    return result;
}

bool namesSecret(std::string_view path, const std::optional<std::string>& folder) {
    for (const auto& reading : readings(path, folder)) {
        if (namesSecretByName(reading)) return true;
        if (!reading.starts_with("/")) continue;
        const auto parts = components(reading);
        if (reachesAny(parts, kSystemSecrets, true) || reachesAny(parts, kRawDevices, true))
            return true;
    }
    return false;
}

bool holdsSecrets(std::string_view path, const std::optional<std::string>& folder) {
    for (const auto& reading : readings(path, folder)) {
        if (!reading.starts_with("/")) continue;
        const auto parts = components(reading);
        if (reachesAny(parts, kSystemSecrets, false) || holdsHomeSecrets(parts)) return true;
    }
    return false;
}

WorkingFolder changedFolder(std::optional<std::string_view> target, const WorkingFolder& from) {
    if (!target) return {"~", false};
    if (*target == "-") return {std::nullopt, true};
    const std::string written = homeWritten(*target);
    if (!isRelative(written)) return {written, false};
    if (from.path) return {*from.path + "/" + written, false};
    return {std::nullopt, from.computed};
}

bool isComputed(std::string_view word, std::string_view commandText) {
    bool inDoubleQuotes = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '\'' && !inDoubleQuotes) {
            i = std::min(word.find('\'', i + 1), word.size());
            continue;
        }
        if (c == '"') inDoubleQuotes = !inDoubleQuotes;
        if (c == '`') return true;
        if (c != '$' || i + 1 >= word.size()) continue;
        const char next = word[i + 1];
        std::string_view name;
        if (next == '{') {
            auto close = word.find('}', i);
            if (close == std::string_view::npos) return true;
            name = word.substr(i + 2, close - i - 2);
        } else if (std::isalpha(static_cast<unsigned char>(next)) || next == '_') {
            auto end = i + 1;
            while (end < word.size() &&
                   (std::isalnum(static_cast<unsigned char>(word[end])) || word[end] == '_'))
                ++end;
            name = word.substr(i + 1, end - i - 1);
        } else if (next == '(' || next == '\'' || next == '@' || next == '*' || next == '-' ||
                   std::isdigit(static_cast<unsigned char>(next))) {
            return true;  // $(…), $'…', $@, $1 …
        } else {
            continue;  // a number ($$, $?, $#, $!) or a "$" that stays as it is
        }
        if (!isOneOf(name, {"HOME", "USER", "LOGNAME"})) return true;
        // Set by the command itself (HOME=x, read HOME, for HOME in …), it is the command's.
        for (auto at = commandText.find(name); at != std::string_view::npos;
             at = commandText.find(name, at + 1))
            if (at == 0 || (commandText[at - 1] != '$' && commandText[at - 1] != '{')) return true;
    }
    return false;
}

}  // namespace quorvel::credentialpaths
