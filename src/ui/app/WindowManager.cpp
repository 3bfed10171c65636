#include "ui/app/WindowManager.h"

#include <glibmm/main.h>

#include <algorithm>

#include "core/app/AppContext.h"
#include "core/sidebar/SidebarLibrary.h"
#include "ui/app/ActiveWindow.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"

namespace quorvel {

WindowManager::WindowManager(AppContext& context, Glib::RefPtr<Gtk::Application> application,
                             TerminalEngineFactory terminalFactory)
    : context_(context),
      application_(std::move(application)),
      terminalFactory_(std::move(terminalFactory)) {}

WindowManager::~WindowManager() {
    closeAll();
    frames_.clear();
    controllers_.clear();
}

TerminalWindowController& WindowManager::makeController(std::shared_ptr<SSHHost> host) {
    auto controller = std::make_shared<TerminalWindowController>(std::move(host), *this);
    controllers_.push_back(controller);
    return *controller;
}

TerminalWindowController& WindowManager::openWindow(std::shared_ptr<SSHHost> host) {
    auto& controller = makeController(std::move(host));
    auto& frame = makeFrame();
    frame.addTab(controller, nullptr);
    frame.present();
    return controller;
}

TerminalWindowController& WindowManager::openTab(std::shared_ptr<SSHHost> host) {
    auto* frame = keyFrame();
    if (!frame) return openWindow(std::move(host));
    auto* current = keyController();
    auto& controller = makeController(std::move(host));
    frame->addTab(controller, current);
    frame->present();
    return controller;
}

void WindowManager::removeController(TerminalWindowController& controller) {
    std::vector<std::shared_ptr<TerminalWindowController>> removed;
    std::erase_if(controllers_, [&](const auto& entry) {
        if (entry.get() != &controller) return false;
        removed.push_back(entry);
        return true;
    });
    // The controller may be the caller; it goes once the current event is over.
    if (!removed.empty()) Glib::signal_idle().connect_once([removed = std::move(removed)] {});
}

std::vector<std::shared_ptr<TerminalSession>> WindowManager::openSessions() const {
    std::vector<std::shared_ptr<TerminalSession>> sessions;
    sessions.reserve(controllers_.size());
    for (const auto& controller : controllers_) sessions.push_back(controller->sharedSession());
    return sessions;
}

TerminalWindowController* WindowManager::controllerForContent(GtkWidget* content) const {
    for (const auto& controller : controllers_) {
        if (GTK_WIDGET(controller->rootView().gobj()) == content) return controller.get();
    }
    return nullptr;
}

TerminalFrameWindow* WindowManager::keyFrame() const {
    auto* active = activeWindow(application_);
    for (const auto& frame : frames_) {
        if (frame.get() == active && frame->get_visible()) return frame.get();
    }
    return nullptr;
}

TerminalWindowController* WindowManager::keyController() const {
    auto* frame = keyFrame();
    return frame ? frame->selectedController() : nullptr;
}

TerminalFrameWindow& WindowManager::makeFrame() {
    frames_.push_back(std::make_unique<TerminalFrameWindow>(*this));
    auto* frame = frames_.back().get();
    application_->add_window(*frame);
    return *frame;
}

void WindowManager::forgetFrame(TerminalFrameWindow* frame) {
    std::erase_if(frames_, [frame](const auto& entry) { return entry.get() == frame; });
}

SidebarLibrary& WindowManager::sidebarLibrary() {
    if (!sidebarLibrary_)
        sidebarLibrary_ = std::make_unique<SidebarLibrary>(context_.store().mainContext(),
                                                           context_.sharedDefaults());
    return *sidebarLibrary_;
}

int WindowManager::openFrameCount() const {
    return static_cast<int>(
        std::ranges::count_if(frames_, [](const auto& frame) { return frame->get_visible(); }));
}

bool WindowManager::frameMayClose(TerminalFrameWindow& frame) {
    if (openFrameCount() <= 1 && quitQuestion_) {
        quitQuestion_();
        return false;
    }
    const auto tabs = frame.controllers();
    if (std::ranges::none_of(tabs, [](auto* tab) { return tab->closingEndsWork(); })) return true;
    frame.askBeforeClosing();
    return false;
}

void WindowManager::frameClosed(TerminalFrameWindow& frame) {
    frame.set_visible(false);
    application_->remove_window(frame);
    // The frame may be the caller; it goes once the current event is over.
    Glib::signal_idle().connect_once(
        sigc::bind(sigc::mem_fun(*this, &WindowManager::forgetFrame), &frame));
}

void WindowManager::closeAll() {
    for (const auto& frame : frames_) frame->closeAllTabs();
}

}  // namespace quorvel
