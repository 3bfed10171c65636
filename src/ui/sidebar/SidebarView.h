#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/inscription.h>
#include <gtkmm/listview.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "core/sidebar/PlacedLines.h"
#include "core/sidebar/SidebarModel.h"
#include "ui/common/EditorSheet.h"
#include "ui/sidebar/DeletionToasts.h"

namespace quorvel {

class SidebarListCell;
class UserDefaults;

// The hosts and snippets sidebar of one frame, showing the selected tab: the Hosts/Snippets
// switch, the list, the add menu and filter field, and the editor sheets it presents on its
// frame. What the user sees of it (filter, its focus, scroll position, sheets) is kept per
// tab, in the tab's state.
class SidebarView : public Gtk::Box {
  public:
    // While a tab's earlier list position is being put back after a switch.
    bool restoringScroll() const { return pendingScroll_.has_value(); }
    using OpenHost = std::function<void(const std::shared_ptr<SSHHost>&)>;
    using InsertSnippet = std::function<void(const std::string&)>;

    // openHost opens a host in a new tab; insertSnippet types a text into the selected tab's
    // terminal without a line end and focuses it.
    SidebarView(SidebarLibrary& library, WindowUIState& uiState, OpenHost openHost,
                InsertSnippet insertSnippet);
    // A sidebar with a library of its own, for a window alone on its store.
    SidebarView(ModelContext& context, WindowUIState& uiState, OpenHost openHost,
                InsertSnippet insertSnippet, std::shared_ptr<UserDefaults> defaults);
    ~SidebarView() override;

    // Shows another tab's sidebar: its list, filter and focus, scroll position and sheets.
    void bind(WindowUIState& uiState);
    // Gives the keyboard to the list, on its first line that answers keys; once the list is
    // on screen when it is not yet.
    void focusList();

    SidebarModel& model() { return *model_; }
    Gtk::Entry& filterField() { return filter_; }
    Gtk::ListView& listView() { return list_; }
    // The editor sheet on screen, or null.
    EditorSheet* currentEditor() { return editor_.get(); }
    DeletionToasts& deletionToasts() { return *deletionToasts_; }

  private:
    SidebarModel::Actions actions(OpenHost openHost, InsertSnippet insertSnippet);
    void build();
    void trackFocusAndScroll();
    void rebound();
    void restoreScroll();
    bool applyPendingScroll(gint64 frameTimeMicroseconds);
    bool filterHasFocus();
    void buildHeader();
    void buildList();
    void installListKeys();
    void showLines();
    void refreshSeenCells();
    void buildBottomBar();
    void showTab();
    void showFilter();
    void focusFilter(bool focus);
    bool focusListNow();
    // Gives the keyboard to the line, once it is laid out.
    void focusLine(unsigned line);
    bool focusLineNow(unsigned line);
    // Runs focus until it has put the keyboard in place, for a few frames at most.
    void focusSoon(std::function<bool()> focus);
    bool deleteLine(SidebarListCell& cell, unsigned line);
    void presentPendingEditor();
    std::unique_ptr<EditorSheet> makeEditor(Gtk::Window& parent,
                                            const SidebarModel::EditorRequest& request);
    void editorClosed(SidebarModel::EditorRequest request);

    std::unique_ptr<SidebarModel> model_;
    std::unique_ptr<DeletionToasts> deletionToasts_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::ToggleButton hostsTab_{_("Hosts")};
    Gtk::ToggleButton snippetsTab_{_("Snippets")};
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView list_;
    // The list's own copy of the lines. While only a message shows, the list is put aside
    // with the rows it had instead of being emptied: going to the message and back then
    // builds no row widgets, and the message's new text for each key is only drawn again.
    std::unique_ptr<PlacedLines> shown_;
    ScopedConnection afterLayout_;
    // Whether rows may show lines their places no longer have, and the height at which
    // cells the list makes stand in until seen (a row's, once one was built).
    bool staleCells_ = true;
    int standInHeight_ = 0;
    Gtk::Inscription message_;
    Gtk::Box bottomBar_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::MenuButton addMenu_;
    Gtk::Entry filter_;
    std::unique_ptr<EditorSheet> editor_;
    SidebarModel::EditorRequest editorRequest_;
    // The tab whose sheet is on screen; the sheet may outlive it, and then this is null.
    WindowUIState* editorState_ = nullptr;
    ScopedConnection editorStateGone_;
    std::optional<double> pendingScroll_;
    guint scrollTick_ = 0;
    guint focusTick_ = 0;
    gint64 scrollDeadline_ = 0;
    int scrollSteadyFrames_ = 0;
    std::vector<ScopedConnection> connections_;
    bool updating_ = false;
};

}  // namespace quorvel
