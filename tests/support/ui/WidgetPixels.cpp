/*
 * Captures a widget's drawn pixels and compares captures to tell whether a focus ring is drawn.
 * pixelsOf renders the widget's snapshot to a texture and downloads it as RGBA bytes.
 * withAndWithoutRing captures twice, toggling the window's focus-visible flag and waiting two
 * frames each time. drawsFocusRing compares the whole image, while focusRingShowsAround requires a
 * change in a band along each of the focused widget's four edges.
 */
#include "support/ui/WidgetPixels.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "support/ui/MainLoopWait.h"

namespace quorvel::test {

namespace {

// How far from its edge a focus ring may be drawn, inside or outside.
constexpr int kRingReach = 5;

// The two drawings of the widget: with the focus ring shown, and without.
std::pair<WidgetPixels, WidgetPixels> withAndWithoutRing(Gtk::Widget& widget) {
    auto* window = dynamic_cast<Gtk::Window*>(widget.get_root());
    // On any failure the pair is empty, and callers detect this by an empty ringed.rgba.
    if (!window || widget.get_width() <= 0) return {};
    window->set_focus_visible(true);
    // Two frames pass after each toggle so the capture shows the new flag; frames that never come
    // give the empty pair.
    if (!waitForFrames(widget, 2)) return {};
    auto ringed = pixelsOf(widget);
    window->set_focus_visible(false);
    if (!waitForFrames(widget, 2)) return {};
    auto plain = pixelsOf(widget);
    // Ends with focus visible switched on, as it was for the first capture.
    window->set_focus_visible(true);
    return {std::move(ringed), std::move(plain)};
}

}  // namespace

bool WidgetPixels::differsWithin(const WidgetPixels& other, int x, int y, int w, int h) const {
    // Different sizes count as differing, so rgba is only indexed when both buffers share one
    // layout.
    if (other.width != width || other.height != height) return true;
    // The rectangle is clipped to the image: x=-5, w=10 on a 100-wide image scans columns 0 to 4,
    // and a rectangle wholly outside scans nothing and returns false.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + w, width);
    const int bottom = std::min(y + h, height);
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column)
            for (int channel = 0; channel < 4; ++channel) {
                // Row-major, four bytes per pixel: row 2, column 3 of a 10-wide image starts at
                // byte (2*10+3)*4 = 92.
                const auto at = (static_cast<std::size_t>(row) * width + column) * 4 + channel;
                if (rgba[at] != other.rgba[at]) return true;
            }
    return false;
}

WidgetPixels pixelsOf(Gtk::Widget& widget) {
    WidgetPixels pixels;
    auto* paintable = gtk_widget_paintable_new(widget.gobj());
    auto* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // With no render node nothing is rendered, and pixels is returned as constructed.
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
        const graphene_rect_t area = GRAPHENE_RECT_INIT(
            0, 0, static_cast<float>(widget.get_width()), static_cast<float>(widget.get_height()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
        pixels.width = gdk_texture_get_width(texture);
        pixels.height = gdk_texture_get_height(texture);
        pixels.rgba.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
        // A stride of width*4 packs the rows with no gaps, matching the indexing in differsWithin.
        gdk_texture_download(texture, pixels.rgba.data(), static_cast<gsize>(pixels.width) * 4);
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return pixels;
}

bool drawsFocusRing(Gtk::Widget& widget) {
    const auto [ringed, plain] = withAndWithoutRing(widget);
    // An empty capture counts as no ring drawn.
    return !ringed.rgba.empty() && ringed.differsWithin(plain, 0, 0, ringed.width, ringed.height);
}

bool focusRingShowsAround(Gtk::Widget& area, Gtk::Widget& focused) {
    graphene_rect_t bounds;
    // Bounds are taken in the area's coordinates; if they cannot be computed, no ring is reported.
    if (!gtk_widget_compute_bounds(focused.gobj(), area.gobj(), &bounds)) return false;
    const auto [ringed, plain] = withAndWithoutRing(area);
    if (ringed.rgba.empty()) return false;
    const int x = static_cast<int>(bounds.origin.x);
    const int y = static_cast<int>(bounds.origin.y);
    const int w = static_cast<int>(bounds.size.width);
    const int h = static_cast<int>(bounds.size.height);
    // Each band reaches kRingReach to both sides of an edge: for a focused widget at y=20 with
    // h=30, the top band covers rows 15 to 24 and the bottom band rows 45 to 54.
    const int band = 2 * kRingReach;
    return ringed.differsWithin(plain, x, y - kRingReach, w, band) &&
           ringed.differsWithin(plain, x, y + h - kRingReach, w, band) &&
           ringed.differsWithin(plain, x - kRingReach, y, band, h) &&
           ringed.differsWithin(plain, x + w - kRingReach, y, band, h);
}

}  // namespace quorvel::test
