#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/assistant/agent/AgentSession.h"
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/store/AppSettings.h"
#include "core/store/SSHHost.h"
#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
#include "support/MainLoopUntil.h"
#include "support/RecordingTerminalEngine.h"
#include "support/TempDir.h"

namespace quorvel::test {

// Open tabs without a toolkit: each session has a recording terminal and a tab that owns it,
// and the list stands in for the window's tab pages.
class AgentTestTabs {
  public:
    struct Tab {
        std::shared_ptr<TerminalSession> session;
        RecordingTerminalEngine* terminal = nullptr;
        std::unique_ptr<quorvel::Tab> owner;  // what the window's tab page holds
    };

    AgentTestTabs();

    Tab& openLocal();
    Tab& openHost(const std::shared_ptr<SSHHost>& host);
    // The shell reports its directory, as OSC 7 does.
    static void reportDirectory(Tab& tab, const std::string& path);
    // The shell integration marks a new prompt of a bash that expands history.
    static void showPrompt(Tab& tab);
    void close(Tab& tab);

    std::vector<std::shared_ptr<TerminalSession>> sessions() const;
    AgentSession::OpenSessions openSessions() const;
    // A conversation for the tab with these tabs and the test's own settings.
    std::shared_ptr<AgentSession> agentFor(Tab& tab);

    AppSettings& settings() { return *settings_; }
    std::vector<std::unique_ptr<Tab>>& tabs() { return tabs_; }

    // One tool use run to its end. A question it raises goes to `answer`, which resolves it.
    // Empty when the use did not end within the wait limit.
    static std::optional<ToolResult> useTool(AgentSession& agent, const std::string& tool,
                                             const JSONValue& input,
                                             const std::function<void(ApprovalRequest&)>& answer);

    static std::shared_ptr<SSHHost> host(std::string name, std::string hostname,
                                         std::optional<std::string> user = std::nullopt,
                                         std::int64_t port = 22);

  private:
    TempDir folder_;
    std::unique_ptr<AppSettings> settings_;
    std::vector<std::unique_ptr<Tab>> tabs_;
};

}  // namespace quorvel::test
