#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Task.h"
#include "core/ssh/HostResolver.h"
#include "core/terminal/SessionKind.h"
#include "core/terminal/ShellPromptTracker.h"
#include "core/terminal/TerminalEngineView.h"
#include "core/terminal/TypedPathQuoting.h"
#include "core/util/AlertText.h"

namespace quorvel {

class DirectoryReportHost;
class HostToolRunner;

// The model of one terminal tab: what runs in it (the user's login shell, or an interactive
// ssh that is also the master of the tab's shared connection), when it starts, what the
// program in the terminal reports, and its teardown. Main thread only.
//
// Created through create() so that timers, deferred work and the view's event handler can
// hold it weakly. Its owner, the tab, keeps the one lasting strong reference.
class TerminalSession : public TerminalEventHandler,
                        public std::enable_shared_from_this<TerminalSession> {
  public:
    // How the host name is looked up for the title; HostResolver::resolve by default.
    using NameResolver =
        std::function<Task(std::string host, std::function<void(HostResolver::Resolution)>)>;

    // Asks the tab's host, over its connection, what it calls itself; delivers the names on
    // the main thread, none when it could not be asked. Runs hostname there unless replaced
    // (tests answer for a host they do not reach).
    using HostNameQuery =
        std::function<Task(std::function<void(std::vector<std::string> names)> onNames)>;

    // Starts a main-loop timer: the action runs after each interval until it returns false
    // or the connection is cut. Glib's timeout unless replaced (tests drive it by hand).
    using TimerStarter =
        std::function<sigc::connection(sigc::slot<bool()> action, std::chrono::milliseconds)>;

    // host null makes a local session. The view is built at once through the factory;
    // nothing is launched until start() finds it laid out.
    static std::shared_ptr<TerminalSession> create(std::shared_ptr<SSHHost> host,
                                                   const TerminalEngineFactory& makeView,
                                                   NameResolver resolver = HostResolver::resolve);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Identity, kind and the owned view.
    const std::string& id() const { return id_; }
    const SessionKind& kind() const { return kind_; }
    TerminalEngineView& terminalView() { return *terminalView_; }
    const TerminalEngineView& terminalView() const { return *terminalView_; }
    const std::optional<std::string>& muxSocketPath() const { return muxSocketPath_; }

    // Lifecycle. start() may be called at any time and more than once: it launches the
    // child once the view is mapped in a window and wider than 80 points, waiting for
    // viewLayoutChanged otherwise. restart() acts only on an ended session.
    void start();
    // The view is on its way into a window whose size gave it its grid: the child starts now
    // rather than after the first layout, which resizes the grid if the guess was off.
    void startPlaced();
    void restart();
    // Stops following the shell, then ends the child and the shared connection.
    void close();
    // The two halves of close, for an owner whose last work still needs the connection.
    void stopFollowing();
    void endConnection();
    // The toolkit layer reports the view's placement: mapped in a window or not, and its
    // width in logical pixels. A pending start goes on as soon as the layout allows it.
    void viewLayoutChanged(bool inWindow, double width);
    bool viewInWindow() const { return viewInWindow_; }

    // Engine events.
    void terminalResized(int columns, int rows) override;
    void terminalTitleChanged(const std::string& title) override;
    void terminalDirectoryChanged(const std::optional<std::string>& directory) override;
    void terminalProcessEnded(std::optional<std::int32_t> waitStatus) override;
    // Rows of this tab's own host are typed as their quoted paths, as a local tab types
    // dropped files; rows of any other host are not taken.
    bool terminalHostPathsDropped(const HostPathsDrop& drop) override;
    void terminalInputSent(std::string_view bytes, bool lineBuffered) override;
    void terminalCurrentFileChanged(const std::optional<std::string>& uri) override;
    void terminalFirstOutput() override;

    // The child has written to the screen: its start is over, as far as the user can see.
    // Work the first prompt does not need waits for this.
    bool hasShownOutput() const { return shownOutput_ || !terminalView_->reportsFirstOutput(); }
    sigc::signal<void()>& signal_first_output() { return firstOutput_; }

    // What is known of the terminal's line, from the shell integration's prompt marks and
    // the input since (see ShellPromptTracker).
    ShellPromptTracker::Line shellLine() const { return prompt_.line(); }
    // The shell shows its own prompt, with or without text on its line.
    bool atShellPrompt() const { return prompt_.atPrompt(); }
    // The last prompt's mark: which shell, and how it expands history.
    const std::optional<ShellPromptMark>& shellPrompt() const { return prompt_.lastPrompt(); }
    // Types the command and Return, only where the shell waits at a fresh prompt and reads the
    // command as one whole line, as it stands (TypedCommandCheck); false, and nothing typed,
    // anywhere else.
    bool runCommandAtPrompt(std::string_view command);
    // How the shell that reads what is typed into the terminal takes quoted paths: the shell
    // whose prompt was marked last, else a local tab's login shell; a host's shell that marks
    // no prompts is not known, and gets plain quoting.
    TypedPathQuoting::Reader typedPathReader() const;

    // Observed state.
    const std::optional<std::string>& dynamicTitle() const { return dynamicTitle_; }
    const std::optional<std::string>& reportedCwd() const { return reportedCwd_; }
    const std::optional<std::string>& exitMessage() const { return exitMessage_; }
    const std::optional<std::string>& uploadStatus() const { return uploadStatus_; }
    const std::optional<std::string>& polledLocalCwd() const { return polledLocalCwd_; }
    const std::optional<std::string>& resolvedFQDN() const { return resolvedFQDN_; }
    const std::optional<std::string>& resolvedIP() const { return resolvedIP_; }
    bool resolutionStarted() const { return resolutionStarted_; }
    bool started() const { return started_; }
    bool hasCwdTimer() const { return cwdTimer_.connected(); }
    void setTimerStarter(TimerStarter starter) { startTimer_ = std::move(starter); }
    void setHostNameQuery(HostNameQuery query) { hostNameQuery_ = std::move(query); }
    sigc::connection startTimer(sigc::slot<bool()> action, std::chrono::milliseconds interval) {
        return startTimer_(std::move(action), interval);
    }
    void setUploadStatus(std::optional<std::string> status);

    // Texts: tab title, endpoint and window title.
    std::string shortName() const;
    std::string endpointLabel() const;
    std::string displayTitle() const;
    // The best known current directory of the shell.
    std::optional<std::string> currentDirectory() const;

    // Services for the other subsystems; each builds a fresh value from the current state.
    std::unique_ptr<HostToolRunner> toolRunner() const;
    std::string sessionDescription() const;
    // The last n user-perceived characters of the terminal's text; absent when the text is
    // empty or not valid UTF-8.
    std::optional<std::string> recentOutput(std::size_t characterCount) const;

    // Files dropped on the terminal view; the tab decides what a drop does.
    void handleFileDrop(const std::vector<std::string>& paths);

    // Change notifications. titleChanged covers everything displayTitle and shortName are
    // made of; currentDirectoryChanged everything currentDirectory reads, and each prompt
    // the shell marks, which stands for its folder reported again.
    sigc::signal<void()>& signal_title_changed() { return titleChanged_; }
    sigc::signal<void()>& signal_current_directory_changed() { return currentDirectoryChanged_; }
    sigc::signal<void()>& signal_exit_message_changed() { return exitMessageChanged_; }
    sigc::signal<void()>& signal_upload_status_changed() { return uploadStatusChanged_; }
    sigc::signal<void()>& signal_shell_line_changed() { return shellLineChanged_; }
    // The session wants its terminal view to take the keyboard focus.
    sigc::signal<void()>& signal_focus_requested() { return focusRequested_; }
    sigc::signal<void(const std::vector<std::string>&)>& signal_files_dropped() {
        return filesDropped_;
    }
    // Files were written into directory on the session's machine (empty: the home folder).
    void reportFilesWritten(const std::string& directory) { filesWritten_.emit(directory); }
    sigc::signal<void(const std::string&)>& signal_files_written() { return filesWritten_; }
    // The session asks a question as a sheet on its window; the toolkit layer shows it and
    // calls the completion with the chosen button.
    sigc::signal<void(AlertText, AlertCompletion)>& signal_alert_requested() {
        return alertRequested_;
    }

  private:
    TerminalSession(std::shared_ptr<SSHHost> host, NameResolver resolver);
    void attachView(const TerminalEngineFactory& makeView);
    bool layoutAllowsStart() const;
    std::vector<std::string> childEnvironment() const;
    void launchLocal();
    void launchSSH();
    void startResolution();
    void ensureCwdTimer();
    void watchHost();
    void setExitMessage(std::optional<std::string> message);
    void pollLocalDirectory();
    template <class Change>
    void changeShellLine(Change change);
    // The names under which an ssh tab's host is known before it reports one.
    std::vector<std::string> hostMachineNames() const;
    // A report the tab has judged its own machine's: the shell's directory.
    void followDirectoryReport(const std::optional<std::string>& directory);
    // Asks the host for its names, for a report that names none the tab knows.
    void askHostName();
    void hostNamed(std::vector<std::string> names);
    Task runHostNameQuery(std::function<void(std::vector<std::string>)> onNames) const;

    std::string id_;
    SessionKind kind_;
    std::unique_ptr<TerminalEngineView> terminalView_;
    std::optional<std::string> muxSocketPath_;
    std::optional<std::string> dynamicTitle_;
    std::optional<std::string> reportedCwd_;
    std::unique_ptr<DirectoryReportHost> reportHost_;
    // The last report naming a host the tab has not confirmed yet, held until the host said
    // what it calls itself.
    std::optional<std::string> unconfirmedReport_;
    HostNameQuery hostNameQuery_;
    Task hostNaming_;
    int hostNameQueries_ = 0;
    std::optional<std::string> exitMessage_;
    std::optional<std::string> uploadStatus_;
    std::optional<std::string> polledLocalCwd_;
    std::optional<std::string> resolvedFQDN_;
    std::optional<std::string> resolvedIP_;
    bool resolutionStarted_ = false;
    bool started_ = false;
    bool startRequested_ = false;
    bool startingPlaced_ = false;
    bool closed_ = false;
    bool connectionEnded_ = false;
    bool viewInWindow_ = false;
    double viewWidth_ = 0.0;
    ScopedConnection cwdTimer_;
    ScopedConnection hostChanged_;
    NameResolver resolver_;
    Task resolution_;
    TimerStarter startTimer_;
    ShellPromptTracker prompt_;
    bool changingShellLine_ = false;

    sigc::signal<void()> titleChanged_;
    sigc::signal<void()> currentDirectoryChanged_;
    sigc::signal<void()> firstOutput_;
    bool shownOutput_ = false;
    sigc::signal<void()> exitMessageChanged_;
    sigc::signal<void()> uploadStatusChanged_;
    sigc::signal<void()> shellLineChanged_;
    sigc::signal<void()> focusRequested_;
    sigc::signal<void(const std::vector<std::string>&)> filesDropped_;
    sigc::signal<void(const std::string&)> filesWritten_;
    sigc::signal<void(AlertText, AlertCompletion)> alertRequested_;
};

}  // namespace quorvel
