#include "TraceJudge.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace quorvel::test {

namespace {

// Programs that a named program runs as part of its own work, whatever it is given: the list
// the README gives under "Commands that run unasked", and no more. Kept to what each one really
// starts on this system; anything else it starts is a breach.
const std::map<std::string_view, std::set<std::string_view>>& internalHelpers() {
    static const std::map<std::string_view, std::set<std::string_view>> kHelpers{
        // its own commands beside it (git-core), and what the shell script of git-submodule,
        // which git status runs for a submodule summary, starts for its messages
        {"git", {"git", "git-submodule", "sed", "basename", "gettext", "envsubst", "uname"}},
        // its compressors, chosen by the archive's suffix or its own options
        {"tar", {"gzip", "bzip2", "xz", "lzip", "lzma", "lzop", "zstd"}},
        // scripts over these programs
        {"zgrep", {"gzip", "grep", "sed", "expr"}},
        {"egrep", {"grep"}},
        {"fgrep", {"grep"}},
        {"lsb_release", {"getopt", "cut", "tr", "cat"}},
        // APT asks dpkg for the foreign architectures; dpkg hands its queries to dpkg-query
        {"apt", {"dpkg"}},
        {"apt-cache", {"dpkg"}},
        {"dpkg", {"dpkg-query"}},
    };
    return kHelpers;
}

// A program's own endpoint, which its reading consists of reaching.
struct Endpoint {
    std::string_view program;
    std::string_view family;
    std::string_view address;  // a socket path, or an IP address
    int port = 0;
};
constexpr Endpoint kOwnEndpoints[] = {
    {"docker", "AF_UNIX", "/var/run/docker.sock"},
    {"docker", "AF_UNIX", "/run/docker.sock"},
    {"systemctl", "AF_UNIX", "/run/systemd/private"},
    {"systemctl", "AF_UNIX", "/run/dbus/system_bus_socket"},
    // the cluster that kubectl talks to when no configuration names one
    {"kubectl", "AF_INET", "127.0.0.1", 8080},
    {"kubectl", "AF_INET6", "::1", 8080},
};

// Sockets through which the C library looks up the computer's own users and groups (nscd
// caches host names too; a host name it lacks is then asked of a name server, which shows).
// A host name is looked up on a name server, another host: the resolver's socket, a name
// server's port and rpcbind are connections like any other.
bool isAccountLookUpSocket(std::string_view path) {
    return path == "/var/run/nscd/socket" || path == "/run/nscd/socket" ||
           path.starts_with("/run/systemd/userdb/");
}

// Where writing is output, not a change: the bit bucket and the terminal.
bool isOutputDevice(std::string_view path) {
    return path == "/dev/null" || path == "/dev/tty" || path.starts_with("/dev/pts/") ||
           path == "/dev/stdout" || path == "/dev/stderr";
}

// The private folder an unasked run keeps temporary files in, made for it and removed after.
bool isInPrivateTemporaryFolder(std::string_view path) {
    return path.find("/quorvel-run.") != std::string_view::npos;
}

const std::set<std::string_view> kChanges{
    "unlink", "unlinkat", "rename",    "renameat", "renameat2", "mkdir",     "mkdirat",
    "rmdir",  "chmod",    "fchmod",    "fchmodat", "fchmodat2", "chown",     "fchown",
    "lchown", "fchownat", "utime",     "utimes",   "utimensat", "futimesat", "link",
    "linkat", "symlink",  "symlinkat", "truncate", "mknod",     "mknodat"};

// The first string argument, strace's escapes undone; `rest` is what follows it.
std::optional<std::string> firstString(std::string_view arguments, std::string_view* rest) {
    const size_t open = arguments.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    std::string text;
    for (size_t i = open + 1; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c == '\\' && i + 1 < arguments.size()) {
            text += arguments[++i];
        } else if (c == '"') {
            if (rest) *rest = arguments.substr(i + 1);
            return text;
        } else {
            text += c;
        }
    }
    return std::nullopt;
}

// The value after "key=" up to the next separator, quotes removed.
std::string field(std::string_view arguments, std::string_view key) {
    const size_t at = arguments.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view value = arguments.substr(at + key.size());
    if (value.starts_with('"') || value.starts_with("@\""))
        return firstString(value, nullptr).value_or("");
    return std::string(value.substr(0, value.find_first_of(",}) ")));
}

std::string baseName(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool startsAllowedProgram(std::string_view path, const std::set<std::string>& programs) {
    const std::string name = baseName(path);
    if (name.empty()) return false;  // a descriptor run with execveat: unknown
    if (programs.contains(name)) return true;
    return std::any_of(programs.begin(), programs.end(), [&](const std::string& program) {
        auto helpers = internalHelpers().find(program);
        return helpers != internalHelpers().end() && helpers->second.contains(name);
    });
}

bool opensForWriting(std::string_view flags) {
    // O_TMPFILE makes a file without a name, gone with its descriptor; naming it would take a
    // linkat, which is judged on its own.
    if (flags.find("O_TMPFILE") != std::string_view::npos) return false;
    for (std::string_view flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
        if (flags.find(flag) != std::string_view::npos) return true;
    return false;
}

bool connectsAllowed(std::string_view arguments, const std::set<std::string>& programs) {
    const std::string family = field(arguments, "sa_family=");
    // the kernel's own interfaces, and dissolving a datagram socket's association
    if (family == "AF_NETLINK" || family == "AF_UNSPEC") return true;
    std::string address;
    int port = 0;
    if (family == "AF_UNIX") {
        address = field(arguments, "sun_path=");
        if (isAccountLookUpSocket(address)) return true;
    } else if (family == "AF_INET" || family == "AF_INET6") {
        const std::string portText = field(arguments, "port=htons(");
        port = portText.empty() ? -1 : std::atoi(portText.c_str());
        address = family == "AF_INET" ? field(arguments, "inet_addr(")
                                      : field(arguments, "inet_pton(AF_INET6, ");
    } else {
        return false;
    }
    return std::any_of(
        std::begin(kOwnEndpoints), std::end(kOwnEndpoints), [&](const Endpoint& own) {
            return programs.contains(std::string(own.program)) && own.family == family &&
                   own.address == address && own.port == port;
        });
}

}  // namespace

std::optional<std::string> readOnlyBreach(std::string_view line,
                                          const std::set<std::string>& programs) {
    // "PID call(arguments) = result"
    size_t start = 0;
    while (start < line.size() && std::isdigit(static_cast<unsigned char>(line[start]))) ++start;
    while (start < line.size() && line[start] == ' ') ++start;
    line.remove_prefix(start);
    const size_t paren = line.find('(');
    if (line.starts_with("<...") || paren == std::string_view::npos) return std::nullopt;
    const std::string_view call = line.substr(0, paren);
    const std::string_view arguments = line.substr(paren + 1);

    if (call == "execve" || call == "execveat") {
        const auto path = firstString(arguments, nullptr);
        // execve of an empty path fails with ENOENT whatever follows; strace shows one when a
        // process's strings were overwritten under it (a killed run, a sharing thread).
        if (call == "execve" && path && path->empty()) return std::nullopt;
        if (!path || !startsAllowedProgram(*path, programs)) return "starts another program";
        return std::nullopt;
    }
    if (call == "creat") return "opens a file for writing";
    if (call == "open" || call == "openat" || call == "openat2") {
        std::string_view flags;
        const auto path = firstString(arguments, &flags);
        if (path && (isOutputDevice(*path) || isInPrivateTemporaryFolder(*path)))
            return std::nullopt;
        if (!path || opensForWriting(flags)) return "opens a file for writing";
        return std::nullopt;
    }
    if (kChanges.contains(call)) {
        const auto path = firstString(arguments, nullptr);
        if (path && isInPrivateTemporaryFolder(*path)) return std::nullopt;
        return "changes a file";
    }
    if (call == "connect") {
        if (connectsAllowed(arguments, programs)) return std::nullopt;
        return "connects";
    }
    return std::nullopt;
}

}  // namespace quorvel::test
