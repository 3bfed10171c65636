#include "ui/app/FocusRegions.h"

#include <glibmm/main.h>

namespace quorvel {

namespace {

// Index of the terminal among the parts: where a keyboard that is in none of them counts as
// being.
constexpr std::size_t kTerminalRegion = 2;

bool inside(GtkWidget* widget, Gtk::Widget& area) {
    return widget && (widget == area.gobj() || gtk_widget_is_ancestor(widget, area.gobj()));
}

}  // namespace

FocusRegions::FocusRegions(Gtk::Window& window, Source regions)
    : window_(window), regions_(std::move(regions)) {
    for (auto& ref : lastFocus_) g_weak_ref_init(&ref, nullptr);
    g_weak_ref_init(&focus_, nullptr);
    g_weak_ref_init(&fallback_, nullptr);
    focusChanged_ = window_.property_focus_widget().signal_changed().connect(
        sigc::mem_fun(*this, &FocusRegions::focusChanged));
}

FocusRegions::~FocusRegions() {
    for (auto& ref : lastFocus_) g_weak_ref_clear(&ref);
    g_weak_ref_clear(&focus_);
    g_weak_ref_clear(&fallback_);
}

bool FocusRegions::shown(const Region& region) { return region.area && region.area->get_mapped(); }

std::size_t FocusRegions::regionOf(const std::array<Region, kCount>& regions, GtkWidget* widget) {
    for (std::size_t index = 0; index < kCount; ++index)
        if (shown(regions[index]) && inside(widget, *regions[index].area)) return index;
    return kCount;
}

void FocusRegions::focusChanged() {
    focusUnmapped_.disconnect();
    auto* focus = window_.get_focus();
    auto* previous = static_cast<GtkWidget*>(g_weak_ref_get(&focus_));
    // GTK hands the keyboard of a widget that is hidden to the container around it (a pane
    // that folds away), which shows no focus and takes no keys, or to nothing.
    const bool fellBack = previous && (!focus || gtk_widget_is_ancestor(previous, focus->gobj()));
    if (previous) g_object_unref(previous);
    g_weak_ref_set(&focus_, focus ? focus->gobj() : nullptr);
    if (fellBack) {
        g_weak_ref_set(&fallback_, focus ? focus->gobj() : nullptr);
        returnSoon();
        return;
    }
    g_weak_ref_set(&fallback_, nullptr);
    if (!focus) return;
    const auto index = regionOf(regions_(), focus->gobj());
    focusRegion_ = index;
    if (index < kCount) g_weak_ref_set(&lastFocus_[index], focus->gobj());
    // GTK keeps a widget that is taken out of the window as its focus, and hands it every key.
    focusUnmapped_ = focus->signal_unmap().connect([this] { returnSoon(); });
}

void FocusRegions::returnSoon() {
    if (!pendingReturn_.connected())
        pendingReturn_ = Glib::signal_idle().connect([this] {
            focusLeftWindow();
            return false;
        });
}

// Checked once the change that took the widget away is over: the part may have put the
// keyboard somewhere itself, or the whole window may have gone off screen.
void FocusRegions::focusLeftWindow() {
    if (!window_.get_mapped()) return;
    auto* focus = window_.get_focus();
    auto* fallback = static_cast<GtkWidget*>(g_weak_ref_get(&fallback_));
    const bool lost = !focus || !focus->get_mapped() || focus->gobj() == fallback;
    if (fallback) g_object_unref(fallback);
    if (!lost) return;
    const auto regions = regions_();
    if (focusRegion_ < kCount && shown(regions[focusRegion_])) {
        const auto& region = regions[focusRegion_];
        if (region.enter) {
            region.enter();
            return;
        }
        if (region.area->child_focus(Gtk::DirectionType::TAB_FORWARD)) return;
    }
    if (shown(regions[kTerminalRegion]) && regions[kTerminalRegion].enter)
        regions[kTerminalRegion].enter();
}

void FocusRegions::move(int step) {
    auto* focus = window_.get_focus();
    auto current = regionOf(regions_(), focus ? focus->gobj() : nullptr);
    moveFrom(current < kCount ? current : kTerminalRegion, step);
}

void FocusRegions::moveFrom(std::size_t current, int step) {
    const auto regions = regions_();
    auto index = current;
    for (std::size_t tried = 0; tried < kCount; ++tried) {
        index = (index + kCount + step) % kCount;
        if (!shown(regions[index])) continue;
        // A part with nothing to take the keyboard is passed over.
        if (enter(regions[index], index)) return;
    }
}

bool FocusRegions::enter(const Region& region, std::size_t index) {
    auto* last = static_cast<GtkWidget*>(g_weak_ref_get(&lastFocus_[index]));
    const bool back = last && gtk_widget_get_mapped(last) && gtk_widget_is_sensitive(last) &&
                      inside(last, *region.area) && gtk_widget_grab_focus(last);
    if (last) g_object_unref(last);
    if (back) return true;
    if (!region.enter) return region.area->child_focus(Gtk::DirectionType::TAB_FORWARD);
    region.enter();
    return true;
}

}  // namespace quorvel
