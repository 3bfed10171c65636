#pragma once

#include <giomm/liststore.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/sidebar/SidebarDrops.h"
#include "core/sidebar/SidebarEditorRequest.h"
#include "core/sidebar/SidebarItem.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/sidebar/SidebarMenus.h"
#include "core/sidebar/SplicedLines.h"
#include "core/tabstate/WindowUIState.h"

namespace quorvel {

class HostGroup;
class ModelContext;
class SSHHost;
class Snippet;
class UserDefaults;

// The hosts and snippets sidebar of one frame, bound to the selected tab's state: the lines
// its list shows for that tab's Hosts/Snippets choice and filter, the filter's keys, and the
// editor the tab asks for. The store's side comes from the shared library; menus and drops
// have types of their own. Main thread only.
class SidebarModel {
  public:
    struct Actions {
        // Opens the host in a new tab.
        std::function<void(const std::shared_ptr<SSHHost>&)> openHost;
        // Types the text into the tab's terminal, without a line end, and focuses it.
        std::function<void(const std::string&)> insertSnippet;
        // Puts plain text on the clipboard.
        std::function<void(const std::string&)> copyText;
    };

    using EditorKind = SidebarEditorRequest::Kind;
    using EditorRequest = SidebarEditorRequest;

    SidebarModel(SidebarLibrary& library, WindowUIState& uiState, Actions actions);
    // A sidebar with a library of its own, for a window alone on its store.
    SidebarModel(ModelContext& context, WindowUIState& uiState,
                 std::shared_ptr<UserDefaults> defaults, Actions actions);
    ~SidebarModel();
    SidebarModel(const SidebarModel&) = delete;
    SidebarModel& operator=(const SidebarModel&) = delete;

    // Follows another tab: its lines, filter and editor requests from now on.
    void bind(WindowUIState& uiState);
    // Stops following the store and lets go of the bound state; both are about to go.
    void detach();
    // After bind() switched to another tab's state.
    sigc::signal<void()>& signal_rebound() { return rebound_; }

    SidebarLibrary& library() { return library_; }
    ModelContext& modelContext() { return library_.modelContext(); }
    WindowUIState& uiState() { return *uiState_; }
    const std::vector<std::shared_ptr<SSHHost>>& hosts() const { return library_.hosts(); }
    const std::vector<std::shared_ptr<HostGroup>>& groups() const { return library_.groups(); }
    const std::vector<std::shared_ptr<Snippet>>& snippets() const { return library_.snippets(); }

    // The lines of the current tab, updated in place as the data, tab, filter and collapsed
    // sections change.
    SplicedLines* items() { return &lines_; }
    const SplicedLines::Lines& lines() const { return lines_.lines(); }
    const std::shared_ptr<const SplicedLines::Lines>& sharedLines() const {
        return lines_.sharedLines();
    }
    // The message line when it is the list's only line (an empty store, no match), else null.
    Glib::RefPtr<SidebarItem> onlyMessage() const;
    // The line the keyboard enters the list on: the first one that answers keys (a host,
    // a snippet or a group header), else the first line; absent when the list is empty.
    std::optional<unsigned> keyboardEntryLine() const;
    // The nearest line that answers keys after line (step 1) or before it (step -1); absent
    // when there is none that way.
    std::optional<unsigned> keyboardLineFrom(unsigned line, int step) const;
    // Whether the keyboard stops on the line: a header, a message or a placeholder does not.
    static bool answersKeys(SidebarItem::Kind kind);

    // The filter, matched as typed (never trimmed), shared by both Hosts and Snippets.
    const std::string& filter() const { return uiState_->sidebarFilter(); }
    void setFilter(std::string text) { uiState_->setSidebarFilter(std::move(text)); }
    // Return: opens the first matching host, or types the first matching snippet.
    void submitFilter();
    // Escape: empties the filter and leaves the field.
    void cancelFilter();
    // The filter text was changed here rather than typed.
    sigc::signal<void()>& signal_filter_changed() { return filterChanged_; }
    // true: move the keyboard focus into the filter field; false: take it out.
    sigc::signal<void(bool)>& signal_filter_focus_requested() { return focusRequested_; }
    // The bound tab switched between Hosts and Snippets.
    sigc::signal<void()>& signal_tab_changed() { return tabChanged_; }

    std::vector<std::shared_ptr<SSHHost>> recentHosts() const { return library_.recentHosts(); }
    std::vector<std::shared_ptr<SSHHost>> filteredHosts() const;
    std::vector<std::shared_ptr<SSHHost>> groupHosts(const HostGroup& group) const {
        return library_.groupHosts(group);
    }
    std::vector<std::shared_ptr<Snippet>> recentSnippets() const {
        return library_.recentSnippets();
    }
    std::vector<std::shared_ptr<Snippet>> filteredSnippets() const;

    bool isExpanded(const std::string& sectionKey) const { return library_.isExpanded(sectionKey); }
    void setExpanded(const std::string& sectionKey, bool expanded) {
        library_.setExpanded(sectionKey, expanded);
    }

    void openHost(const std::shared_ptr<SSHHost>& host);
    // Stamps the snippet's last use and types its command.
    void insert(const std::shared_ptr<Snippet>& snippet);
    void copyText(const std::string& text);

    bool assignHosts(const std::shared_ptr<HostGroup>& target) {
        return drops_.assignHosts(target);
    }
    bool dropOnHostRow(const std::shared_ptr<SSHHost>& rowHost) {
        return drops_.dropOnHostRow(rowHost);
    }

    const SidebarMenus& menus() const { return menus_; }
    SidebarMenu hostContextMenu(const std::shared_ptr<SSHHost>& host) {
        return menus_.hostContextMenu(host);
    }
    SidebarMenu groupMenu(const std::shared_ptr<HostGroup>& group) {
        return menus_.groupMenu(group);
    }
    SidebarMenu ungroupedMenu() { return menus_.ungroupedMenu(); }
    SidebarMenu snippetContextMenu(const std::shared_ptr<Snippet>& snippet) {
        return menus_.snippetContextMenu(snippet);
    }
    SidebarMenu addMenu() { return menus_.addMenu(); }
    // Takes the object out of every list and offers to undo; the store forgets it when the
    // offer is committed.
    template <class T>
    void deleteLater(const std::shared_ptr<T>& object) {
        deletionOffered_.emit(library_.pendingDeletions().add(object));
    }
    // A deletion waits for the user: undo or commit it through the library's pending list.
    sigc::signal<void(PendingDeletions::Id)>& signal_deletion_offered() { return deletionOffered_; }
    void newHost();
    void newGroup();
    void newSnippet();

    void editHost(const std::shared_ptr<SSHHost>& host) { uiState_->setEditingHost(host); }
    void editSnippet(const std::shared_ptr<Snippet>& snippet) {
        uiState_->setEditingSnippet(snippet);
    }
    // The editor that the bound tab wants on screen.
    EditorRequest pendingEditor() const { return EditorRequest::pending(*uiState_); }
    // The sheet for request closed, however it was closed.
    void editorClosed(const EditorRequest& request) { request.withdraw(*uiState_); }
    sigc::signal<void()>& signal_editor_requested() { return editorRequested_; }

  private:
    void connectState();
    void rebuild();
    void uiStateChanged(WindowUIState::Field field);

    std::unique_ptr<SidebarLibrary> ownLibrary_;
    SidebarLibrary& library_;
    WindowUIState* uiState_;
    // Bound once detached, so that the model never points at a state that has gone.
    std::unique_ptr<WindowUIState> detachedState_;
    Actions actions_;
    SidebarDrops drops_;
    SidebarMenus menus_{*this};

    SplicedLines lines_{library_.rowItems()};

    ScopedConnection libraryChanged_;
    ScopedConnection stateChanged_;
    ScopedConnection stateDestroyed_;
    // Shown when the bound state goes before the sidebar does.
    WindowUIState detached_;
    sigc::signal<void()> filterChanged_;
    sigc::signal<void(bool)> focusRequested_;
    sigc::signal<void()> tabChanged_;
    sigc::signal<void()> editorRequested_;
    sigc::signal<void()> rebound_;
    sigc::signal<void(PendingDeletions::Id)> deletionOffered_;
};

}  // namespace quorvel
