#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/Task.h"
#include "core/hosttools/SSHKeyInstall.h"
#include "core/util/AlertText.h"

namespace quorvel {

class TerminalSession;

// The window command that puts one of the user's public keys on the tab's host. It runs on
// the main thread and waits for each alert and for the host without blocking it. Nobody
// keeps or cancels it: it holds the session until its last alert is dismissed.
class SSHKeyInstallFlow : public std::enable_shared_from_this<SSHKeyInstallFlow> {
  public:
    // How the window shows the flow's alerts; each calls its completion once when dismissed.
    struct Presenter {
        std::function<void(AlertText, std::function<void()>)> showInfo;
        // The completion gets the chosen key's index, or nothing when the user cancelled.
        std::function<void(SSHKeyInstall::KeyChooser,
                           std::function<void(std::optional<std::size_t>)>)>
            choose;
    };

    struct Options {
        std::filesystem::path keyFolder;
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };

    // ~/.ssh of the user running the program.
    static std::filesystem::path defaultKeyFolder();

    static void start(std::shared_ptr<TerminalSession> session, Presenter presenter);
    static void start(std::shared_ptr<TerminalSession> session, Presenter presenter,
                      Options options);

  private:
    SSHKeyInstallFlow(std::shared_ptr<TerminalSession> session, Presenter presenter,
                      Options options);
    void run();
    void checkConnection();
    void offerKeys();
    void install(const SSHKeyInstall::PublicKey& key);
    void report(const SSHKeyInstall::PublicKey& key, const SSHKeyInstall::Outcome& outcome);
    void finish(AlertText alert);
    std::string hostName() const;
    std::weak_ptr<SSHKeyInstallFlow> waitInBackground();
    static std::shared_ptr<SSHKeyInstallFlow> resumed(const std::weak_ptr<SSHKeyInstallFlow>& weak);

    std::shared_ptr<TerminalSession> session_;
    Presenter presenter_;
    Options options_;
    std::vector<SSHKeyInstall::PublicKey> keys_;
    // The flow's own background step; it keeps the flow alive, the flow keeps the handle.
    Task pending_;
    std::shared_ptr<SSHKeyInstallFlow> waiting_;
};

}  // namespace quorvel
