#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/sidebar/SidebarItem.h"
#include "ui/sidebar/GroupHeader.h"
#include "ui/sidebar/SidebarRow.h"

namespace quorvel {

class SidebarModel;

// The widget of one line of the sidebar's list, reused for whatever item it is bound to.
// It builds only the child its items need: most cells only ever show rows.
class SidebarListCell : public Gtk::Box {
  public:
    explicit SidebarListCell(SidebarModel& model);

    void bind(const Glib::RefPtr<SidebarItem>& item);
    void unbind();
    const Glib::RefPtr<SidebarItem>& item() const { return item_; }
    // The keyboard's Return and menu keys on this line; false when the line has neither.
    bool activate();
    bool showMenu();

  private:
    enum class Label { section, message, placeholder };

    SidebarRow& row();
    GroupHeader& header();
    Gtk::Label& label(Label which);
    Gtk::Label* makeLabel(Label which);
    void installHostDrag(SidebarRow& row);
    void bindHost(const SidebarItem& item);
    void bindSnippet(const SidebarItem& item);
    void showOnly(Gtk::Widget& widget);

    SidebarModel& model_;
    Glib::RefPtr<SidebarItem> item_;
    // Children, made on first need and owned by the box.
    SidebarRow* row_ = nullptr;
    GroupHeader* header_ = nullptr;
    Gtk::Label* labels_[3] = {};
};

}  // namespace quorvel
