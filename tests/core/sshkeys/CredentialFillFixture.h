#pragma once

#include <glibmm.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/MainLoopUntil.h"
#include "support/RecordingTerminalEngine.h"

namespace quorvel::test {

// A tab that runs nothing; host null makes a local one.
inline std::shared_ptr<TerminalSession> recordingTab(std::shared_ptr<SSHHost> host,
                                                     RecordingTerminalEngine** view) {
    return TerminalSession::create(std::move(host), RecordingTerminalEngine::factory(view),
                                   [](std::string, auto) { return Task(); });
}

}  // namespace quorvel::test
