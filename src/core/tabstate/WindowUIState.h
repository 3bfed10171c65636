#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/tabstate/GroupEditorTask.h"
#include "core/tabstate/SidebarTab.h"

namespace quorvel {

class SSHHost;
class Snippet;

// Whether the window's split view shows its sidebar column. automatic stands for any
// state the split view chose by itself.
enum class SidebarVisibility { all, detailOnly, automatic };

// The flags of one tab's panels and sheets. Main thread only; nothing is saved.
class WindowUIState {
  public:
    enum class Field {
        showPasswordSheet,
        showAssistant,
        showFileBrowser,
        showFileInfo,
        creatingHost,
        creatingSnippet,
        groupEditor,
        sidebarTab,
        sidebarFilterFocusToken,
        sidebarVisibility,
        sidebarFilter,
        sidebarFilterFocused,
        editingHost,
        editingSnippet,
    };

    WindowUIState() = default;
    ~WindowUIState() { destroyed_.emit(); }
    WindowUIState(const WindowUIState&) = delete;
    WindowUIState& operator=(const WindowUIState&) = delete;

    bool showPasswordSheet() const { return showPasswordSheet_; }
    bool showAssistant() const { return showAssistant_; }
    bool showFileBrowser() const { return showFileBrowser_; }
    bool showFileInfo() const { return showFileInfo_; }
    bool creatingHost() const { return creatingHost_; }
    bool creatingSnippet() const { return creatingSnippet_; }
    const std::optional<GroupEditorTask>& groupEditor() const { return groupEditor_; }
    SidebarTab sidebarTab() const { return sidebarTab_; }
    std::int64_t sidebarFilterFocusToken() const { return sidebarFilterFocusToken_; }
    SidebarVisibility sidebarVisibility() const { return sidebarVisibility_; }

    // What the user sees of the sidebar in this tab. The frame shows one sidebar for the
    // selected tab, so these live here rather than in the view.
    const std::string& sidebarFilter() const { return sidebarFilter_; }
    bool sidebarFilterFocused() const { return sidebarFilterFocused_; }
    const std::shared_ptr<SSHHost>& editingHost() const { return editingHost_; }
    const std::shared_ptr<Snippet>& editingSnippet() const { return editingSnippet_; }
    // The list's scroll offset in pixels; remembered only, nobody is notified.
    double sidebarScrollOffset() const { return sidebarScrollOffset_; }

    // Writing the current value again notifies nobody, except for groupEditor, which
    // always notifies so that the same request can present its sheet again.
    void setShowPasswordSheet(bool value);
    void setShowAssistant(bool value);
    void setShowFileBrowser(bool value);
    void setShowFileInfo(bool value);
    void setCreatingHost(bool value);
    void setCreatingSnippet(bool value);
    void setGroupEditor(std::optional<GroupEditorTask> task);
    void setSidebarTab(SidebarTab tab);
    void setSidebarFilterFocusToken(std::int64_t token);
    void setSidebarVisibility(SidebarVisibility visibility);
    void setSidebarFilter(std::string text);
    void setSidebarFilterFocused(bool value);
    void setEditingHost(std::shared_ptr<SSHHost> host);
    void setEditingSnippet(std::shared_ptr<Snippet> snippet);
    void setSidebarScrollOffset(double offset) { sidebarScrollOffset_ = offset; }

    // The window's menu commands.
    void fillCredentials();
    void toggleAssistant();
    void toggleFileBrowser();
    void toggleFileInfo();
    void newHostEntry();
    void newGroupEntry();
    void selectHostsTab();
    void selectSnippetsTab();
    void focusSidebarFilter();
    void toggleHostsSidebar();
    void newSnippetEntry();

    // Emitted after a field changed, with the field.
    sigc::signal<void(Field)>& signal_changed() { return changed_; }
    // Emitted as the state goes, for models and views that may outlive the tab they show.
    sigc::signal<void()>& signal_destroyed() { return destroyed_; }

  private:
    void showSidebar();
    bool assign(bool& slot, bool value, Field field);

    bool showPasswordSheet_ = false;
    bool showAssistant_ = false;
    bool showFileBrowser_ = true;
    bool showFileInfo_ = false;
    bool creatingHost_ = false;
    bool creatingSnippet_ = false;
    std::optional<GroupEditorTask> groupEditor_;
    SidebarTab sidebarTab_ = SidebarTab::hosts;
    std::int64_t sidebarFilterFocusToken_ = 0;
    SidebarVisibility sidebarVisibility_ = SidebarVisibility::all;
    std::string sidebarFilter_;
    bool sidebarFilterFocused_ = false;
    std::shared_ptr<SSHHost> editingHost_;
    std::shared_ptr<Snippet> editingSnippet_;
    double sidebarScrollOffset_ = 0;

    sigc::signal<void(Field)> changed_;
    sigc::signal<void()> destroyed_;
};

}  // namespace quorvel
