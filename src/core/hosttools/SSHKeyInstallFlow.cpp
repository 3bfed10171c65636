#include "core/hosttools/SSHKeyInstallFlow.h"

#include <glib.h>

#include <cstdlib>
#include <exception>

#include "base/Translation.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/ErrorDescription.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

std::string describe(std::exception_ptr error) {
    return errorDescription(std::move(error), _("Unknown error."));
}

}  // namespace

// HOME is read on each use: GLib keeps the first answer for the life of the process.
std::filesystem::path SSHKeyInstallFlow::defaultKeyFolder() {
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : g_get_home_dir()) / ".ssh";
}

SSHKeyInstallFlow::SSHKeyInstallFlow(std::shared_ptr<TerminalSession> session, Presenter presenter,
                                     Options options)
    : session_(std::move(session)),
      presenter_(std::move(presenter)),
      options_(std::move(options)) {}

void SSHKeyInstallFlow::start(std::shared_ptr<TerminalSession> session, Presenter presenter) {
    Options options;
    options.keyFolder = defaultKeyFolder();
    start(std::move(session), std::move(presenter), std::move(options));
}

void SSHKeyInstallFlow::start(std::shared_ptr<TerminalSession> session, Presenter presenter,
                              Options options) {
    std::shared_ptr<SSHKeyInstallFlow> flow(
        new SSHKeyInstallFlow(std::move(session), std::move(presenter), std::move(options)));
    flow->run();
}

// Background work gets only a weak reference, so the flow (and the session it holds) never
// ends on a worker thread; the flow keeps itself until the answer is back on the main thread.
std::weak_ptr<SSHKeyInstallFlow> SSHKeyInstallFlow::waitInBackground() {
    waiting_ = shared_from_this();
    return waiting_;
}

std::shared_ptr<SSHKeyInstallFlow> SSHKeyInstallFlow::resumed(
    const std::weak_ptr<SSHKeyInstallFlow>& weak) {
    auto self = weak.lock();
    if (self) {
        self->waiting_.reset();
        self->pending_.release();
    }
    return self;
}

// Every text of the flow names the host so: a name that draws nothing or turns text around
// shows what it holds.
std::string SSHKeyInstallFlow::hostName() const {
    return visibleLineText(session_->kind().host()->name());
}

// Ends the flow with an alert; the flow goes once it is dismissed.
void SSHKeyInstallFlow::finish(AlertText alert) {
    alert.buttons = {_("OK")};
    presenter_.showInfo(std::move(alert), [self = shared_from_this()] {});
}

void SSHKeyInstallFlow::run() {
    if (!session_->kind().isSSH()) {
        finish({_("SSH keys are installed on SSH hosts"),
                _("Switch to the tab of the host that should accept your key, then choose Install "
                  "SSH Key on Host… again."),
                {}});
        return;
    }
    keys_ = SSHKeyInstall::publicKeys(options_.keyFolder);
    if (keys_.empty()) {
        finish({_("No SSH key found in ~/.ssh"),
                _("There’s no public key (.pub file) in ~/.ssh on this computer. Create one in a "
                  "local tab with “ssh-keygen -t ed25519”, then try again."),
                {}});
        return;
    }
    checkConnection();
}

void SSHKeyInstallFlow::checkConnection() {
    // A socket whose folder fails the checks is not the tab's: the key then goes over a
    // connection of its own, as when the tab shares none.
    const auto socket = ConnectionSharing::checkedSocketPath(session_->muxSocketPath());
    if (!socket) {
        offerKeys();
        return;
    }
    pending_ = ConnectionSharing::isMuxMasterAliveAsync(
        *socket, SSHArguments::destination(*session_->kind().host()),
        [weak = waitInBackground()](bool alive) {
            auto flow = resumed(weak);
            if (!flow) return;
            if (alive) {
                flow->offerKeys();
                return;
            }
            flow->finish({"“" + flow->hostName() + _("” isn’t connected"),
                          _("Quorvel installs the key over this tab’s SSH connection. Log in first "
                            "(or restart the session), then try again."),
                          {}});
        });
}

void SSHKeyInstallFlow::offerKeys() {
    presenter_.choose(SSHKeyInstall::keyChooser(hostName(), keys_),
                      [self = shared_from_this()](std::optional<std::size_t> index) {
                          if (index && *index < self->keys_.size())
                              self->install(self->keys_[*index]);
                      });
}

void SSHKeyInstallFlow::install(const SSHKeyInstall::PublicKey& key) {
    auto runner = session_->toolRunner();
    pending_ = runner->runAsync(
        SSHKeyInstall::installScript(key), std::nullopt, options_.timeout,
        [weak = waitInBackground(), key](CommandOutcome result) {
            if (auto self = resumed(weak)) self->report(key, SSHKeyInstall::outcome(result));
        },
        [weak = std::weak_ptr<SSHKeyInstallFlow>(shared_from_this())](std::exception_ptr error) {
            auto self = resumed(weak);
            if (!self) return;
            self->finish(
                {_("Couldn’t install the key on “") + self->hostName() + "”", describe(error), {}});
        });
}

void SSHKeyInstallFlow::report(const SSHKeyInstall::PublicKey& key,
                               const SSHKeyInstall::Outcome& outcome) {
    using Kind = SSHKeyInstall::Outcome::Kind;
    const auto host = "“" + hostName() + "”";
    switch (outcome.kind) {
        case Kind::added:
            finish({_("Installed ") + key.fileName + _(" on ") + host,
                    _("The key is now in ~/.ssh/authorized_keys on the host. New connections can "
                      "log in with it instead of a password."),
                    {}});
            break;
        case Kind::alreadyPresent:
            finish({key.fileName + _(" is already on ") + host,
                    _("~/.ssh/authorized_keys on the host already lists this key. Nothing was "
                      "changed."),
                    {}});
            break;
        case Kind::failed:
            finish({_("Couldn’t install the key on ") + host, outcome.message, {}});
            break;
    }
}

}  // namespace quorvel
