#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listview.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/sidebar/SidebarModel.h"
#include "ui/sidebar/EditorSheet.h"

namespace quorvel {

class UserDefaults;

// The hosts and snippets sidebar of one window: the Hosts/Snippets switch, the list of the
// current tab, the add menu and filter field, and the editor sheets it presents on its frame.
class SidebarView : public Gtk::Box {
  public:
    using OpenHost = std::function<void(const std::shared_ptr<SSHHost>&)>;
    using InsertSnippet = std::function<void(const std::string&)>;

    // openHost opens a host in a new tab; insertSnippet types a text into the window's
    // terminal without a line end and focuses it.
    SidebarView(ModelContext& context, WindowUIState& uiState, OpenHost openHost,
                InsertSnippet insertSnippet, std::shared_ptr<UserDefaults> defaults = nullptr);
    ~SidebarView() override;

    SidebarModel& model() { return *model_; }
    Gtk::Entry& filterField() { return filter_; }
    Gtk::ListView& listView() { return list_; }
    // The editor sheet on screen, or null.
    EditorSheet* currentEditor() { return editor_.get(); }

  private:
    void buildHeader();
    void buildList();
    void buildBottomBar();
    void showTab();
    void showFilter();
    void focusFilter(bool focus);
    void presentPendingEditor();
    std::unique_ptr<EditorSheet> makeEditor(Gtk::Window& parent,
                                            const SidebarModel::EditorRequest& request);
    void editorClosed(SidebarModel::EditorRequest request);

    std::unique_ptr<SidebarModel> model_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::ToggleButton hostsTab_{"Hosts"};
    Gtk::ToggleButton snippetsTab_{"Snippets"};
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView list_;
    Gtk::Box bottomBar_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::MenuButton addMenu_;
    Gtk::Entry filter_;
    std::unique_ptr<EditorSheet> editor_;
    SidebarModel::EditorRequest editorRequest_;
    std::vector<sigc::connection> connections_;
    bool updating_ = false;
};

}  // namespace quorvel
