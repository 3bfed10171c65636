#include "ui/app/WindowManager.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/app/AppContext.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/tab/Tab.h"
#include "platform/FreeHeapPages.h"
#include "ui/app/ActiveWindow.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/common/ReleaseWhenIdle.h"

namespace quorvel {

WindowManager::WindowManager(AppContext& context, Glib::RefPtr<Gtk::Application> application,
                             TerminalEngineFactory terminalFactory)
    : context_(context),
      application_(std::move(application)),
      terminalFactory_(std::move(terminalFactory)) {}

WindowManager::~WindowManager() {
    closeAll();
    frames_.clear();
}

std::unique_ptr<TerminalWindowController> WindowManager::makeController(
    std::shared_ptr<SSHHost> host) {
    // A tab's terminal reserves its scroll-back buffers up front and writes them only as output
    // scrolls away. Carved from pages given back first, they cost nothing until then; carved
    // from pages the last frames' drawing buffers left resident, they would cost it all. Not
    // at launch, whose heap keeps its room for the saved hosts on purpose.
    if (!frames_.empty()) releaseFreeHeapPages();
    return std::make_unique<TerminalWindowController>(std::move(host), *this);
}

TerminalWindowController& WindowManager::openWindow(std::shared_ptr<SSHHost> host) {
    auto controller = makeController(std::move(host));
    auto& frame = makeFrame();
    auto& tab = frame.addTab(std::move(controller), nullptr);
    frame.present();
    return tab;
}

TerminalWindowController& WindowManager::openTab(std::shared_ptr<SSHHost> host) {
    auto* frame = keyFrame();
    if (!frame) return openWindow(std::move(host));
    auto* current = keyController();
    auto& tab = frame->addTab(makeController(std::move(host)), current);
    frame->present();
    return tab;
}

std::vector<TerminalWindowController*> WindowManager::controllers() const {
    std::vector<TerminalWindowController*> tabs;
    for (const auto& frame : frames_)
        std::ranges::copy(frame->controllers(), std::back_inserter(tabs));
    std::ranges::sort(tabs, {}, &TerminalWindowController::openingNumber);
    return tabs;
}

std::vector<std::shared_ptr<TerminalSession>> WindowManager::openSessions() const {
    std::vector<std::shared_ptr<TerminalSession>> sessions;
    for (auto* controller : controllers()) sessions.push_back(controller->tab().sharedSession());
    return sessions;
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

// The last frame asks what any frame asks, no more: only work under way is worth a question.
bool WindowManager::frameMayClose(TerminalFrameWindow& frame) {
    std::function<void()> ending;
    if (openFrameCount() <= 1) ending = endProgram_;
    // A command one tab's assistant runs over another tab's connection is named once.
    std::vector<std::string> work;
    for (auto* tab : frame.controllers()) {
        for (auto& command : tab->assistantWorkClosingEnds())
            if (std::ranges::find(work, command) == work.end()) work.push_back(std::move(command));
        if (auto session = tab->sessionWorkClosingEnds()) work.push_back(std::move(*session));
    }
    if (!work.empty()) {
        frame.askBeforeClosing(work, std::move(ending));
        return false;
    }
    if (!ending) return true;
    ending();
    return false;
}

void WindowManager::frameClosed(TerminalFrameWindow& frame) {
    frame.set_visible(false);
    application_->remove_window(frame);
    // The frame is the caller (its close request); its tabs have ended already.
    auto owned = std::ranges::find(frames_, &frame, &std::unique_ptr<TerminalFrameWindow>::get);
    if (owned == frames_.end()) return;
    auto closed = std::move(*owned);
    frames_.erase(owned);
    releaseWhenIdle(std::move(closed));
}

void WindowManager::closeAll() {
    for (const auto& frame : frames_) frame->closeAllTabs();
}

void WindowManager::closeFrames() {
    while (!frames_.empty()) {
        auto& frame = *frames_.front();
        frame.closeAllTabs();
        frameClosed(frame);
    }
}

}  // namespace quorvel
