#include "ui/app/FrameFocus.h"

#include <glibmm/main.h>

namespace quorvel {

namespace {

// A header bar button (not what its popover holds): a place the keyboard only passes through.
bool inHeaderBar(GtkWidget* widget) {
    return widget && gtk_widget_get_ancestor(widget, GTK_TYPE_HEADER_BAR) != nullptr &&
           gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER) == nullptr;
}

// The header bar or an open menu, such as the primary menu or the terminal's right-click menu.
bool inMenu(GtkWidget* widget) {
    return inHeaderBar(widget) ||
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

// Focus on a header bar button or in a menu after the menu closed, or on nothing at all.
bool FrameFocus::isAdrift(GtkWidget* focus) const {
    return !focus || inHeaderBar(focus) || !gtk_widget_get_mapped(focus);
}

void FrameFocus::focusChanged() {
    GtkWidget* focus = window_.get_focus() ? window_.get_focus()->gobj() : nullptr;
    if (focus && !inMenu(focus)) g_weak_ref_set(&lastContentFocus_, focus);
    returnIfAdrift();
}

// A menu leaves the focus inside itself when it closes after a command.
void FrameFocus::menuClosed() { returnIfAdrift(); }

void FrameFocus::returnIfAdrift() {
    GtkWidget* focus = window_.get_focus() ? window_.get_focus()->gobj() : nullptr;
    if (!isAdrift(focus) || pendingReturn_.connected()) return;
    // Checked once the event is over: opening a menu passes the focus through its button.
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
