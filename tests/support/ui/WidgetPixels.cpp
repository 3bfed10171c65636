#include "support/ui/WidgetPixels.h"

#include <gtkmm/root.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include "support/ui/MainLoopWait.h"

namespace quorvel::test {

std::vector<guint8> pixelsOf(Gtk::Widget& widget) {
    auto* paintable = gtk_widget_paintable_new(widget.gobj());
    auto* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::vector<guint8> pixels;
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
        const int stride = gdk_texture_get_width(texture) * 4;
        pixels.resize(static_cast<std::size_t>(stride) * gdk_texture_get_height(texture));
        gdk_texture_download(texture, pixels.data(), stride);
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return pixels;
}

bool drawsFocusRing(Gtk::Widget& widget) {
    auto* window = dynamic_cast<Gtk::Window*>(widget.get_root());
    if (!window || widget.get_width() <= 0) return false;
    window->set_focus_visible(true);
    if (!waitForFrames(widget, 2)) return false;
    const auto ringed = pixelsOf(widget);
    window->set_focus_visible(false);
    if (!waitForFrames(widget, 2)) return false;
    const auto plain = pixelsOf(widget);
    window->set_focus_visible(true);
    return !ringed.empty() && ringed != plain;
}

}  // namespace quorvel::test
