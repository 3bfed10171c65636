#pragma once

#include <sigc++/sigc++.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/tabstate/WindowUIState.h"

namespace quorvel {

class FileBrowserModel;
class FolderSizeCache;
class TerminalSession;
class UploadsInFlight;

// One tab: its terminal session, its panel state and the features' per-tab models. The tab
// owns them all and ends them together, in one place, when it closes. It is the session's only
// owner: views and models reach the session by reference, or by weak_ptr when they may outlive
// the tab; only work under way (an upload, the browser's last saves, an agent's tool call)
// shares it. Main thread only.
class Tab {
  public:
    explicit Tab(std::shared_ptr<TerminalSession> session);
    ~Tab();
    Tab(const Tab&) = delete;
    Tab& operator=(const Tab&) = delete;

    TerminalSession& session() { return *session_; }
    // For work that must keep the session until it ends.
    const std::shared_ptr<TerminalSession>& sharedSession() const { return session_; }
    WindowUIState& uiState() { return uiState_; }

    // Made on first use, so a tab that never shows the browser or the agent pays nothing
    // for them.
    const std::shared_ptr<FileBrowserModel>& fileBrowser(FolderSizeCache& folderSizes);
    const std::shared_ptr<AgentSession>& agent(AgentSession::OpenSessions openSessions,
                                               AppSettings& settings);
    // The browser if one was made, else null.
    const std::shared_ptr<FileBrowserModel>& fileBrowser() const { return fileBrowser_; }
    // The conversation if one was made, else null.
    const std::shared_ptr<AgentSession>& agent() const { return agent_; }

    // Stops the agent's turn, the browser's work and the session; later calls do nothing.
    void close();

  private:
    std::shared_ptr<TerminalSession> session_;
    WindowUIState uiState_;
    std::shared_ptr<FileBrowserModel> fileBrowser_;
    std::shared_ptr<AgentSession> agent_;
    // The uploads of files dropped on the terminal.
    std::shared_ptr<UploadsInFlight> dropUploads_;
    ScopedConnection filesDropped_;
    ScopedConnection filesWritten_;
    bool closed_ = false;
};

}  // namespace quorvel
