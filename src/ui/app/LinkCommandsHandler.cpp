/*
 * Implements the link-command delegate on the running application: each override forwards to the
 * active window, the window manager or the main store context, and URLCommands::route decides
 * which are called.
 */
#include "ui/app/LinkCommandsHandler.h"

#include "core/app/AppContext.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "ui/app/ActiveWindow.h"
#include "ui/app/WindowManager.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {

LinkCommandsHandler::LinkCommandsHandler(Glib::RefPtr<Gtk::Application> application,
                                         WindowManager& windowManager)
    : application_(std::move(application)), windowManager_(windowManager) {}

void LinkCommandsHandler::bringToFront() {
    // With no active window nothing is raised.
    if (auto* window = activeWindow(application_)) window->present();
}

ModelContext& LinkCommandsHandler::modelContext() {
    return windowManager_.context().store().mainContext();
}

std::vector<std::shared_ptr<SSHHost>> LinkCommandsHandler::savedHosts() {
    const auto& pending = windowManager_.sidebarLibrary().pendingDeletions();
    auto hosts = modelContext().fetchAll<SSHHost>();
    // Hosts the sidebar has queued for deletion but not yet removed from the store are left out,
    // so a link never reaches one of them.
    std::erase_if(hosts, [&](const auto& host) { return pending.contains(host.get()); });
    return hosts;
}

void LinkCommandsHandler::ask(const AlertText& alert, AlertCompletion onAnswer) {
    // A link comes from outside: Return must not connect anything.
    AlertPresenter::present(activeWindow(application_), application_, alert, std::move(onAnswer),
                            AlertDefault::last);
}

void LinkCommandsHandler::openTab(const std::shared_ptr<SSHHost>& host) {
    windowManager_.openTab(host);
}

}  // namespace quorvel
