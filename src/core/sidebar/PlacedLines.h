#pragma once

#include <giomm/listmodel.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/sidebar/SidebarLine.h"

namespace quorvel {

// A list model over whole lists of lines whose items are places in the list, not lines. A
// new list keeps the places the old one had where the two differ in the middle and
// announces only the places added or taken away, so a list view keeps every widget it has
// and binds none again; the owner of the view brings the rows it shows up to date itself
// (a list view keeps many rows beyond those on screen, and binding them all again on each
// filter key was most of the key's time). Lists of lines are shared, never copied.
class PlacedLines {
  public:
    using Lines = std::vector<SidebarLine>;

    explicit PlacedLines(std::shared_ptr<SidebarRowItems> rowItems);

    void show(std::shared_ptr<const Lines> lines);
    // Announces every place as new, so a list binds all its rows again.
    void renew();
    const Lines& lines() const { return *lines_; }

    // The list model, for the toolkit's lists; its items are places.
    const Glib::RefPtr<Gio::ListModel>& listModel() const { return model_; }
    guint get_n_items() const { return static_cast<guint>(lines_->size()); }
    // A place the model handed out, held while a row shows it. Places are plain GObjects
    // with no C++ wrapper of their own.
    struct Unref {
        void operator()(GObject* place) const { g_object_unref(place); }
    };
    using Place = std::unique_ptr<GObject, Unref>;
    static Place hold(GObject* place);

    // Where a place of the model stands now; none once its line was taken away.
    static std::optional<guint> position(const GObject* place);
    // The line at a place, while it is in the list.
    const SidebarLine* line(const GObject* place) const;
    Glib::RefPtr<SidebarItem> item(const SidebarLine& line) const;

  private:
    std::shared_ptr<const Lines> lines_;
    std::shared_ptr<SidebarRowItems> rowItems_;
    Glib::RefPtr<Gio::ListModel> model_;
};

}  // namespace quorvel
