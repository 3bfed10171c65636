#include "platform/CommandSandbox.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <pwd.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "base/CancellationToken.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// Past this many, the files a hidden folder shows are not looked for further: a folder of
// keys and their public halves holds a few.
constexpr std::size_t kMostShownPerFolder = 64;

[[noreturn]] void throwErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

std::optional<std::string> bwrapPath() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = std::string(folder) + "/bwrap";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Whether `path` is `folder` or lies inside it (both absolute and normal).
bool isAtOrUnder(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// The home folders whose secrets the command could reach: its user's, and for root every one.
std::vector<std::string> homeFolders() {
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME"); isAbsolute(home)) homes.emplace_back(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && isAbsolute(entry->pw_dir))
        homes.emplace_back(entry->pw_dir);
    if (::geteuid() == 0) {
        homes.emplace_back("/root");
        glob_t found{};
        if (::glob("/home/*", GLOB_ONLYDIR | GLOB_NOSORT, nullptr, &found) == 0)
            for (std::size_t i = 0; i < found.gl_pathc; ++i) homes.emplace_back(found.gl_pathv[i]);
        ::globfree(&found);
    }
    return homes;
}

// The paths a written place stands for: "~/" before each home folder, a glob expanded.
std::vector<std::string> pathsOf(const std::string& written,
                                 const std::vector<std::string>& homes) {
    std::vector<std::string> candidates;
    if (written.starts_with("~/")) {
        for (const auto& home : homes) candidates.push_back(home + written.substr(1));
    } else {
        candidates.push_back(written);
    }
    std::vector<std::string> paths;
    for (const auto& candidate : candidates) {
        if (candidate.find_first_of("*?[") == std::string::npos) {
            paths.push_back(candidate);
            continue;
        }
        glob_t found{};
        if (::glob(candidate.c_str(), GLOB_NOSORT, nullptr, &found) == 0)
            for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
        ::globfree(&found);
    }
    return paths;
}

// The path with every link resolved, when it leads somewhere.
std::optional<std::string> resolved(const std::string& path) {
    std::error_code error;
    auto real = fs::canonical(path, error);
    if (error) return std::nullopt;
    return real.string();
}

// What a hidden place is once looked at: a folder (with the files it shows) or a file.
struct Hiding {
    std::string path;  // resolved
    bool folder = false;
    std::vector<std::string> shown;  // names of regular files in the folder
};

std::vector<std::string> shownFiles(const std::string& folder,
                                    const std::vector<std::string>& patterns) {
    std::vector<std::string> shown;
    if (patterns.empty()) return shown;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool named = std::any_of(patterns.begin(), patterns.end(), [&](const auto& pattern) {
            return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        });
        std::error_code typeError;
        if (named && it->symlink_status(typeError).type() == fs::file_type::regular)
            shown.push_back(name);
        if (shown.size() == kMostShownPerFolder) break;
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

// The places to hide as they are now, each once, outer folders first; none inside another, in
// /dev, under /proc (which a mount cannot cover), or in /tmp but in what the sandbox shows of
// it (`shownInTmp`).
std::vector<Hiding> hidings(const std::vector<CommandSandbox::HiddenPlace>& places,
                            const std::vector<std::string>& shownInTmp) {
    const auto homes = homeFolders();
    std::vector<std::pair<std::string, const CommandSandbox::HiddenPlace*>> found;
    for (const auto& place : places)
        for (const auto& path : pathsOf(place.path, homes))
            if (auto real = resolved(path)) found.emplace_back(std::move(*real), &place);
    // The session's runtime folder: its bus, keyring and agents listen there.
    std::vector<std::string> runtime{"/run/user/" + std::to_string(::getuid())};
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); isAbsolute(folder))
        runtime.emplace_back(folder);
    for (const auto& folder : runtime)
        if (auto real = resolved(folder)) found.emplace_back(std::move(*real), nullptr);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Hiding> result;
    for (const auto& [path, place] : found) {
        const bool outOfSight =
            isAtOrUnder(path, "/tmp") &&
            std::none_of(shownInTmp.begin(), shownInTmp.end(),
                         [&](const std::string& shown) { return isAtOrUnder(path, shown); });
        if (outOfSight || isAtOrUnder(path, "/dev") || isAtOrUnder(path, "/proc") || path == "/")
            continue;
        const bool inside = std::any_of(result.begin(), result.end(), [&](const Hiding& hiding) {
            return hiding.folder && isAtOrUnder(path, hiding.path);
        });
        if (inside || (!result.empty() && result.back().path == path)) continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        Hiding hiding{path, S_ISDIR(info.st_mode), {}};
        if (hiding.folder && place) hiding.shown = shownFiles(path, place->shownNames);
        result.push_back(std::move(hiding));
    }
    return result;
}

// A path as the shell reads a leading "~" or "~user"; none for a user it does not know.
std::optional<std::string> withHome(const std::string& path) {
    if (!path.starts_with("~")) return path;
    const auto slash = std::min(path.find('/'), path.size());
    const std::string user = path.substr(1, slash - 1);
    const char* home = nullptr;
    if (user.empty()) {
        home = std::getenv("HOME");
    } else if (const passwd* entry = ::getpwnam(user.c_str())) {
        home = entry->pw_dir;
    }
    if (!isAbsolute(home)) return std::nullopt;
    return home + path.substr(slash);
}

// What the sandbox's /tmp shows of the computer's: files and folders, each once and outer ones
// first, and the links on the way to them, each where the command finds it.
struct TmpView {
    std::vector<std::string> shown;
    std::vector<std::pair<std::string, std::string>> links;  // where, and what it holds
};

TmpView tmpView(const std::vector<std::string>& written) {
    TmpView view;
    std::vector<std::string> real;
    for (const auto& entry : written) {
        const auto path = withHome(entry);
        if (!path || !path->starts_with("/")) continue;
        // A glob is shown by the folder it searches in.
        fs::path fixed;
        for (const auto& part : fs::path(*path)) {
            if (part.string().find_first_of("*?[") != std::string::npos) break;
            fixed /= part;
        }
        // The links on the way, as the command meets them.
        fs::path prefix;
        for (const auto& part : fixed) {
            prefix /= part;
            const std::string at = prefix.string();
            std::error_code error;
            if (!isAtOrUnder(at, "/tmp") || at == "/tmp" || !fs::is_symlink(at, error)) continue;
            const auto target = fs::read_symlink(at, error);
            if (!error) view.links.emplace_back(at, target.string());
        }
        auto resolvedPath = resolved(fixed.string());
        if (!resolvedPath || !isAtOrUnder(*resolvedPath, "/tmp") || *resolvedPath == "/tmp")
            continue;
        struct stat info {};
        if (::stat(resolvedPath->c_str(), &info) != 0 ||
            !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
            continue;
        real.push_back(std::move(*resolvedPath));
    }
    std::sort(real.begin(), real.end());
    for (auto& path : real) {
        const bool inside =
            std::any_of(view.shown.begin(), view.shown.end(),
                        [&](const std::string& outer) { return isAtOrUnder(path, outer); });
        if (!inside) view.shown.push_back(std::move(path));
    }
    // A link inside a folder shown is there already.
    std::sort(view.links.begin(), view.links.end());
    view.links.erase(std::unique(view.links.begin(), view.links.end()), view.links.end());
    std::erase_if(view.links, [&](const auto& link) {
        return std::any_of(view.shown.begin(), view.shown.end(), [&](const std::string& outer) {
            return isAtOrUnder(link.first, outer);
        });
    });
    return view;
}

// The folders of PATH under /tmp: the command finds its programs where it would outside.
std::vector<std::string> programFoldersInTmp() {
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        if (folder.starts_with("/tmp/")) folders.push_back(folder);
    }
    return folders;
}

// The system calls the sandbox refuses, as a seccomp program in a file of its own.
FileDescriptor filterProgram(CommandSandbox::Network network) {
    std::unique_ptr<void, decltype(&seccomp_release)> filter(seccomp_init(SCMP_ACT_ALLOW),
                                                             &seccomp_release);
    if (!filter) throwErrno(ENOMEM, "seccomp_init");
    auto refuse = [&](int call, std::uint32_t action, auto... conditions) {
        const int error =
            seccomp_rule_add(filter.get(), action, call, sizeof...(conditions), conditions...);
        if (error < 0) throwErrno(-error, "seccomp_rule_add");
    };
    // Another process of the user's, read or steered; and a ring that makes sockets and opens
    // files beside these rules.
    for (int call : {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev)})
        refuse(call, SCMP_ACT_ERRNO(EPERM));
    for (int call :
         {SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)})
        refuse(call, SCMP_ACT_ERRNO(ENOSYS));
    if (network == CommandSandbox::Network::computers) {
        for (int family = 0; family < AF_MAX; ++family)
            if (family != AF_UNIX && family != AF_NETLINK)
                refuse(SCMP_SYS(socket), SCMP_ACT_ERRNO(EACCES),
                       SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(family)));
        refuse(SCMP_SYS(socket), SCMP_ACT_ERRNO(EACCES),
               SCMP_A0(SCMP_CMP_GE, static_cast<scmp_datum_t>(AF_MAX)));
    }
    FileDescriptor file(::memfd_create("quorvel-sandbox-filter", MFD_CLOEXEC));
    if (!file.isOpen()) throwErrno(errno, "memfd_create");
    if (const int error = seccomp_export_bpf(filter.get(), file.get()); error < 0)
        throwErrno(-error, "seccomp_export_bpf");
    if (::lseek(file.get(), 0, SEEK_SET) != 0) throwErrno(errno, "lseek");
    // Above the lines the child is given, so that none of them is written over it first.
    FileDescriptor high(::fcntl(file.get(), F_DUPFD_CLOEXEC, CommandSandbox::kFilterLine + 1));
    if (!high.isOpen()) throwErrno(errno, "fcntl");
    return high;
}

std::optional<std::string> probe() {
    const auto bwrap = bwrapPath();
    if (!bwrap) return "bwrap is not installed";
    try {
        const auto result = ProcessRunner::run("/bin/sh", {"-c", "exit 0"}, CancellationToken(),
                                               std::nullopt, ProcessRunner::Group::ended, 0,
                                               ProcessRunner::InputEnd::afterWriting, {}, {},
                                               CommandSandbox::Setup{});
        if (result.status == 0) return std::nullopt;
        std::string message = result.standardError.substr(0, result.standardError.find('\n'));
        return "bwrap cannot start a sandbox here: " +
               (message.empty() ? "status " + std::to_string(result.status) : message);
    } catch (const std::exception& error) {
        return std::string("bwrap cannot start a sandbox here: ") + error.what();
    }
}

}  // namespace

const std::optional<std::string>& CommandSandbox::unavailable() {
    static const std::optional<std::string> reason = probe();
    return reason;
}

bool CommandSandbox::showsOtherUsersAsNobody() { return ::geteuid() != 0; }

CommandSandbox::Launch CommandSandbox::launch(const Setup& setup, const std::string& program,
                                              const std::vector<std::string>& arguments) {
    Launch launch{bwrapPath().value_or("/usr/bin/bwrap"), {}, filterProgram(setup.network)};
    auto& a = launch.arguments;
    a = {"--ro-bind", "/", "/", "--dev", "/dev", "--tmpfs", "/tmp"};
    auto tmpPaths = setup.shownFromTmp;
    // The keeper, or the program itself, when it is installed under /tmp (an unpacked image).
    tmpPaths.push_back(program);
    for (auto& folder : programFoldersInTmp()) tmpPaths.push_back(std::move(folder));
    const auto view = tmpView(tmpPaths);
    for (const auto& path : view.shown) a.insert(a.end(), {"--ro-bind", path, path});
    for (const auto& [where, target] : view.links) a.insert(a.end(), {"--symlink", target, where});
    for (const auto& hiding : hidings(setup.hidden, view.shown)) {
        if (!hiding.folder) {
            a.insert(a.end(), {"--ro-bind", "/dev/null", hiding.path});
            continue;
        }
        // Its shown files can be opened by name; nothing in it can be listed.
        a.insert(a.end(),
                 {"--perms", hiding.shown.empty() ? "0000" : "0111", "--tmpfs", hiding.path});
        for (const auto& name : hiding.shown) {
            const std::string file = hiding.path + "/" + name;
            a.insert(a.end(), {"--ro-bind", file, file});
        }
        a.insert(a.end(), {"--remount-ro", hiding.path});
    }
    if (setup.network == Network::own) a.push_back("--unshare-net");
    a.insert(a.end(), {"--cap-drop", "ALL", "--die-with-parent", "--setenv", "TMPDIR", "/tmp",
                       "--seccomp", std::to_string(kFilterLine), "--", program});
    a.insert(a.end(), arguments.begin(), arguments.end());
    return launch;
}

}  // namespace quorvel
