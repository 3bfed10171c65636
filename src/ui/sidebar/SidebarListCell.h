#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <optional>

#include "core/sidebar/PlacedLines.h"
#include "core/sidebar/SidebarItem.h"
#include "ui/sidebar/GroupHeader.h"
#include "ui/sidebar/SidebarRow.h"

namespace quorvel {

class SidebarModel;

// The widget of one place in the sidebar's list, reused for whatever place it is bound to.
// The line at its place may change while it stays bound: it shows the new line when
// refreshed. It builds only the child its items need: most cells only ever show rows.
class SidebarListCell : public Gtk::Box {
  public:
    SidebarListCell(SidebarModel& model, const PlacedLines& places);

    // A cell that has shown nothing yet and is given a height stands in at that height, with
    // no children, until it is refreshed: the list makes cells far beyond the view.
    void bind(GObject* place, int standInHeight);
    void unbind();
    // Shows the line now at its place, if it shows another.
    void refresh();
    bool current() const;
    // Bound to a place that is no longer in the list.
    bool orphaned() const { return place_ && !position(); }
    bool showsRow() const { return row_ && row_->get_visible(); }
    std::optional<guint> position() const { return PlacedLines::position(place_.get()); }
    // The keyboard's Return, menu and Delete keys on this line; false when the line has none.
    bool activate();
    bool showMenu();
    bool deleteItem();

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
    void showItem(const Glib::RefPtr<SidebarItem>& item);
    void nameFor(const SidebarItem& item);

    SidebarModel& model_;
    const PlacedLines& places_;
    PlacedLines::Place place_;
    std::optional<SidebarLine> line_;
    bool standingIn_ = false;
    Glib::RefPtr<SidebarItem> item_;
    // Children, made on first need and owned by the box.
    SidebarRow* row_ = nullptr;
    GroupHeader* header_ = nullptr;
    Gtk::Label* labels_[3] = {};
};

}  // namespace quorvel
