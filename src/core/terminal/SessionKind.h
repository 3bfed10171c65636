#pragma once

#include <memory>
#include <utility>

namespace quorvel {

class SSHHost;

// What a tab runs: an interactive ssh to a saved host (the shared stored object, not a
// copy) or a login shell on this computer.
class SessionKind {
  public:
    static SessionKind local() { return SessionKind(nullptr); }
    static SessionKind ssh(std::shared_ptr<SSHHost> host) { return SessionKind(std::move(host)); }

    bool isLocal() const { return host_ == nullptr; }
    bool isSSH() const { return host_ != nullptr; }
    // The saved host of an ssh session; null for a local one.
    const std::shared_ptr<SSHHost>& host() const { return host_; }

  private:
    explicit SessionKind(std::shared_ptr<SSHHost> host) : host_(std::move(host)) {}
    std::shared_ptr<SSHHost> host_;
};

}  // namespace quorvel
