#pragma once

#include <memory>
#include <optional>

#include "core/tabstate/GroupEditorTask.h"

namespace quorvel {

class SSHHost;
class Snippet;
class WindowUIState;

// An editor sheet that a tab's state asks for: a host (null: a new one), a group task, or a
// snippet (null: a new one).
struct SidebarEditorRequest {
    enum class Kind { none, host, group, snippet };

    Kind kind = Kind::none;
    std::shared_ptr<SSHHost> host;
    std::optional<GroupEditorTask> groupTask;
    std::shared_ptr<Snippet> snippet;

    // The editor that should be on screen for the state; at most one is, the others wait
    // their turn.
    static SidebarEditorRequest pending(const WindowUIState& state);
    // The sheet for this request closed, however it was closed: its request is withdrawn.
    void withdraw(WindowUIState& state) const;
};

}  // namespace quorvel
