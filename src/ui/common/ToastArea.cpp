#include "ui/common/ToastArea.h"

#include <utility>

namespace quorvel {

ToastArea::ToastArea(std::function<bool()> bottomInUse)
    : bottomInUse_(std::move(bottomInUse)), toasts_(ADW_TOAST_OVERLAY(adw_toast_overlay_new())) {
    // A toast overlay of its own, as small as the toast it shows: only the toast takes
    // clicks, and it can stand at either end.
    auto* toasts = Glib::wrap(GTK_WIDGET(toasts_));
    toasts->set_halign(Gtk::Align::CENTER);
    toasts->set_valign(Gtk::Align::END);
    add_overlay(*toasts);
}

ToastArea* ToastArea::of(Gtk::Widget& child) {
    for (auto* widget = child.get_parent(); widget; widget = widget->get_parent())
        if (auto* area = dynamic_cast<ToastArea*>(widget)) return area;
    return nullptr;
}

void ToastArea::add(AdwToast* toast) {
    place();
    adw_toast_overlay_add_toast(toasts_, g_object_ref(toast));
}

void ToastArea::place() {
    gtk_widget_set_valign(GTK_WIDGET(toasts_),
                          bottomInUse_ && bottomInUse_() ? GTK_ALIGN_START : GTK_ALIGN_END);
}

}  // namespace quorvel
