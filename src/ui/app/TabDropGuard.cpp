#include "ui/app/TabDropGuard.h"

#include <adwaita.h>
#include <gtk/gtk.h>

namespace quorvel {

namespace {

// Whether the pointer is over one of the program's windows.
bool overOwnWindow(GdkDevice* device) {
    GListModel* toplevels = gtk_window_get_toplevels();
    bool over = false;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !over; ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        double x = -1;
        double y = -1;
        if (surface && gtk_widget_get_mapped(window) &&
            gdk_surface_get_device_position(surface, device, &x, &y, nullptr))
            over = x >= 0 && y >= 0 && x < gdk_surface_get_width(surface) &&
                   y < gdk_surface_get_height(surface);
        g_object_unref(window);
    }
    return over;
}

gboolean endAsDropOnNothing(gpointer drag) {
    g_signal_emit_by_name(drag, "cancel", GDK_DRAG_CANCEL_NO_TARGET);
    return G_SOURCE_REMOVE;
}

// Drops on the program's own windows end as usual, on a tab bar or on no target.
gboolean dropPerformed(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* drag = GDK_DRAG(g_value_get_object(&values[0]));
    if (gdk_content_formats_contain_gtype(gdk_drag_get_formats(drag), ADW_TYPE_TAB_PAGE) &&
        !overOwnWindow(gdk_drag_get_device(drag)))
        g_idle_add_full(G_PRIORITY_DEFAULT, endAsDropOnNothing, g_object_ref(drag), g_object_unref);
    return TRUE;
}

}  // namespace

void TabDropGuard::install() {
    static const gulong hook = [] {
        // The class, and with it its signals, exists once the first drag is made.
        g_type_class_unref(g_type_class_ref(GDK_TYPE_DRAG));
        return g_signal_add_emission_hook(g_signal_lookup("drop-performed", GDK_TYPE_DRAG), 0,
                                          dropPerformed, nullptr, nullptr);
    }();
    (void)hook;
}

}  // namespace quorvel
