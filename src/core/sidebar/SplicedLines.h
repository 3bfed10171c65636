#pragma once

#include <giomm/liststore.h>

#include <vector>

#include "core/sidebar/SidebarItem.h"

namespace quorvel {

// A list store given whole new lists of lines that splices in only the changed middle, so
// a list view over it keeps the widgets of the rows around the change.
class SplicedLines {
  public:
    using Lines = std::vector<Glib::RefPtr<SidebarItem>>;

    SplicedLines() : store_(Gio::ListStore<SidebarItem>::create()) {}

    void show(Lines lines);
    const Lines& lines() const { return lines_; }
    const Glib::RefPtr<Gio::ListStore<SidebarItem>>& store() const { return store_; }

  private:
    Glib::RefPtr<Gio::ListStore<SidebarItem>> store_;
    Lines lines_;
};

}  // namespace quorvel
