#pragma once

#include <cstdint>
#include <optional>

#include <sigc++/sigc++.h>

#include "core/sidebar/GroupEditorTask.h"
#include "core/sidebar/SidebarTab.h"

namespace quorvel {

// Whether the window's split view shows its sidebar column. automatic stands for any
// state the split view chose by itself.
enum class SidebarVisibility { all, detailOnly, automatic };

// The flags of one window's panels and sheets. Main thread only; nothing is saved.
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
    };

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

    sigc::signal<void(Field)> changed_;
};

}  // namespace quorvel
