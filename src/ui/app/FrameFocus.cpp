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

// Focus on nothing at all, or on the header bar button a closing menu gave it to.
bool FrameFocus::isAdrift(GtkWidget* focus) const {
    return !focus || !gtk_widget_get_mapped(focus) || (menuClosing_ && inHeaderBar(focus));
}

void FrameFocus::focusChanged() {
    GtkWidget* focus = window_.get_focus() ? window_.get_focus()->gobj() : nullptr;
    if (focus && !inMenu(focus)) g_weak_ref_set(&lastContentFocus_, focus);
    returnIfAdrift();
}

// A menu leaves the focus inside itself when it closes after a command, or hands it to its
// button.
void FrameFocus::menuClosed() {
    menuClosing_ = true;
    checkOnceIdle();
}

void FrameFocus::returnIfAdrift() {
    if (isAdrift(window_.get_focus() ? window_.get_focus()->gobj() : nullptr)) checkOnceIdle();
}

// Checked once the event is over: opening a menu passes the focus through its button.
void FrameFocus::checkOnceIdle() {
    if (pendingReturn_.connected()) return;
    pendingReturn_ = Glib::signal_idle().connect([this] {
        if (isAdrift(window_.get_focus() ? window_.get_focus()->gobj() : nullptr) &&
            window_.get_visible())
            focusTerminal_();
        menuClosing_ = false;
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
