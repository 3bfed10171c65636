#include "support/SshdFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ProcessRunner.h"
#include "support/LoopbackServer.h"
#include "support/SampleFiles.h"

namespace fs = std::filesystem;

namespace quorvel::test {

namespace {

constexpr int kStartAttempts = 5;
constexpr const char* kAccountPrefix = "quorvel-";
constexpr const char* kBusyboxUser = "quorvel-busybox";
// The login shells the other accounts have, where installed.
constexpr const char* kShells[] = {"zsh", "fish", "tcsh", "mksh", "bash"};
// Only a server that never answers ends the wait: a loaded machine starts it slowly.
constexpr auto kReadyTimeout = std::chrono::seconds(60);

void writeFile(const fs::path& path, const std::string& text, fs::perms perms) {
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

void runOrThrow(const std::string& path, const std::vector<std::string>& arguments) {
    auto result = ProcessRunner::run(path, arguments, CancellationToken());
    if (result.status != 0) {
        throw std::runtime_error(path + " failed: " + result.standardError);
    }
}

void makeKey(const fs::path& file, const std::string& comment) {
    runOrThrow("/usr/bin/ssh-keygen",
               {"-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", file.string()});
}

// True once the server on the port sends an SSH banner carrying tag. Another test binary's
// server may have taken the port between freePort() and our bind; its banner lacks the tag.
bool answersWithBanner(int port, const std::string& tag) {
    const auto line = loopbackBanner(port);
    return line.starts_with("SSH-") && line.find(tag) != std::string::npos;
}

std::optional<std::string> installedShell(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::nullopt;
}

// A folder for a chroot: sshd takes only one whose every parent is root's and writable by
// nobody else, which rules out /tmp. It is named for this process, so that what a killed run
// left there can go at a later start.
fs::path makeChrootRoot() {
    if (::getuid() != 0) return {};
    constexpr std::string_view kPrefix = "quorvel-chroot-";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/run", ignored)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(kPrefix)) continue;
        const auto pid = std::atoi(name.c_str() + kPrefix.size());
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::umount2((entry.path() / "tmp").c_str(), MNT_DETACH);
        fs::remove_all(entry.path(), ignored);
    }
    std::string pattern = "/run/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    ::chmod(pattern.c_str(), 0755);
    return pattern;
}

std::string randomTag() {
    std::random_device device;
    std::ostringstream tag;
    tag << "quorvel-test-" << std::hex << device() << device();
    return tag.str();
}

// The value of every line of `ssh -G` output whose keyword is key.
std::vector<std::string> configValues(const std::string& output, const std::string& key) {
    std::vector<std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(key + " ")) values.push_back(line.substr(key.size() + 1));
    }
    return values;
}

}  // namespace

int SshdFixture::freePort() { return freeLoopbackPort(); }

SshdFixture::SshdFixture() {
    // Outside /tmp, which what the agent runs unasked on this computer does not see: the test
    // user's home and database are what it reads there too.
    std::string pattern = "/var/tmp/quorvel-sshd-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(home() / ".ssh");
    fs::create_directories(scratch());
    fs::permissions(home() / ".ssh", fs::perms::owner_all);
    for (const char* shell : kShells)
        if (installedShell(shell)) fs::create_directories(root_ / "homes" / shell);
    chrootRoot_ = makeChrootRoot();
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry) throw std::runtime_error("no passwd entry for this user");
    user_ = entry->pw_name;
    tag_ = randomTag();

    makeKey(root_ / "host_key", "quorvel-test-host");
    makeKey(home() / ".ssh" / "id_ed25519", "quorvel-test-user");
    fs::copy_file(home() / ".ssh" / "id_ed25519.pub", root_ / "authorized_keys");
    // sshd refuses to start without its privilege-separation folder.
    fs::create_directories("/run/sshd");

    std::istringstream hostKey(readFile(root_ / "host_key.pub"));
    std::string type, blob;
    hostKey >> type >> blob;
    for (int attempt = 0; attempt < kStartAttempts && serverPid_ == 0; ++attempt) {
        port_ = freePort();
        do passwordPort_ = freePort();
        while (passwordPort_ == port_);
        writeServerConfig();
        writeClientHome(type + " " + blob);
        if (!startServer()) stopServer();
    }
    if (serverPid_ == 0) {
        auto log = readFile(serverLog());
        fs::remove_all(root_);
        if (!chrootRoot_.empty()) fs::remove_all(chrootRoot_);
        throw std::runtime_error("the test sshd did not start: " + log);
    }
    try {
        verifyClientHome();
    } catch (...) {
        stopServer();
        fs::remove_all(root_);
        if (!chrootRoot_.empty()) fs::remove_all(chrootRoot_);
        throw;
    }
}

// Without nss_wrapper loaded, ssh and scp find the developer's own home and use their real
// ~/.ssh: ask the client itself which files it would use, under the children's environment.
void SshdFixture::verifyClientHome() const {
    std::vector<std::string> arguments;
    for (const auto& [name, value] : environment()) arguments.push_back(name + "=" + value);
    arguments.insert(arguments.end(), {"/usr/bin/ssh", "-G", hostAlias()});
    auto result = ProcessRunner::run("/usr/bin/env", arguments, CancellationToken());
    const auto identities = configValues(result.standardOutput, "identityfile");
    const auto knownHosts = configValues(result.standardOutput, "userknownhostsfile");
    const auto ports = configValues(result.standardOutput, "port");
    const std::vector<std::string> wantIdentity = {(home() / ".ssh" / "id_ed25519").string()};
    const std::vector<std::string> wantKnownHosts = {(home() / ".ssh" / "known_hosts").string()};
    if (result.status != 0 || identities != wantIdentity || knownHosts != wantKnownHosts ||
        ports != std::vector<std::string>{std::to_string(port_)}) {
        auto join = [](const std::vector<std::string>& values) {
            std::string text;
            for (const auto& value : values) text += " " + value;
            return text;
        };
        throw std::runtime_error(
            "the ssh client does not see the test home (is nss_wrapper installed and "
            "preloadable?): ssh -G gives identityfile" +
            join(identities) + ", userknownhostsfile" + join(knownHosts) + ", port" + join(ports) +
            "; " + result.standardError);
    }
}

SshdFixture::~SshdFixture() {
    stopServer();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    if (chrootRoot_.empty()) return;
    ::umount2((chrootRoot_ / "tmp").c_str(), MNT_DETACH);
    fs::remove_all(chrootRoot_, ignored);
}

std::optional<SshdFixture::Account> SshdFixture::shellAccount(const std::string& shell) const {
    if (!installedShell(shell) || !fs::is_directory(root_ / "homes" / shell)) return std::nullopt;
    const auto home = root_ / "homes" / shell;
    return Account{kAccountPrefix + shell, home.string(), home};
}

const SshdFixture::Account& SshdFixture::busyboxAccount() {
    const std::lock_guard lock(busyboxMutex_);
    if (busyboxAccount_) return *busyboxAccount_;
    if (chrootRoot_.empty())
        throw std::runtime_error(
            "the busybox host needs root: sshd shuts its account in a chroot under /run");
    busyboxTree_ = std::make_unique<BusyboxTree>(chrootRoot_, true);
    // A small disk: a copy that does not fit fails as on a full one.
    const auto tmp = chrootRoot_ / "tmp";
    busyboxTmpIsSmall_ =
        ::mount("tmpfs", tmp.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=1777") == 0;
    busyboxAccount_ =
        Account{kBusyboxUser, BusyboxTree::home(), busyboxTree_->outside(BusyboxTree::home())};
    return *busyboxAccount_;
}

SshdFixture& SshdFixture::shared() {
    static const std::unique_ptr<SshdFixture> fixture = [] {
        auto made = std::make_unique<SshdFixture>();
        made->applyToProcess();
        return made;
    }();
    return *fixture;
}

void SshdFixture::writeServerConfig() {
    std::ostringstream config;
    config << "Port " << port_ << "\n"
           << "Port " << passwordPort_ << "\n"
           << "ListenAddress 127.0.0.1\n"
           // Also on the IPv6 loopback, for tests of IPv6 literals; a port that is taken
           // there only costs those tests (the host key check fails them).
           << "ListenAddress [::1]\n"
           << "HostKey " << (root_ / "host_key").string() << "\n"
           << "PidFile " << (root_ / "sshd.pid").string() << "\n"
           << "AuthorizedKeysFile " << (root_ / "authorized_keys").string() << "\n"
           << "PermitUserEnvironment no\n"
           << "PermitRootLogin prohibit-password\n"
           << "StrictModes no\n"
           << "PubkeyAuthentication yes\n"
           << "PasswordAuthentication no\n"
           << "KbdInteractiveAuthentication no\n"
           << "UsePAM no\n"
           << "PrintMotd no\n"
           << "MaxSessions 100\n"
           << "MaxStartups 100\n"
           << "Subsystem sftp internal-sftp\n"
           << "VersionAddendum " << tag_ << "\n"
           << "LogLevel ERROR\n"
           << "SetEnv PATH=" << hostPrograms().string()
           << ":/usr/bin:/bin:/usr/sbin:/sbin\n"
           // The second port takes passwords only, as a host without the user's key does.
           << "Match LocalPort " << passwordPort_ << "\n"
           << "  PubkeyAuthentication no\n"
           << "  PasswordAuthentication yes\n";
    if (!chrootRoot_.empty())
        config << "Match User " << kBusyboxUser << "\n"
               << "  ChrootDirectory " << chrootRoot_.string() << "\n";
    fs::create_directories(hostPrograms());
    writeFile(root_ / "sshd_config", config.str(), fs::perms::owner_read | fs::perms::owner_write);
}

void SshdFixture::writeClientHome(const std::string& hostKeyLine) {
    const auto ssh = home() / ".ssh";
    const auto port = std::to_string(port_);
    std::ostringstream config;
    config << "Host " << hostAlias() << "\n"
           << "  HostName 127.0.0.1\n"
           << "  Port " << port << "\n"
           << "  User " << user_ << "\n"
           << "Host " << persistingHostAlias() << "\n"
           << "  HostName 127.0.0.1\n"
           << "  Port " << port << "\n"
           << "  User " << user_ << "\n"
           << "  ControlPersist yes\n"
           << "Host *\n"
           << "  IdentityFile " << (ssh / "id_ed25519").string() << "\n"
           << "  IdentitiesOnly yes\n"
           << "  StrictHostKeyChecking yes\n"
           << "  UserKnownHostsFile " << (ssh / "known_hosts").string() << "\n"
           << "  GlobalKnownHostsFile /dev/null\n"
           << "  LogLevel ERROR\n";
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    writeFile(ssh / "config", config.str(), rw);
    writeFile(ssh / "known_hosts",
              "[127.0.0.1]:" + port + ",[::1]:" + port + ",[" + hostAlias() + "]:" + port + ",[" +
                  persistingHostAlias() + "]:" + port +
                  ",[127.0.0.1]:" + std::to_string(passwordPort_) + " " + hostKeyLine + "\n",
              rw);

    writeUserDatabase();
}

// One passwd and group file for both sides: this user with the test home and /bin/sh (so
// the server never runs the user's own shell start-up files), the other accounts, plus the
// server's privilege-separation account.
void SshdFixture::writeUserDatabase() {
    std::string passwdText;
    std::string groupText;
    auto addAccount = [&](const passwd& entry, const std::string& name, const std::string& home,
                          const std::string& shell) {
        passwdText += name + ":x:" + std::to_string(entry.pw_uid) + ":" +
                      std::to_string(entry.pw_gid) + "::" + home + ":" + shell + "\n";
        const std::string id = ":x:" + std::to_string(entry.pw_gid) + ":\n";
        if (groupText.find(id) != std::string::npos) return;
        const group* primary = ::getgrgid(entry.pw_gid);
        groupText += (primary ? std::string(primary->gr_name) : name) + id;
    };
    const passwd self = *::getpwuid(::getuid());
    const std::string selfName = self.pw_name;
    addAccount(self, selfName, home().string(), "/bin/sh");
    // The same id under other names, after this user's own line: getpwuid finds that one.
    for (const char* shell : kShells)
        if (const auto account = shellAccount(shell))
            addAccount(self, account->user, account->home, *installedShell(shell));
    if (!chrootRoot_.empty()) addAccount(self, kBusyboxUser, BusyboxTree::home(), "/bin/sh");
    if (const passwd* privsep = ::getpwnam("sshd"); privsep && privsep->pw_uid != self.pw_uid)
        addAccount(*privsep, privsep->pw_name, "/run/sshd", "/usr/sbin/nologin");
    const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read;
    writeFile(root_ / "passwd", passwdText, readable);
    writeFile(root_ / "group", groupText, readable);
}

bool SshdFixture::startServer() {
    std::vector<std::string> args = {
        "/usr/sbin/sshd", "-D", "-f", (root_ / "sshd_config").string(), "-E", serverLog().string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const auto& [name, value] : environment()) {
        if (name != "HOME") variables.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Not the test's own stderr: sessions left running would keep the test runner's pipe open.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, serverLog().c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    int error = posix_spawn(&serverPid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        serverPid_ = 0;
        return false;
    }
    if (!watch_.start(serverPid_, chrootRoot_.empty() ? fs::path() : chrootRoot_ / "tmp"))
        return false;
    auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (answersWithBanner(port_, tag_)) return true;
        int status = 0;
        if (::waitpid(serverPid_, &status, WNOHANG) == serverPid_) {
            serverPid_ = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SshdFixture::stopServer() {
    watch_.stop();
    if (serverPid_ == 0) return;
    // Still unreaped, so the number is the server's even when the watcher ended it already.
    ::kill(serverPid_, SIGTERM);
    int status = 0;
    ::waitpid(serverPid_, &status, 0);
    serverPid_ = 0;
}

std::map<std::string, std::string> SshdFixture::environment() const {
    std::string preload = "libnss_wrapper.so";
    if (const char* existing = std::getenv("LD_PRELOAD"); existing && *existing) {
        if (std::string(existing).find(preload) == std::string::npos)
            preload = std::string(existing) + ":" + preload;
        else
            preload = existing;
    }
    return {{"LD_PRELOAD", preload},
            {"NSS_WRAPPER_PASSWD", (root_ / "passwd").string()},
            {"NSS_WRAPPER_GROUP", (root_ / "group").string()},
            {"HOME", home().string()}};
}

void SshdFixture::applyToProcess() const {
    for (const auto& [name, value] : environment()) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace quorvel::test
