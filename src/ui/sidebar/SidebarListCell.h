#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/sidebar/SidebarItem.h"
#include "ui/sidebar/GroupHeader.h"
#include "ui/sidebar/SidebarRow.h"

namespace quorvel {

class SidebarModel;

// The widget of one line of the sidebar's list, reused for whatever item it is bound to.
class SidebarListCell : public Gtk::Box {
  public:
    explicit SidebarListCell(SidebarModel& model);

    void bind(const Glib::RefPtr<SidebarItem>& item);
    void unbind();

  private:
    void installHostDrag();
    void bindHost(const SidebarItem& item);
    void bindSnippet(const SidebarItem& item);
    void bindGroupHeader(const SidebarItem& item);
    void showOnly(Gtk::Widget& widget);

    SidebarModel& model_;
    Glib::RefPtr<SidebarItem> item_;
    SidebarRow row_;
    GroupHeader header_;
    Gtk::Label section_;
    Gtk::Label message_;
    Gtk::Label placeholder_;
};

}  // namespace quorvel
