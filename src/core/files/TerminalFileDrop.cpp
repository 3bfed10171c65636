/*
 * Handles files dropped on a terminal tab. A tab without a host gets the paths typed as
 * shell-quoted text, and a tab with a host gets a staged upload through UploadCollisions::upload
 * into the directory uploadDirectory finds. When no directory is known, the tab first asks whether
 * to upload to the home folder or install the shell integration. uploadDroppedFiles sets the
 * session's upload status, reserves an id in UploadsInFlight and registers the task with its
 * Progress, and its callbacks release that id and rewrite the status. SessionHold keeps the
 * session alive while the upload runs and hands the last reference back to the main thread.
 */
#include "core/files/TerminalFileDrop.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "base/MainExecutor.h"
#include "base/Translation.h"
#include "core/files/FileTransfer.h"
#include "core/files/UploadCollisions.h"
#include "core/files/UploadsInFlight.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/ShellIntegrationInstall.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/TypedPathQuoting.h"
#include "core/util/ErrorDescription.h"
#include "core/util/VisibleCommandText.h"
#include "platform/LocalSystem.h"

namespace quorvel {

namespace {

std::string lastPathComponent(const std::string& path) {
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto name = std::filesystem::path(trimmed).filename().string();
    return name.empty() ? trimmed : name;
}

// Clears the status after a while unless a newer upload has put its own text there. The
// strong reference keeps the session until the upload's work is done.
void clearStatusLater(std::shared_ptr<TerminalSession> session, std::string finalText) {
    // The reference is taken before the capture moves session out of this local.
    auto& owner = *session;
    owner.startTimer(
        [session = std::move(session), finalText = std::move(finalText)] {
            // The status is cleared only if it still holds this upload's text, so a newer upload's
            // status stays.
            if (session->uploadStatus() == finalText) session->setUploadStatus(std::nullopt);
            return false;
        },
        std::chrono::seconds(TerminalFileDrop::kStatusClearDelaySeconds));
}

// Keeps the session alive for an upload. The upload's callbacks are released on a worker
// thread, so the last reference is handed back to the main thread, where sessions live.
class SessionHold {
  public:
    explicit SessionHold(std::shared_ptr<TerminalSession> session) : session_(std::move(session)) {}
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;
    ~SessionHold() {
        // The empty task only carries the moved reference, so the session is released where the
        // main thread drops that task rather than on the worker.
        MainExecutor::post([session = std::move(session_)] {});
    }
    const std::shared_ptr<TerminalSession>& session() const { return session_; }

  private:
    std::shared_ptr<TerminalSession> session_;
};

}  // namespace

void TerminalFileDrop::handleFileDrop(TerminalSession& session,
                                      const std::vector<std::string>& paths,
                                      const std::shared_ptr<UploadsInFlight>& uploads) {
    if (paths.empty()) return;
    // A tab without a host is treated as local and gets the paths typed for the login shell.
    const auto& host = session.kind().host();
    if (!host) {
        typeDroppedPaths(session, paths, LocalSystem::loginShell());
        return;
    }
    // An empty directory means nothing is known, so the user is asked before anything is copied.
    const auto directory = uploadDirectory(session);
    if (directory.empty())
        confirmUploadWithoutDirectory(session, paths, host, uploads);
    else
        uploadDroppedFiles(session, paths, host, directory, uploads);
}

void TerminalFileDrop::typeDroppedPaths(TerminalSession& session,
                                        const std::vector<std::string>& paths,
                                        const std::string& shellPath) {
    const auto reader = TypedPathQuoting::readerOf(shellPath);
    // Every path is checked before anything is typed; the first one the shell can't read stops the
    // whole drop with an alert, and nothing is typed.
    for (const auto& path : paths) {
        if (TypedPathQuoting::quoted(path, reader)) continue;
        session.signal_alert_requested().emit(untypableNameAlert(path, shellPath), [](int) {});
        return;
    }
    // typedText is dereferenced after each path passed quoted with the same reader above.
    session.terminalView().typeText(*TypedPathQuoting::typedText(paths, reader));
    session.signal_focus_requested().emit();
}

// Only the last component of each path is shown: "/bin/zsh" names the shell as "zsh".
AlertText TerminalFileDrop::untypableNameAlert(const std::string& path,
                                               const std::string& shellPath) {
    // The name is shown escaped: its control characters would act on the alert's layout.
    return {_("Can\u2019t Type This File Name"),
            compose(_("\u201C%1\u201D holds a control character, which %2 can\u2019t be given in "
                      "a typed name. Nothing was typed."),
                    {*TypedPathQuoting::quoted(lastPathComponent(path),
                                               TypedPathQuoting::Reader::ansiC),
                     lastPathComponent(shellPath)}),
            {_("OK")}};
}

// Preference order: the directory the shell reported; for a local tab, the child process's working
// directory and then the home directory; otherwise the directory taken from the title, or empty.
std::string TerminalFileDrop::uploadDirectory(const TerminalSession& session) {
    if (session.reportedCwd()) return *session.reportedCwd();
    if (session.kind().isLocal()) {
        if (const auto pid = session.terminalView().childProcessID())
            if (auto directory = LocalSystem::workingDirectoryOfProcess(*pid)) return *directory;
        return LocalSystem::homeDirectory();
    }
    // Without a report, an ssh session's current directory comes from its title.
    return session.currentDirectory().value_or("");
}

AlertText TerminalFileDrop::uploadWithoutDirectoryAlert(const SSHHost& host) {
    return {
        _("Remote directory unknown \u2014 upload to home folder?"),
        compose(_("This session doesn't report its working directory, so Quorvel can only upload "
                  "to the home folder on \u201C%1\u201D. Install the shell integration once on "
                  "this host and uploads will follow the session's current directory (then run "
                  "\u201Cexec $SHELL\u201D to activate it)."),
                {visibleLineText(host.name())}),
        {_("Upload to Home Folder"), _("Install Shell Integration\u2026"), _("Cancel")}};
}

void TerminalFileDrop::confirmUploadWithoutDirectory(
    TerminalSession& session, const std::vector<std::string>& paths,
    const std::shared_ptr<SSHHost>& host, const std::shared_ptr<UploadsInFlight>& uploads) {
    // Without a window no alert can be shown, so the files go straight to the home folder.
    if (!session.viewInWindow()) {
        uploadDroppedFiles(session, paths, host, "", uploads);
        return;
    }
    // Only weak references are captured: the alert can be answered after the tab or its uploads
    // are gone, and then the answer does nothing.
    std::weak_ptr<TerminalSession> weak = session.weak_from_this();
    std::weak_ptr<UploadsInFlight> weakUploads = uploads;
    session.signal_alert_requested().emit(
        uploadWithoutDirectoryAlert(*host), [weak, weakUploads, paths, host](int answer) {
            const auto session = weak.lock();
            const auto uploads = weakUploads.lock();
            if (!session || !uploads) return;
            // Cancel, or any other answer, does nothing.
            if (answer == uploadToHomeFolder)
                uploadDroppedFiles(*session, paths, host, "", uploads);
            else if (answer == installShellIntegration)
                ShellIntegrationInstall::start(session,
                                               [](std::function<void()> install) { install(); });
        });
}

std::string TerminalFileDrop::uploadLabel(const SSHHost& host, const std::string& directory) {
    // For host "web", an empty directory gives "web:~" and "/srv" gives "web:/srv".
    return host.name() + ":" + (directory.empty() ? "~" : directory);
}

std::string TerminalFileDrop::uploadSubject(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return lastPathComponent(paths.front());
    // With three paths this gives "3 items", using the plural form for the count.
    return compose(ngettext("%1 item", "%1 items", paths.size()), {std::to_string(paths.size())});
}

void TerminalFileDrop::uploadDroppedFiles(TerminalSession& session,
                                          const std::vector<std::string>& paths,
                                          const std::shared_ptr<SSHHost>& host,
                                          const std::string& directory,
                                          const std::shared_ptr<UploadsInFlight>& uploads) {
    const auto label = uploadLabel(*host, directory);
    const auto subject = uploadSubject(paths);
    session.setUploadStatus(compose(_("Uploading %1 to %2\u2026"), {subject, label}));
    RemoteEndpoint endpoint{host->username(), host->hostname(), host->port(),
                            ConnectionSharing::sshHelperOptions(session.muxSocketPath())};
    // Each upload gets a fresh hidden name, so two drops into one directory stage in separate
    // folders.
    StagedUpload::Place place{directory, StagedUpload::stagingName()};
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    // The finishing callbacks share hold, which keeps the session alive; the alert callback keeps
    // only weak, so a pending question does not.
    auto hold = std::make_shared<SessionHold>(session.shared_from_this());
    std::weak_ptr<TerminalSession> weak = hold->session();
    std::weak_ptr<UploadsInFlight> weakUploads = uploads;
    // The id is reserved here so the callbacks can end it, and add registers the task under it
    // once the task exists.
    const auto id = uploads->reserve();
    auto progress = std::make_shared<StagedUpload::Progress>();
    auto task = UploadCollisions::upload(
        session.toolRunner(), endpoint, std::move(files), place, label, progress, uploads->limits(),
        {[weak](AlertText alert, AlertCompletion completion) {
             if (auto owner = weak.lock()) owner->signal_alert_requested().emit(alert, completion);
         },
         [hold, subject, label, directory, weakUploads, id](bool copied) {
             // The id is released only if the tab's UploadsInFlight still exists.
             if (auto uploads = weakUploads.lock()) uploads->ended(id);
             hold->session()->reportFilesWritten(directory);
             const auto text =
                 compose(copied ? _("Uploaded %1 to %2") : _("Skipped %1 to %2"), {subject, label});
             hold->session()->setUploadStatus(text);
             clearStatusLater(hold->session(), text);
         },
         [hold, weakUploads, id](std::exception_ptr error) {
             if (auto uploads = weakUploads.lock()) uploads->ended(id);
             const auto text = compose(_("Upload failed: %1"), {errorDescription(error)});
             hold->session()->setUploadStatus(text);
             clearStatusLater(hold->session(), text);
         },
         [hold, subject, label](const std::string& message) {
             // This status is not passed to clearStatusLater, so it stays until something else
             // replaces it.
             hold->session()->setUploadStatus(
                 compose(_("Upload of %1 to %2 not confirmed: %3"), {subject, label, message}));
         }});
    // Kept by the tab, which stops it when it closes and waits for what it staged to go.
    uploads->add(id, {std::move(task), std::move(progress), subject, host->name()});
}

}  // namespace quorvel
