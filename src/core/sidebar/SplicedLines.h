#pragma once

#include <giomm/listmodel.h>

#include <memory>
#include <vector>

#include "core/sidebar/SidebarLine.h"

namespace quorvel {

// A list model given whole new lists of lines that announces only the changed middle, so
// a list view over it keeps the widgets of the rows around the change. Lists of lines are
// shared, never copied; a row's item is made only when the list asks for it.
class SplicedLines {
  public:
    using Lines = std::vector<SidebarLine>;

    explicit SplicedLines(std::shared_ptr<SidebarRowItems> rowItems);

    void show(std::shared_ptr<const Lines> lines);
    const Lines& lines() const { return *lines_; }
    const std::shared_ptr<const Lines>& sharedLines() const { return lines_; }

    // The list model, for the toolkit's lists.
    const Glib::RefPtr<Gio::ListModel>& listModel() const { return model_; }
    guint get_n_items() const { return static_cast<guint>(lines_->size()); }
    Glib::RefPtr<SidebarItem> get_item(guint position) const;
    Glib::SignalProxy<void(guint, guint, guint)> signal_items_changed() {
        return model_->signal_items_changed();
    }

  private:
    std::shared_ptr<const Lines> lines_;
    Glib::RefPtr<Gio::ListModel> model_;
};

}  // namespace quorvel
