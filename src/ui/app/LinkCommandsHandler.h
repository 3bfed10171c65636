#pragma once

#include <gtkmm/application.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/URLCommands.h"

namespace quorvel {

class WindowManager;

// Runs the link commands in the running application: alerts as AdwMessageDialogs, new tabs
// through the window manager, hosts in the shared store. Main thread only.
class LinkCommandsHandler : public URLCommandsDelegate {
  public:
    LinkCommandsHandler(Glib::RefPtr<Gtk::Application> application, WindowManager& windowManager);

    // A link of either scheme, after launch has finished.
    void route(const std::string& url) { URLCommands::route(url, *this); }

    void bringToFront() override;
    ModelContext& modelContext() override;
    std::vector<std::shared_ptr<SSHHost>> savedHosts() override;
    void ask(const AlertText& alert, AlertCompletion onAnswer) override;
    void openTab(const std::shared_ptr<SSHHost>& host) override;

  private:
    Glib::RefPtr<Gtk::Application> application_;
    WindowManager& windowManager_;
};

}  // namespace quorvel
