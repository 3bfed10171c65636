#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/BusyboxTree.h"
#include "support/ServerWatch.h"

namespace quorvel::test {

// A throw-away OpenSSH server on 127.0.0.1 and a test home for the ssh client.
//
// The server runs as this user with its own host key in a temporary folder and accepts only
// the fixture's user key. Neither side touches the user's own home: ssh and sshd find it
// through getpwuid, so the fixture writes passwd and group files whose entry for this user
// has the temporary home (holding .ssh/config, the key and known_hosts) and /bin/sh as its
// shell, and runs with nss_wrapper preloaded (see environment()). On the server side the
// remote commands therefore run in /bin/sh with that home. After applyToProcess() every
// child this process starts, the program's own ssh and scp command lines included, uses it.
// The constructor checks with `ssh -G` that the client really sees that home and fails
// otherwise, so a missing nss_wrapper never falls back to the developer's own ~/.ssh.
//
// The config names the host alias "quorvel-test" (127.0.0.1, the fixture's port and user),
// so both destination() with "-p port()" and hostAlias() alone reach the server; the alias
// "quorvel-test-persist" is the same with "ControlPersist yes", as users set it. The server
// listens on ::1 too (ipv6Host()).
//
// Beside this user the server has accounts of other kinds (see Account): the same user id under
// other names, each with its own home and login shell, and one shut in a busybox userland.
class SshdFixture {
  public:
    SshdFixture();  // throws std::runtime_error when the server does not come up
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    // One server for the whole test binary, started on first use (environment applied) and
    // stopped at exit.
    static SshdFixture& shared();

    int port() const { return port_; }
    // A port of the same server that asks for a password and takes no key.
    int passwordPort() const { return passwordPort_; }
    // A loopback port that is free now, where nothing listens (until someone binds it).
    static int freePort();
    std::string host() const { return "127.0.0.1"; }
    const std::string& user() const { return user_; }
    std::string destination() const { return user_ + "@" + host(); }
    std::string ipv6Host() const { return "::1"; }
    std::string hostAlias() const { return "quorvel-test"; }
    std::string persistingHostAlias() const { return "quorvel-test-persist"; }

    // The temporary folder holding everything; scratch space for tests lives in scratch().
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path scratch() const { return root_ / "scratch"; }
    std::filesystem::path serverLog() const { return root_ / "sshd.log"; }
    // A folder first on the PATH of every session on the server, empty unless a test puts a
    // stand-in for one of the host's programs there (and removes it again).
    std::filesystem::path hostPrograms() const { return root_ / "bin"; }
    // Random text the server appends to its banner, telling it apart from any other server.
    const std::string& tag() const { return tag_; }
    // The server's process; it ends with this process, however this process ends.
    pid_t serverPid() const { return serverPid_; }

    // Another account of this server: this user's id under another name, with its own home.
    struct Account {
        std::string user;
        // The home as the host names it, and the same folder seen from here.
        std::string home;
        std::filesystem::path homeHere;
        std::string destination() const { return user + "@127.0.0.1"; }
    };
    // The account whose login shell is the named one ("zsh", "fish", "tcsh", "mksh", "bash"),
    // its start-up files in its own home; absent when that shell is not installed here.
    std::optional<Account> shellAccount(const std::string& shell) const;
    // The account shut in a busybox userland (ChrootDirectory, BusyboxTree) with the server's
    // internal sftp and no /proc; its /tmp is a file system of 64 KiB where one can be
    // mounted (tmpIsSmall()). Built on first use; throws std::runtime_error saying why it
    // can't be here (it needs root).
    const Account& busyboxAccount();
    // The busybox account's tree, seen from here (after busyboxAccount()).
    const BusyboxTree& busyboxTree() const { return *busyboxTree_; }
    bool busyboxTmpIsSmall() const { return busyboxTmpIsSmall_; }

    // LD_PRELOAD, NSS_WRAPPER_PASSWD, NSS_WRAPPER_GROUP and HOME for a child.
    std::map<std::string, std::string> environment() const;
    // Sets environment() on this process, so that every child started later inherits it.
    void applyToProcess() const;

  private:
    void writeClientHome(const std::string& hostKeyLine);
    void writeServerConfig();
    void writeUserDatabase();
    void verifyClientHome() const;
    bool startServer();
    void stopServer();

    std::filesystem::path root_;
    std::string user_;
    std::string tag_;
    int port_ = 0;
    int passwordPort_ = 0;
    pid_t serverPid_ = 0;
    ServerWatch watch_;
    // The busybox account's root: empty where no chroot can be made.
    std::filesystem::path chrootRoot_;
    std::mutex busyboxMutex_;
    std::unique_ptr<BusyboxTree> busyboxTree_;
    std::optional<Account> busyboxAccount_;
    bool busyboxTmpIsSmall_ = false;
};

}  // namespace quorvel::test
