#pragma once

#include <glibmm.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/RecordingTerminalEngine.h"

namespace quorvel::test {

// Runs the main loop until pred holds, for keychain answers to come back.
template <class Pred>
bool runMainLoopUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto context = Glib::MainContext::get_default();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < deadline) context->iteration(false);
    return pred();
}

// A tab that runs nothing; host null makes a local one.
inline std::shared_ptr<TerminalSession> recordingTab(std::shared_ptr<SSHHost> host,
                                                     RecordingTerminalEngine** view) {
    return TerminalSession::create(std::move(host), RecordingTerminalEngine::factory(view),
                                   [](std::string, auto) { return Task(); });
}

}  // namespace quorvel::test
