/*
 * Gives accessible names to the parts of a libadwaita tab bar by walking its widget tree: each
 * widget whose type is named AdwTab is labelled by its title label, and its close button gets
 * "Close Tab". The walk runs on an idle, once after construction and after each attached page, so
 * the bar has built the new tab first; requests made before it runs collapse into one.
 */
#include "ui/app/TabBarNames.h"

#include <glibmm/main.h>

#include "base/Translation.h"

namespace quorvel {

namespace {

// Depth-first, in child order: returns the first descendant of the given type, or null.
GtkWidget* firstOfType(GtkWidget* root, GType type) {
    for (auto* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) return child;
        if (auto* found = firstOfType(child, type)) return found;
    }
    return nullptr;
}

// A tab's close button; the other button a tab may show is the page's indicator.
GtkWidget* closeButtonOf(GtkWidget* tab) {
    for (auto* child = gtk_widget_get_first_child(tab); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!GTK_IS_BUTTON(child)) continue;
        const char* icon = gtk_button_get_icon_name(GTK_BUTTON(child));
        // The icon name tells the close button apart; a button with another icon, or none, is
        // skipped.
        if (icon && g_str_equal(icon, "window-close-symbolic")) return child;
    }
    return nullptr;
}

bool isTab(GtkWidget* widget) { return g_str_equal(G_OBJECT_TYPE_NAME(widget), "AdwTab"); }

}  // namespace

TabBarNames::TabBarNames(AdwTabBar* bar, AdwTabView* view) : bar_(bar), view_(view) {
    g_signal_connect(view_, "page-attached", G_CALLBACK(onPageAttached), this);
    nameSoon();
}

TabBarNames::~TabBarNames() { g_signal_handlers_disconnect_by_data(view_, this); }

void TabBarNames::onPageAttached(AdwTabView*, AdwTabPage*, int, gpointer self) {
    static_cast<TabBarNames*>(self)->nameSoon();
}

void TabBarNames::nameSoon() {
    // An idle already queued will see the newest tabs too, so a second one is not needed.
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect([this] {
        name(GTK_WIDGET(bar_));
        // False removes the idle source after its one run.
        return false;
    });
}

void TabBarNames::name(GtkWidget* widget) {
    for (auto* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_SCROLLED_WINDOW(child)) gtk_widget_set_focusable(child, FALSE);
        if (!isTab(child)) {
            name(child);
            continue;
        }
        // The tab takes the keyboard in the widget around it; its title label names it, and
        // follows the title.
        if (auto* title = firstOfType(child, GTK_TYPE_LABEL))
            gtk_accessible_update_relation(GTK_ACCESSIBLE(widget),
                                           GTK_ACCESSIBLE_RELATION_LABELLED_BY, title, nullptr, -1);
        if (auto* close = closeButtonOf(child))
            gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           _("Close Tab"), -1);
    }
}

}  // namespace quorvel
