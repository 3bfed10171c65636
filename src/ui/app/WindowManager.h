#pragma once

#include <gtk/gtk.h>
#include <gtkmm/application.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/terminal/TerminalEngineView.h"

namespace quorvel {

class AppContext;
class SidebarLibrary;
class SSHHost;
class TerminalFrameWindow;
class TerminalSession;
class TerminalWindowController;

// Opens frames and tabs. It owns the frames; each tab is owned by its page in a frame, so
// the open tabs are the pages of the frames. The key tab is the selected page of the focused
// frame. Main thread only.
class WindowManager : public sigc::trackable {
  public:
    // The context outlives the manager.
    WindowManager(AppContext& context, Glib::RefPtr<Gtk::Application> application,
                  TerminalEngineFactory terminalFactory);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // host null opens a local shell.
    TerminalWindowController& openWindow(std::shared_ptr<SSHHost> host);
    // Joins the key frame, or opens a new frame when no terminal frame has the focus.
    TerminalWindowController& openTab(std::shared_ptr<SSHHost> host);
    void newWindowAction() { openWindow(nullptr); }
    void newTabAction() { openTab(nullptr); }

    // Every open tab, in opening order.
    std::vector<TerminalWindowController*> controllers() const;
    // Every open tab's session, in opening order: the places the agent can reach.
    std::vector<std::shared_ptr<TerminalSession>> openSessions() const;
    TerminalFrameWindow* keyFrame() const;
    TerminalWindowController* keyController() const;
    // A new empty frame, shown; used for tabs dragged out of their frame too.
    TerminalFrameWindow& makeFrame();
    // Closes every tab of every frame, tearing down their sessions.
    void closeAll();
    // Closes every frame with its tabs, as the program ends.
    void closeFrames();

    // What every frame's sidebar shows of the store, built on first use.
    SidebarLibrary& sidebarLibrary();

    // Closing the last frame ends the program: this ends it.
    void setEndProgram(std::function<void()> end) { endProgram_ = std::move(end); }
    // Whether the frame may close now. Otherwise a question naming the work that closing
    // would end is up, and the frame closes once the user confirms it; or the frame was the
    // last and the program ends instead.
    bool frameMayClose(TerminalFrameWindow& frame);
    // The frame closed: it is hidden now and freed once the current event is over.
    void frameClosed(TerminalFrameWindow& frame);
    int openFrameCount() const;
    // For each new tab's controller.
    std::uint64_t nextOpeningNumber() { return ++openedTabs_; }

    AppContext& context() { return context_; }
    const TerminalEngineFactory& terminalFactory() const { return terminalFactory_; }
    const Glib::RefPtr<Gtk::Application>& application() const { return application_; }

  private:
    std::unique_ptr<TerminalWindowController> makeController(std::shared_ptr<SSHHost> host);

    AppContext& context_;
    Glib::RefPtr<Gtk::Application> application_;
    TerminalEngineFactory terminalFactory_;
    // Before the frames and tabs, which use it until they go.
    std::unique_ptr<SidebarLibrary> sidebarLibrary_;
    std::vector<std::unique_ptr<TerminalFrameWindow>> frames_;
    std::function<void()> endProgram_;
    std::uint64_t openedTabs_ = 0;
};

}  // namespace quorvel
