/*
 * Starts the window's two host installs, shell integration and SSH key, and shows their questions
 * as alerts. The callbacks handed to each flow hold the window through one shared WeakWindow, so
 * however late they run, a destroyed or hidden window yields null rather than a dangling pointer.
 * Shell integration is refused with a notice for a non-SSH session; otherwise
 * ShellIntegrationInstall asks through the given callback and types its command only on the first
 * button. The SSH key flow gets a presenter made of plain alerts and a key chooser.
 */
#include "ui/hosttools/HostInstallFlows.h"

#include <glibmm/ustring.h>

#include "base/Translation.h"
#include "core/hosttools/SSHKeyInstallFlow.h"
#include "core/store/SSHHost.h"
#include "core/terminal/ShellIntegrationInstall.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/VisibleCommandText.h"
#include "ui/common/AlertPresenter.h"
#include "ui/hosttools/KeyChooserAlert.h"

namespace quorvel {

namespace {

// The window the flow's alerts stand over, forgotten when GTK destroys it.
class WeakWindow {
  public:
    // GObject clears window_ to null when the window object goes away.
    explicit WeakWindow(Gtk::Window& window) : window_(window.gobj()) {
        g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
    ~WeakWindow() {
        // A cleared pointer has no object left to remove the weak pointer from.
        if (window_)
            g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
    // GObject writes to the address of this object's window_ field, so a copy would leave that
    // write aimed at the old object.
    WeakWindow(const WeakWindow&) = delete;
    WeakWindow& operator=(const WeakWindow&) = delete;

    Gtk::Window* get() const {
        // A hidden window counts as gone too, so alerts never stand over a window the user cannot
        // see.
        return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)) ? Glib::wrap(window_)
                                                                      : nullptr;
    }

  private:
    GtkWindow* window_;
};

}  // namespace

void HostInstallFlows::installShellIntegration(Gtk::Window& window,
                                               const Glib::RefPtr<Gtk::Application>& application,
                                               const std::shared_ptr<TerminalSession>& session) {
    // Only an SSH session has a remote shell to install into.
    if (!session->kind().isSSH()) {
        AlertPresenter::present(&window, application,
                                {_("Shell integration is for SSH sessions"),
                                 _("The local terminal already knows its directory. Switch to an "
                                   "SSH tab first."),
                                 {_("OK")}},
                                [](int) {});
        return;
    }
    // Built here so the callback below can carry a copy of it.
    const AlertText question{
        compose(_("Install Shell Integration on “%1”?"),
                {isolatedLineText(session->kind().host()->name())}),
        _("This types a command into the current session that appends a small, marker-guarded "
          "snippet to ~/.zshrc and ~/.bashrc on the remote host; press Return there to run it "
          "(where the shell already marks an empty prompt, it runs at once). The remote shell "
          "then reports its current directory and marks its prompts, so drag & drop uploads "
          "land in the right folder. Run “exec $SHELL” afterwards to activate it."),
        {_("Type Install Command"), _("Cancel")}};
    // Shared so every copy of the callback watches the same window.
    auto parent = std::make_shared<WeakWindow>(window);
    ShellIntegrationInstall::start(session,
                                   [parent, application, question](std::function<void()> install) {
                                       AlertPresenter::present(
                                           parent->get(), application, question,
                                           [install = std::move(install)](int button) {
                                               // Only button 0, Type Install Command, types the
                                               // command; any other answer leaves the session
                                               // untouched.
                                               if (button == 0) install();
                                           },
                                           AlertDefault::suggested);
                                   });
}

void HostInstallFlows::installSSHKey(Gtk::Window& window,
                                     const Glib::RefPtr<Gtk::Application>& application,
                                     std::shared_ptr<TerminalSession> session) {
    // One watcher is shared by both presenter callbacks.
    auto parent = std::make_shared<WeakWindow>(window);
    SSHKeyInstallFlow::Presenter presenter{
        [parent, application](AlertText alert, std::function<void()> done) {
            // done runs whatever button is pressed: these alerts inform, they do not ask.
            AlertPresenter::present(parent->get(), application, alert,
                                    [done = std::move(done)](int) { done(); });
        },
        [parent, application](SSHKeyInstall::KeyChooser chooser,
                              std::function<void(std::optional<std::size_t>)> done) {
            // The parent is looked up when the chooser is shown, so it may be null by then.
            auto alert = KeyChooserAlert::make(parent->get(), chooser);
            // The chooser's dialog joins the application only when one was given.
            if (application)
                gtk_window_set_application(GTK_WINDOW(alert.dialog), application->gobj());
            alert.present(std::move(done));
        }};
    SSHKeyInstallFlow::start(std::move(session), std::move(presenter));
}

}  // namespace quorvel
