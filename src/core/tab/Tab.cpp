#include "core/tab/Tab.h"

#include "core/files/FileBrowserModel.h"
#include "core/files/TerminalFileDrop.h"
#include "core/files/UploadsInFlight.h"
#include "core/terminal/TerminalSession.h"
#include "platform/ApplicationHold.h"
#include "platform/DesktopNotice.h"

namespace quorvel {

Tab::Tab(std::shared_ptr<TerminalSession> session)
    : session_(std::move(session)),
      dropUploads_(std::make_shared<UploadsInFlight>(&DesktopNotice::send)) {
    // The session may outlive the tab for a moment (an upload holds it); both slots go with
    // the tab.
    filesDropped_ = session_->signal_files_dropped().connect(
        [session = session_.get(), uploads = dropUploads_](const std::vector<std::string>& paths) {
            TerminalFileDrop::handleFileDrop(*session, paths, uploads);
        });
    filesWritten_ = session_->signal_files_written().connect([this](const std::string& folder) {
        if (fileBrowser_) fileBrowser_->directoryChanged(folder);
    });
}

Tab::~Tab() { close(); }

const std::shared_ptr<FileBrowserModel>& Tab::fileBrowser(FolderSizeCache& folderSizes) {
    if (!fileBrowser_) fileBrowser_ = FileBrowserModel::create(session_, folderSizes);
    return fileBrowser_;
}

const std::shared_ptr<AgentSession>& Tab::agent(AgentSession::OpenSessions openSessions,
                                                AppSettings& settings) {
    if (!agent_) agent_ = AgentSession::create(session_, std::move(openSessions), settings);
    return agent_;
}

void Tab::close() {
    if (closed_) return;
    closed_ = true;
    if (agent_) agent_->stop();
    session_->stopFollowing();
    // The stopped uploads' hidden copies are removed, and the last saves of outside edits
    // still travel, over this tab's connection, also when this was the last window.
    auto waiting = std::make_shared<int>(fileBrowser_ ? 2 : 1);
    auto oneDone = [waiting, session = session_, hold = std::make_shared<ApplicationHold>()] {
        if (--*waiting == 0) session->endConnection();
    };
    UploadsInFlight::close(dropUploads_, oneDone);
    if (fileBrowser_) fileBrowser_->shutdown(oneDone);
}

}  // namespace quorvel
