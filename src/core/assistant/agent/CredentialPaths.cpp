#include "core/assistant/agent/CredentialPaths.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string>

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

// A glob with no character of its own ("*", "?*"): what it matches depends only on the files
// that are there.
bool isLetterless(std::string_view component) {
    return isGlob(component) && component.find_first_not_of("*?") == std::string_view::npos;
}

// Whether a path component is, or as the shell expands it may be, the given name. Where the
// place decides (under ~/.config, after .ssh), a letterless glob may be any name the shell
// lets it match.
bool mayBe(std::string_view component, std::string_view name) {
    return component == name || (isGlob(component) && globMatches(component, name));
}

bool mayBeAnyOf(std::string_view component, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return mayBe(component, name); });
}

// The same for names that count wherever they stand: there a letterless glob says nothing
// until the shell expands it, which is judged when the command runs.
bool mayBeNamed(std::string_view component, std::string_view name) {
    return !isLetterless(component) && mayBe(component, name);
}

bool mayBeNamedAnyOf(std::string_view component, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return mayBeNamed(component, name); });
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

// /proc/PID/root, and a thread's, is that process's root folder.
bool isRootAlias(const std::vector<std::string_view>& kept) {
    if (kept.size() < 3 || kept.front() != "proc" || !mayBe(kept.back(), "root")) return false;
    return kept.size() == 3 || (kept.size() == 5 && mayBe(kept[2], "task"));
}

std::string joined(const std::vector<std::string_view>& parts, bool absolute) {
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '/';
        result += parts[i];
    }
    return result.empty() ? "." : result;
}

// "." and ".." taken away as the kernel would if no folder on the way were a link. A process's
// root folder under /proc leads to "/", and the path goes on from there; where only a glob
// may name such a folder, the path is read both ways.
std::vector<std::string> resolved(std::string_view path) {
    constexpr std::size_t kMostReadings = 8;
    const bool absolute = path.starts_with("/");
    std::vector<std::vector<std::string_view>> readings(1);
    for (auto part : components(path)) {
        const std::size_t count = readings.size();
        for (std::size_t r = 0; r < count; ++r) {
            auto& kept = readings[r];
            if (part == ".." && !kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (part != ".." || !absolute)
                kept.push_back(part);
            if (!absolute || !isRootAlias(kept)) continue;
            const bool onlyMaybe = isGlob(part) || (kept.size() == 5 && isGlob(kept[2]));
            if (!onlyMaybe)
                kept.clear();
            else if (readings.size() < kMostReadings)
                readings.emplace_back();
        }
    }
    std::vector<std::string> result;
    for (const auto& kept : readings) result.push_back(joined(kept, absolute));
    return result;
}

// Files in ~/.ssh that hold nothing secret: these, and public keys (*.pub).
constexpr std::array<std::string_view, 6> kPublicSshFiles{"config",          "known_hosts",
                                                          "known_hosts.old", "known_hosts2",
                                                          "authorized_keys", "authorized_keys2"};

bool isPublicSshFile(std::string_view name) {
    if (name.ends_with(".pub")) return true;
    if (isGlob(name)) return false;
    return std::find(kPublicSshFiles.begin(), kPublicSshFiles.end(), name) != kPublicSshFiles.end();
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
        // The place is named when the folder before is, or the name itself: "*/*" names none.
        const bool placeNamed = i > 0 && (!isLetterless(part) || !isLetterless(parts[i - 1]));
        if (mayBeNamedAnyOf(part, {".gnupg", ".password-store", ".aws", ".azure", ".kube",
                                   ".docker", ".oci", "Keychains"}) ||
            (placeNamed && mayBe(parts[i - 1], "Library") && mayBe(part, "Keychains")))
            return true;
        if (underConfig && mayBeAnyOf(part, {"gcloud", "gh", "rclone"})) return true;
        if (underConfig && mayBe(part, "git") && !last && mayBe(parts[i + 1], "credentials"))
            return true;
        if (i > 1 && mayBe(parts[i - 2], ".local") && mayBe(parts[i - 1], "share") &&
            mayBe(part, "keyrings"))
            return true;
        if (mayBe(part, ".ssh") && (last || !isPublicSshFile(parts[i + 1]))) return true;
        if (placeNamed && mayBe(parts[i - 1], "etc") &&
            mayBeAnyOf(part, {"shadow", "gshadow", "shadow-", "gshadow-"}))
            return true;
        if (mayBe(part, ".mozilla") ||
            (underConfig && mayBeAnyOf(part, {"google-chrome", "chromium"})))
            inBrowserProfile = true;
        if (inBrowserProfile && i > 0 && isBrowserLoginFile(part)) return true;
    }
    return !parts.empty() && !isLetterless(parts.back()) && isKeyFileName(parts.back());
}

// Places outside the home folders that hold secrets, everything under them included.
constexpr std::array<std::string_view, 20> kSystemSecrets{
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
    // Another process's folder and open files: what they lead to is known only then.
    "/proc/*/cwd",
    "/proc/*/task/*/cwd",
    "/proc/*/fd",
    "/proc/*/task/*/fd",
    "/proc/*/map_files",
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

// The ways the shell may read one path without brace lists: as written, and resolved to
// absolute paths (both candidate homes for "~", the folder joined to a relative path).
std::vector<std::string> readingsOfOne(std::string_view path,
                                       const std::optional<std::string>& folder) {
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
        for (auto& reading : resolved(written)) result.push_back(std::move(reading));
        for (const auto& home : homes)
            for (auto& reading : resolved(home + rest)) result.push_back(std::move(reading));
        return result;
    }
    for (auto& reading : resolved(written)) result.push_back(std::move(reading));
    if (folder && isRelative(written))
        for (auto& reading : readingsOfOne(*folder + "/" + written, std::nullopt))
            result.push_back(std::move(reading));
    return result;
}

// Past this many words a brace list is not judged word by word.
constexpr std::size_t kMostBraceWords = 256;

// A sequence expression's words ("1..3", "a..e", "01..10..3"); none when the text is no
// sequence; false in `fits` when it makes too many.
std::optional<std::vector<std::string>> sequenceWords(std::string_view body, bool& fits) {
    fits = true;
    std::vector<std::string_view> ends;
    for (std::size_t from = 0;;) {
        auto dots = body.find("..", from);
        ends.push_back(body.substr(from, dots - from));
        if (dots == std::string_view::npos) break;
        from = dots + 2;
    }
    if (ends.size() < 2 || ends.size() > 3) return std::nullopt;
    auto isNumber = [](std::string_view text) {
        if (text.starts_with('-')) text.remove_prefix(1);
        return !text.empty() && text.size() < 10 &&
               std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    auto isLetter = [](std::string_view text) {
        return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
    };
    long step = 1;
    if (ends.size() == 3) {
        if (!isNumber(ends[2])) return std::nullopt;
        step = std::labs(std::stol(std::string(ends[2])));
        if (step == 0) step = 1;
    }
    long first = 0;
    long last = 0;
    std::size_t width = 0;
    const bool letters = isLetter(ends[0]) && isLetter(ends[1]);
    if (letters) {
        first = ends[0][0];
        last = ends[1][0];
    } else if (isNumber(ends[0]) && isNumber(ends[1])) {
        first = std::stol(std::string(ends[0]));
        last = std::stol(std::string(ends[1]));
        for (auto end : {ends[0], ends[1]})
            if (end.starts_with("0") || end.starts_with("-0")) width = std::max(width, end.size());
    } else {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(std::labs(last - first) / step) + 1 > kMostBraceWords) {
        fits = false;
        return std::vector<std::string>{};
    }
    std::vector<std::string> words;
    const long direction = last >= first ? step : -step;
    for (long value = first; direction > 0 ? value <= last : value >= last; value += direction) {
        if (letters) {
            words.emplace_back(1, static_cast<char>(value));
            continue;
        }
        std::string digits = std::to_string(std::labs(value));
        const std::size_t sign = value < 0 ? 1 : 0;
        if (digits.size() + sign < width) digits.insert(0, width - digits.size() - sign, '0');
        words.push_back((value < 0 ? "-" : "") + digits);
    }
    return words;
}

// Appends the words that bash makes of `word` by brace expansion; false past the limit.
bool expandBraces(const std::string& word, std::vector<std::string>& out) {
    for (auto open = word.find('{'); open != std::string::npos; open = word.find('{', open + 1)) {
        if (open > 0 && word[open - 1] == '$') continue;  // a parameter, "${name}"
        int depth = 0;
        std::size_t close = std::string::npos;
        std::vector<std::size_t> commas;
        for (std::size_t i = open; i < word.size() && close == std::string::npos; ++i) {
            if (word[i] == '{') ++depth;
            if (word[i] == '}' && --depth == 0) close = i;
            if (word[i] == ',' && depth == 1) commas.push_back(i);
        }
        if (close == std::string::npos) continue;
        const std::string_view body = std::string_view(word).substr(open + 1, close - open - 1);
        std::vector<std::string> alternatives;
        if (!commas.empty()) {
            std::size_t from = open + 1;
            for (std::size_t comma : commas) {
                alternatives.push_back(word.substr(from, comma - from));
                from = comma + 1;
            }
            alternatives.push_back(word.substr(from, close - from));
        } else {
            bool fits = true;
            auto sequence = sequenceWords(body, fits);
            if (!fits) return false;
            if (!sequence) continue;
            alternatives = std::move(*sequence);
        }
        const std::string prefix = word.substr(0, open);
        const std::string suffix = word.substr(close + 1);
        for (const auto& alternative : alternatives)
            if (!expandBraces(prefix + alternative + suffix, out)) return false;
        return true;
    }
    if (out.size() >= kMostBraceWords) return false;
    out.push_back(word);
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> braceExpansions(std::string_view word) {
    std::vector<std::string> words;
    if (!expandBraces(std::string(word), words)) return std::nullopt;
    return words;
}

std::optional<std::vector<std::string>> readings(std::string_view path,
                                                 const std::optional<std::string>& folder) {
    auto words = braceExpansions(path);
    if (!words) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& word : *words) {
        auto more = readingsOfOne(word, folder);
        result.insert(result.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    }
    return result;
}

std::vector<SecretPlace> secretPlaces() {
    std::vector<SecretPlace> places;
    for (std::string_view secret : kHomeSecrets) {
        SecretPlace place{"~/" + std::string(secret), {}};
        if (secret == ".ssh") {
            place.publicNames.emplace_back("*.pub");
            place.publicNames.insert(place.publicNames.end(), kPublicSshFiles.begin(),
                                     kPublicSshFiles.end());
        }
        places.push_back(std::move(place));
    }
    for (std::string_view secret : kSystemSecrets)
        if (!secret.starts_with("/proc/")) places.push_back({std::string(secret), {}});
    return places;
}

bool namesSecret(std::string_view path, const std::optional<std::string>& folder) {
    const auto all = readings(path, folder);
    if (!all) return true;
    for (const auto& reading : *all) {
        if (namesSecretByName(reading)) return true;
        if (!reading.starts_with("/")) continue;
        const auto parts = components(reading);
        if (reachesAny(parts, kSystemSecrets, true) || reachesAny(parts, kRawDevices, true))
            return true;
    }
    return false;
}

bool holdsSecrets(std::string_view path, const std::optional<std::string>& folder) {
    const auto all = readings(path, folder);
    if (!all) return true;
    for (const auto& reading : *all) {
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
        // $PWD and $OLDPWD are where the command is: the look-up before an unasked run follows
        // them as the shell does.
        if (!isOneOf(name, {"HOME", "USER", "LOGNAME", "PWD", "OLDPWD"})) return true;
        // Set by the command itself (HOME=x, read HOME, for HOME in …), it is the command's.
        for (auto at = commandText.find(name); at != std::string_view::npos;
             at = commandText.find(name, at + 1))
            if (at == 0 || (commandText[at - 1] != '$' && commandText[at - 1] != '{')) return true;
    }
    return false;
}

}  // namespace quorvel::credentialpaths
