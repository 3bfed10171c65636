#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <memory>

namespace quorvel {

class TerminalSession;

// The window's two commands that set something up on the tab's host, with their alerts over
// the window. Both refuse local tabs.
class HostInstallFlows {
  public:
    // Asks, then types the shell-integration installer into the tab's shell.
    static void installShellIntegration(Gtk::Window& window,
                                        const Glib::RefPtr<Gtk::Application>& application,
                                        const std::shared_ptr<TerminalSession>& session);
    // Lets the user pick a public key and appends it on the host in the background. Closing
    // the window does not stop it; its alerts then stand on their own.
    static void installSSHKey(Gtk::Window& window,
                              const Glib::RefPtr<Gtk::Application>& application,
                              std::shared_ptr<TerminalSession> session);
};

}  // namespace quorvel
