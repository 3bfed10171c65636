/*
 * Holds one window's panel and sidebar state and emits changed_ with the field each time a setter
 * alters it. Simple setters compare first and stay silent on an equal value, while setGroupEditor
 * always emits. The command methods compose setters in order, usually showing the sidebar, then
 * choosing its tab, then opening the requested entry, so listeners see one emit per changed field
 * in that order.
 */
#include "core/tabstate/WindowUIState.h"

#include <utility>

namespace quorvel {

// Returns whether the flag changed; the callers here ignore the result.
bool WindowUIState::assign(bool& slot, bool value, Field field) {
    if (slot == value) return false;
    slot = value;
    changed_.emit(field);
    return true;
}

void WindowUIState::setShowPasswordSheet(bool value) {
    assign(showPasswordSheet_, value, Field::showPasswordSheet);
}
void WindowUIState::setShowAssistant(bool value) {
    assign(showAssistant_, value, Field::showAssistant);
}
void WindowUIState::setShowFileBrowser(bool value) {
    assign(showFileBrowser_, value, Field::showFileBrowser);
}
void WindowUIState::setShowFileInfo(bool value) {
    assign(showFileInfo_, value, Field::showFileInfo);
}
void WindowUIState::setCreatingHost(bool value) {
    assign(creatingHost_, value, Field::creatingHost);
}
void WindowUIState::setCreatingSnippet(bool value) {
    assign(creatingSnippet_, value, Field::creatingSnippet);
}

// No comparison: it emits again even when clearing an editor that is already empty.
void WindowUIState::setGroupEditor(std::optional<GroupEditorTask> task) {
    groupEditor_ = std::move(task);
    changed_.emit(Field::groupEditor);
}

void WindowUIState::setSidebarTab(SidebarTab tab) {
    if (sidebarTab_ == tab) return;
    sidebarTab_ = tab;
    changed_.emit(Field::sidebarTab);
}

void WindowUIState::setSidebarFilterFocusToken(std::int64_t token) {
    if (sidebarFilterFocusToken_ == token) return;
    sidebarFilterFocusToken_ = token;
    changed_.emit(Field::sidebarFilterFocusToken);
}

void WindowUIState::setSidebarVisibility(SidebarVisibility visibility) {
    if (sidebarVisibility_ == visibility) return;
    sidebarVisibility_ = visibility;
    changed_.emit(Field::sidebarVisibility);
}

void WindowUIState::setSidebarFilter(std::string text) {
    if (sidebarFilter_ == text) return;
    sidebarFilter_ = std::move(text);
    changed_.emit(Field::sidebarFilter);
}

void WindowUIState::setSidebarFilterFocused(bool value) {
    assign(sidebarFilterFocused_, value, Field::sidebarFilterFocused);
}

void WindowUIState::setEditingHost(std::shared_ptr<SSHHost> host) {
    // Compared by pointer identity, so a different host with equal values still counts as a
    // change.
    if (editingHost_ == host) return;
    editingHost_ = std::move(host);
    changed_.emit(Field::editingHost);
}

void WindowUIState::setEditingSnippet(std::shared_ptr<Snippet> snippet) {
    if (editingSnippet_ == snippet) return;
    editingSnippet_ = std::move(snippet);
    changed_.emit(Field::editingSnippet);
}

void WindowUIState::showSidebar() { setSidebarVisibility(SidebarVisibility::all); }

// Only opens the sheet; closing goes through setShowPasswordSheet(false).
void WindowUIState::fillCredentials() { setShowPasswordSheet(true); }
void WindowUIState::toggleAssistant() { setShowAssistant(!showAssistant_); }
void WindowUIState::toggleFileBrowser() { setShowFileBrowser(!showFileBrowser_); }
void WindowUIState::toggleFileInfo() { setShowFileInfo(!showFileInfo_); }

// Each step emits only if its value changes; the creating flag is set last.
void WindowUIState::newHostEntry() {
    showSidebar();
    setSidebarTab(SidebarTab::hosts);
    setCreatingHost(true);
}

void WindowUIState::newGroupEntry() {
    showSidebar();
    setSidebarTab(SidebarTab::hosts);
    setGroupEditor(GroupEditorTask::create());
}

void WindowUIState::selectHostsTab() {
    showSidebar();
    setSidebarTab(SidebarTab::hosts);
}

void WindowUIState::selectSnippetsTab() {
    showSidebar();
    setSidebarTab(SidebarTab::snippets);
}

void WindowUIState::focusSidebarFilter() {
    showSidebar();
    // Each call raises the token by one, so a focus request emits even when nothing else changed.
    setSidebarFilterFocusToken(sidebarFilterFocusToken_ + 1);
}

// Detail-only becomes all; any other visibility, all included, becomes detail-only.
void WindowUIState::toggleHostsSidebar() {
    setSidebarVisibility(sidebarVisibility_ == SidebarVisibility::detailOnly
                             ? SidebarVisibility::all
                             : SidebarVisibility::detailOnly);
}

void WindowUIState::newSnippetEntry() {
    showSidebar();
    setSidebarTab(SidebarTab::snippets);
    setCreatingSnippet(true);
}

}  // namespace quorvel
