/*
 * Maps a tab's editor flags to the one sheet to show, and clears that flag when the sheet closes.
 * pending checks the flags in a fixed order: host edit, host creation, group task, snippet edit,
 * snippet creation. The first flag that is set wins, and withdraw clears exactly the flag that
 * pending read for the request's kind.
 */
#include "core/sidebar/SidebarEditorRequest.h"

#include "core/tabstate/WindowUIState.h"

namespace quorvel {

SidebarEditorRequest SidebarEditorRequest::pending(const WindowUIState& state) {
    if (state.editingHost()) return {Kind::host, state.editingHost(), std::nullopt, nullptr};
    if (state.creatingHost()) return {Kind::host, nullptr, std::nullopt, nullptr};
    if (state.groupEditor()) return {Kind::group, nullptr, state.groupEditor(), nullptr};
    if (state.editingSnippet())
        return {Kind::snippet, nullptr, std::nullopt, state.editingSnippet()};
    if (state.creatingSnippet()) return {Kind::snippet, nullptr, std::nullopt, nullptr};
    return {};
}

void SidebarEditorRequest::withdraw(WindowUIState& state) const {
    switch (kind) {
        case Kind::host:
            // A request with a host came from editingHost and one without came from creatingHost,
            // so only that flag is cleared and any other waiting flag stays for the next pending
            // call.
            if (host)
                state.setEditingHost(nullptr);
            else
                state.setCreatingHost(false);
            break;
        case Kind::group:
            state.setGroupEditor(std::nullopt);
            break;
        case Kind::snippet:
            if (snippet)
                state.setEditingSnippet(nullptr);
            else
                state.setCreatingSnippet(false);
            break;
        case Kind::none:
            break;
    }
}

}  // namespace quorvel
