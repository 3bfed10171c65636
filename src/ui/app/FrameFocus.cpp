#include "ui/app/FrameFocus.h"

#include <glibmm/main.h>

namespace quorvel {

namespace {

bool inMenuBar(GtkWidget* widget) {
    return widget && gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR) != nullptr;
}

// The menu bar or an open menu, such as the terminal's right-click menu.
bool inMenu(GtkWidget* widget) {
    return inMenuBar(widget) ||
           (widget && gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU) != nullptr);
}

}  // namespace

FrameFocus::FrameFocus(Gtk::Window& window, std::function<void()> focusTerminal)
    : window_(window), focusTerminal_(std::move(focusTerminal)) {
    g_weak_ref_init(&lastContentFocus_, nullptr);
    focusChanged_ = window_.property_focus_widget().signal_changed().connect(
        sigc::mem_fun(*this, &FrameFocus::focusChanged));
}

FrameFocus::~FrameFocus() { g_weak_ref_clear(&lastContentFocus_); }

// Focus on a menu bar item after its menu closed, or on nothing at all.
bool FrameFocus::isAdrift(GtkWidget* focus) const {
    return !focus ||
           (inMenuBar(focus) && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) == nullptr);
}

void FrameFocus::focusChanged() {
    GtkWidget* focus = window_.get_focus() ? window_.get_focus()->gobj() : nullptr;
    if (focus && !inMenu(focus)) g_weak_ref_set(&lastContentFocus_, focus);
    if (!isAdrift(focus) || pendingReturn_.connected()) return;
    // Checked once the event is over: opening a menu passes the focus through its bar item.
    pendingReturn_ = Glib::signal_idle().connect([this] {
        if (isAdrift(window_.get_focus() ? window_.get_focus()->gobj() : nullptr) &&
            window_.get_visible())
            focusTerminal_();
        return false;
    });
}

GtkWidget* FrameFocus::editTarget() const {
    GtkWidget* focus = window_.get_focus() ? window_.get_focus()->gobj() : nullptr;
    if (focus && !inMenu(focus)) return focus;
    auto* last = static_cast<GtkWidget*>(g_weak_ref_get(const_cast<GWeakRef*>(&lastContentFocus_)));
    if (last) g_object_unref(last);  // still held by its parent while it is in the window
    return last && gtk_widget_get_root(last) == GTK_ROOT(window_.gobj()) ? last : nullptr;
}

}  // namespace quorvel
