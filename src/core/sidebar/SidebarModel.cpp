/*
 * Keeps one sidebar's lines in step with the library and the bound tab's state, and turns filter
 * keys and menu choices into state changes and actions. Each constructor connects the library's
 * changes and the state's, then builds the lines once. bind() moves the model to another state,
 * and a destroyed state is replaced by the model's own detached_ state. Tab and filter changes
 * arrive through uiStateChanged, which rebuilds the lines from SidebarLines::shared.
 */
#include "core/sidebar/SidebarModel.h"

#include <algorithm>
#include <utility>

#include "core/sidebar/SidebarLines.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

namespace quorvel {

SidebarModel::SidebarModel(SidebarLibrary& library, WindowUIState& uiState, Actions actions)
    : library_(library),
      uiState_(&uiState),
      actions_(std::move(actions)),
      drops_(library.modelContext()) {
    libraryChanged_ = library_.signal_changed().connect([this] { rebuild(); });
    connectState();
    rebuild();
}

// ownLibrary_ is declared before library_, so the library exists before the reference binds to it
// and before lines_ asks it for row items.
SidebarModel::SidebarModel(ModelContext& context, WindowUIState& uiState,
                           std::shared_ptr<UserDefaults> defaults, Actions actions)
    : ownLibrary_(std::make_unique<SidebarLibrary>(context, std::move(defaults))),
      library_(*ownLibrary_),
      uiState_(&uiState),
      actions_(std::move(actions)),
      drops_(context) {
    libraryChanged_ = library_.signal_changed().connect([this] { rebuild(); });
    connectState();
    rebuild();
}

SidebarModel::~SidebarModel() = default;

void SidebarModel::detach() {
    // No rebuild follows, so the list keeps the lines it had.
    libraryChanged_.disconnect();
    stateChanged_.disconnect();
    // Whatever still reaches the sidebar finds a state of its own, never the one that went.
    detachedState_ = std::make_unique<WindowUIState>();
    uiState_ = detachedState_.get();
}

void SidebarModel::connectState() {
    // Both old connections are dropped first, so the model follows only one state.
    stateChanged_.disconnect();
    stateDestroyed_.disconnect();
    stateChanged_ = uiState_->signal_changed().connect(
        [this](WindowUIState::Field field) { uiStateChanged(field); });
    // A state that goes away leaves the model on detached_, which bind() handles like any other
    // state.
    stateDestroyed_ = uiState_->signal_destroyed().connect([this] { bind(detached_); });
}

void SidebarModel::bind(WindowUIState& uiState) {
    // Binding the same state again does nothing, not even a rebuild or the rebound signal.
    if (&uiState == uiState_) return;
    uiState_ = &uiState;
    connectState();
    rebuild();
    // Emitted last, so listeners find the new state's lines already in place.
    rebound_.emit();
}

// ---- Filter ------------------------------------------------------------------------------

std::vector<std::shared_ptr<SSHHost>> SidebarModel::filteredHosts() const {
    return library_.filteredHosts(filter());
}

std::vector<std::shared_ptr<Snippet>> SidebarModel::filteredSnippets() const {
    return library_.filteredSnippets(filter());
}

void SidebarModel::submitFilter() {
    // With an empty filter or no match, Return changes nothing and the filter stays.
    if (filter().empty()) return;
    if (uiState_->sidebarTab() == SidebarTab::snippets) {
        auto matches = filteredSnippets();
        if (matches.empty()) return;
        // The match is taken before the filter is cleared, because clearing it changes the lines.
        setFilter("");
        insert(matches.front());
        return;
    }
    auto matches = filteredHosts();
    if (matches.empty()) return;
    setFilter("");
    openHost(matches.front());
}

bool SidebarModel::answersKeys(SidebarItem::Kind kind) {
    using Kind = SidebarItem::Kind;
    return kind == Kind::hostRow || kind == Kind::snippetRow || kind == Kind::groupHeader;
}

std::optional<unsigned> SidebarModel::keyboardEntryLine() const {
    const auto& lines = lines_.lines();
    if (lines.empty()) return std::nullopt;
    const auto found = std::ranges::find_if(
        lines, [](const SidebarLine& line) { return answersKeys(line.kind()); });
    // When no line answers keys, the first line is still entered, so a lone message gives 0.
    return found == lines.end() ? 0U : static_cast<unsigned>(found - lines.begin());
}

std::optional<unsigned> SidebarModel::keyboardLineFrom(unsigned line, int step) const {
    const auto& lines = lines_.lines();
    for (auto at = static_cast<long>(line) + step; at >= 0 && at < static_cast<long>(lines.size());
         at += step)
        if (answersKeys(lines[static_cast<std::size_t>(at)].kind()))
            return static_cast<unsigned>(at);
    return std::nullopt;
}

Glib::RefPtr<SidebarItem> SidebarModel::onlyMessage() const {
    const auto& lines = lines_.lines();
    // A list of more than one line, or a single line that is not a message, gives null.
    if (lines.size() != 1 || lines.front().kind() != SidebarItem::Kind::message) return {};
    return lines.front().fixedItem();
}

void SidebarModel::cancelFilter() {
    setFilter("");
    focusRequested_.emit(false);
}

// ---- Lines of the list -------------------------------------------------------------------

void SidebarModel::rebuild() {
    // Takes the shared list for the bound tab and filter, so sidebars on the same store state can
    // hold the same lines.
    lines_.show(SidebarLines::shared(library_, uiState_->sidebarTab(), filter()));
}

void SidebarModel::uiStateChanged(WindowUIState::Field field) {
    switch (field) {
        case WindowUIState::Field::sidebarTab:
            tabChanged_.emit();
            // Switching tabs with a filter clears it and relies on the resulting filter change to
            // rebuild, so the lines are not built twice.
            if (filter().empty())
                rebuild();
            else
                setFilter("");
            break;
        case WindowUIState::Field::sidebarFilter:
            filterChanged_.emit();
            rebuild();
            break;
        case WindowUIState::Field::sidebarFilterFocusToken:
            focusRequested_.emit(true);
            break;
        // Every editor field raises the same request, and the view learns which editor is wanted
        // through pendingEditor().
        case WindowUIState::Field::creatingHost:
        case WindowUIState::Field::creatingSnippet:
        case WindowUIState::Field::groupEditor:
        case WindowUIState::Field::editingHost:
        case WindowUIState::Field::editingSnippet:
            editorRequested_.emit();
            break;
        default:
            break;
    }
}

// ---- Actions -----------------------------------------------------------------------------

void SidebarModel::openHost(const std::shared_ptr<SSHHost>& host) {
    if (actions_.openHost) actions_.openHost(host);
}

void SidebarModel::insert(const std::shared_ptr<Snippet>& snippet) {
    // The last use is stamped even when no insert action is set.
    snippet->setLastUsedAt(currentTimestamp());
    if (actions_.insertSnippet) actions_.insertSnippet(snippet->command());
}

void SidebarModel::copyText(const std::string& text) {
    if (actions_.copyText) actions_.copyText(text);
}

void SidebarModel::newHost() {
    // The tab is switched first, so the sidebar is on the Hosts list when the editor request
    // arrives.
    uiState_->setSidebarTab(SidebarTab::hosts);
    uiState_->setCreatingHost(true);
}

void SidebarModel::newGroup() {
    uiState_->setSidebarTab(SidebarTab::hosts);
    uiState_->setGroupEditor(GroupEditorTask::create());
}

void SidebarModel::newSnippet() {
    uiState_->setSidebarTab(SidebarTab::snippets);
    uiState_->setCreatingSnippet(true);
}

}  // namespace quorvel
