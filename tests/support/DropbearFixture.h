#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/BusyboxTree.h"
#include "support/ServerWatch.h"

namespace quorvel::test {

// A small host as routers and NAS boxes are: Dropbear on 127.0.0.1 serving a busybox userland
// (BusyboxTree) as its root, with no sftp-server, no /proc and a /tmp of 64 KiB (which
// makeTmpReadOnly() turns read-only). The server runs in a sandbox of its own (bubblewrap, its
// own mount and process namespaces), so nothing it mounts outlives it; it ends with this
// process however that ends. It takes the test sshd's user key (SshdFixture), whose client
// home knows its host key, so destination() is reached as the test sshd is.
class DropbearFixture {
  public:
    // Throws std::runtime_error saying why the server can't run here (dropbear-bin or
    // bubblewrap missing, no namespaces).
    DropbearFixture();
    ~DropbearFixture();
    DropbearFixture(const DropbearFixture&) = delete;
    DropbearFixture& operator=(const DropbearFixture&) = delete;

    // One server for the whole test binary, started on first use (after the test sshd's), or
    // the reason it could not start, thrown again at every use.
    static DropbearFixture& shared();

    int port() const { return port_; }
    std::string destination() const { return "root@127.0.0.1"; }
    const BusyboxTree& tree() const { return *tree_; }
    // The account's home as the host names it, and seen from here.
    std::string home() const { return BusyboxTree::home(); }
    std::filesystem::path homeHere() const { return tree_->outside(home()); }

    // The host's /tmp becomes read-only. Throws std::runtime_error when it can't.
    void makeTmpReadOnly();
    // Runs a command of the busybox userland inside the server's sandbox (its /tmp is the
    // server's own); returns its output, throws std::runtime_error when it fails.
    std::string runInside(const std::string& command);

  private:
    bool start();
    void stop();

    std::filesystem::path root_;
    std::unique_ptr<BusyboxTree> tree_;
    int port_ = 0;
    pid_t sandboxPid_ = 0;
    // The server as this machine numbers it: the sandbox's first process.
    pid_t serverPid_ = 0;
    ServerWatch watch_;
};

}  // namespace quorvel::test
