#pragma once

#include <giomm/liststore.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/sidebar/CollapsedGroups.h"
#include "core/sidebar/GroupEditorTask.h"
#include "core/sidebar/SearchIndex.h"
#include "core/sidebar/SidebarItem.h"
#include "core/sidebar/SidebarMenuItem.h"
#include "core/store/LiveQuery.h"

namespace quorvel {

class HostGroup;
class ModelContext;
class SSHHost;
class Snippet;
class UserDefaults;
class WindowUIState;

// The hosts and snippets sidebar of one window: what its list shows for the current tab and
// filter, the filter's keys, drops, context menus, the add menu and which editor is wanted.
// Main thread only.
class SidebarModel {
  public:
    struct Actions {
        // Opens the host in a new tab.
        std::function<void(const std::shared_ptr<SSHHost>&)> openHost;
        // Types the text into the window's terminal, without a line end, and focuses it.
        std::function<void(const std::string&)> insertSnippet;
        // Puts plain text on the clipboard.
        std::function<void(const std::string&)> copyText;
    };

    enum class EditorKind { none, host, group, snippet };
    // An editor sheet to show: a host (null: a new one), a group task, or a snippet (null: new).
    struct EditorRequest {
        EditorKind kind = EditorKind::none;
        std::shared_ptr<SSHHost> host;
        std::optional<GroupEditorTask> groupTask;
        std::shared_ptr<Snippet> snippet;
    };

    SidebarModel(ModelContext& context, WindowUIState& uiState,
                 std::shared_ptr<UserDefaults> defaults, Actions actions);
    ~SidebarModel();
    SidebarModel(const SidebarModel&) = delete;
    SidebarModel& operator=(const SidebarModel&) = delete;

    ModelContext& modelContext() { return context_; }
    WindowUIState& uiState() { return uiState_; }
    const std::vector<std::shared_ptr<SSHHost>>& hosts() const;
    const std::vector<std::shared_ptr<HostGroup>>& groups() const;
    const std::vector<std::shared_ptr<Snippet>>& snippets() const;

    // The lines of the current tab, updated in place as the data, tab, filter and collapsed
    // sections change.
    Glib::RefPtr<Gio::ListStore<SidebarItem>> items() const { return items_; }

    // The filter, matched as typed (never trimmed), shared by both tabs.
    const std::string& filter() const { return filter_; }
    void setFilter(std::string text);
    // Return: opens the first matching host, or types the first matching snippet.
    void submitFilter();
    // Escape: empties the filter and leaves the field.
    void cancelFilter();
    // The filter text was changed here rather than typed.
    sigc::signal<void()>& signal_filter_changed() { return filterChanged_; }
    // true: move the keyboard focus into the filter field; false: take it out.
    sigc::signal<void(bool)>& signal_filter_focus_requested() { return focusRequested_; }

    std::vector<std::shared_ptr<SSHHost>> recentHosts() const;
    std::vector<std::shared_ptr<SSHHost>> filteredHosts() const;
    std::vector<std::shared_ptr<SSHHost>> groupHosts(const HostGroup& group) const;
    std::vector<std::shared_ptr<Snippet>> recentSnippets() const;
    std::vector<std::shared_ptr<Snippet>> filteredSnippets() const;

    bool isExpanded(const std::string& sectionKey) const;
    void setExpanded(const std::string& sectionKey, bool expanded);

    void openHost(const std::shared_ptr<SSHHost>& host);
    // Moves the host whose drag started last into target (null: no group). False when no
    // drag is recorded or its host is gone.
    bool assignHosts(const std::shared_ptr<HostGroup>& target);
    // A drop on a host row joins the group that row's host has now.
    bool dropOnHostRow(const std::shared_ptr<SSHHost>& rowHost);
    // Stamps the snippet's last use and types its command.
    void insert(const std::shared_ptr<Snippet>& snippet);

    SidebarMenu hostContextMenu(const std::shared_ptr<SSHHost>& host);
    SidebarMenu groupMenu(const std::shared_ptr<HostGroup>& group);
    SidebarMenu ungroupedMenu();
    SidebarMenu snippetContextMenu(const std::shared_ptr<Snippet>& snippet);
    SidebarMenu addMenu();
    void newHost();
    void newGroup();
    void newSnippet();

    void editHost(const std::shared_ptr<SSHHost>& host);
    void editSnippet(const std::shared_ptr<Snippet>& snippet);
    // The editor that should be on screen; at most one is, the others wait their turn.
    EditorRequest pendingEditor() const;
    // The sheet for request closed, however it was closed.
    void editorClosed(const EditorRequest& request);
    sigc::signal<void()>& signal_editor_requested() { return editorRequested_; }

    // Rebuilds the lines at once instead of at the end of the main-loop turn.
    void refresh();

  private:
    std::vector<Glib::RefPtr<SidebarItem>> hostLines();
    std::vector<Glib::RefPtr<SidebarItem>> sectionedHostLines();
    std::vector<Glib::RefPtr<SidebarItem>> snippetLines();
    // A Recent row has an item of its own: the list keeps one widget per item, so an item
    // must not stand at two places.
    Glib::RefPtr<SidebarItem> hostLine(const std::shared_ptr<SSHHost>& host, bool recent = false);
    Glib::RefPtr<SidebarItem> snippetLine(const std::shared_ptr<Snippet>& snippet,
                                          bool recent = false);
    void showLines(std::vector<Glib::RefPtr<SidebarItem>> lines);
    void rebuild(bool reuseRows);
    void storeChanged();
    const SearchIndex& hostIndex() const;
    const SearchIndex& snippetIndex() const;
    void uiStateChanged(int field);
    SidebarMenu groupSubmenu(const std::shared_ptr<SSHHost>& host);

    ModelContext& context_;
    WindowUIState& uiState_;
    CollapsedGroups collapsed_;
    Actions actions_;
    std::shared_ptr<LiveQuery<SSHHost>> hostQuery_;
    std::shared_ptr<LiveQuery<HostGroup>> groupQuery_;
    std::shared_ptr<LiveQuery<Snippet>> snippetQuery_;

    std::string filter_;
    std::shared_ptr<SSHHost> editingHost_;
    std::shared_ptr<Snippet> editingSnippet_;

    Glib::RefPtr<Gio::ListStore<SidebarItem>> items_;
    std::vector<Glib::RefPtr<SidebarItem>> lines_;
    // Row items are reused while only the filter changes, so a keystroke splices the list
    // instead of rebuilding it.
    std::unordered_map<const void*, Glib::RefPtr<SidebarItem>> rowItems_;
    std::unordered_map<const void*, Glib::RefPtr<SidebarItem>> recentRowItems_;
    // Rebuilt on first use after a store change.
    mutable std::optional<SearchIndex> hostIndex_;
    mutable std::optional<SearchIndex> snippetIndex_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool rebuildPending_ = false;

    std::vector<sigc::connection> connections_;
    sigc::signal<void()> filterChanged_;
    sigc::signal<void(bool)> focusRequested_;
    sigc::signal<void()> editorRequested_;
};

}  // namespace quorvel
