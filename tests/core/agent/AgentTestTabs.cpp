/*
 * Opens terminal tabs for agent tests without a toolkit and drives tool uses on the main loop.
 * Each tab holds its session, a pointer to the recording terminal, and a quorvel::Tab owner.
 * sessions() and agentFor() build targets and conversations from the tabs open at that moment. The
 * settings live in a temporary folder that belongs to the object.
 */
#include "AgentTestTabs.h"

#include <glibmm/main.h>

#include "core/ssh/HostResolver.h"
#include "platform/UserDefaults.h"

namespace quorvel::test {

namespace {

// Tabs in tests never look their host up.
Task noLookup(std::string, std::function<void(HostResolver::Resolution)>) { return Task(); }

}  // namespace

// folder_ is declared before settings_, so the temporary folder already exists when its path is
// used here.
AgentTestTabs::AgentTestTabs()
    : settings_(std::make_unique<AppSettings>(
          std::make_shared<UserDefaults>(folder_ / "defaults.json"))) {}

std::optional<ToolResult> AgentTestTabs::useTool(
    AgentSession& agent, const std::string& tool, const JSONValue& input,
    const std::function<void(ApprovalRequest&)>& answer) {
    std::optional<ToolResult> result;
    // The id is fixed, and the callback stores the result in the local variable that the waits
    // below check.
    agent.handleToolUse("toolu_x", tool, input, [&](ToolResult r) { result = std::move(r); });
    // The first wait stops at a result or at a question for the user. If neither comes within the
    // limit, the result is empty.
    if (!runMainLoopUntil([&] { return result.has_value() || agent.pendingApproval(); }))
        return std::nullopt;
    if (auto request = agent.pendingApproval()) answer(*request);
    // The result of the second wait is not checked, so an answer that never completes the use also
    // gives an empty result.
    runMainLoopUntil([&] { return result.has_value(); });
    return result;
}

// A null host makes the session local.
AgentTestTabs::Tab& AgentTestTabs::openLocal() { return openHost(nullptr); }

AgentTestTabs::Tab& AgentTestTabs::openHost(const std::shared_ptr<SSHHost>& host) {
    // Each Tab lives on the heap, so references returned by openHost stay valid when tabs_ grows.
    auto tab = std::make_unique<Tab>();
    // The address of tab->terminal is handed to the factory, so the tab can later reach the
    // recording engine, as showPrompt does.
    tab->session =
        TerminalSession::create(host, RecordingTerminalEngine::factory(&tab->terminal), noLookup);
    tab->owner = std::make_unique<quorvel::Tab>(tab->session);
    tabs_.push_back(std::move(tab));
    return *tabs_.back();
}

void AgentTestTabs::reportDirectory(Tab& tab, const std::string& path) {
    tab.session->terminalDirectoryChanged("file://" + path);
}

void AgentTestTabs::showPrompt(Tab& tab) {
    // The counter is shared by all instances and increases on every call, so each prompt mark
    // sends a different URI.
    static int count = 0;
    tab.terminal->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/1-" +
                                  std::to_string(++count));
}

void AgentTestTabs::close(Tab& tab) {
    // The owner is closed before the erase, because erasing destroys the Tab that holds it.
    tab.owner->close();
    // Tabs are matched by address. A tab that is not in the list erases nothing.
    std::erase_if(tabs_, [&](const auto& each) { return each.get() == &tab; });
}

std::vector<std::shared_ptr<TerminalSession>> AgentTestTabs::sessions() const {
    std::vector<std::shared_ptr<TerminalSession>> list;
    for (const auto& tab : tabs_) list.push_back(tab->session);
    return list;
}

AgentSession::OpenSessions AgentTestTabs::openSessions() const {
    // The lambda captures this, so it sees tabs opened later and must not be called after this
    // object is gone.
    return [this] { return sessions(); };
}

std::shared_ptr<AgentSession> AgentTestTabs::agentFor(Tab& tab) {
    return tab.owner->agent(openSessions(), *settings_);
}

std::shared_ptr<SSHHost> AgentTestTabs::host(std::string name, std::string hostname,
                                             std::optional<std::string> user, std::int64_t port) {
    return std::make_shared<SSHHost>(std::move(name), std::move(hostname), std::move(user), port,
                                     "", nullptr);
}

}  // namespace quorvel::test
