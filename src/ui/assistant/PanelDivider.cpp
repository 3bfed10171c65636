#include "ui/assistant/PanelDivider.h"

#include <gdkmm/cursor.h>
#include <gtkmm/separator.h>

#include "base/Translation.h"
#include "ui/assistant/AssistantPanelHeight.h"

namespace quorvel {

PanelDivider::PanelDivider(AssistantPanelHeight& height)
    : ResizeStrip(Gtk::Orientation::VERTICAL, height, Place::insidePane) {
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    line->set_vexpand(false);
    append(*line);
    set_size_request(-1, kHeightPoints);
    set_cursor(Gdk::Cursor::create("ns-resize"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   _("Resize assistant panel"), -1);
}

}  // namespace quorvel
