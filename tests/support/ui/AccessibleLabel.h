#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <set>
#include <string>
#include <vector>

#include "support/ui/WidgetTree.h"

namespace quorvel::test {

// What these read is what GTK tells a screen reader: the tests run with GTK_A11Y=test
// (with-xvfb.sh), which keeps every widget's accessible properties, states and relations in
// the process. Without it GTK keeps none, and every check here would pass unseen.

// Empty when the widget's accessible property (its label, its description…) is text, else
// what differs.
inline std::string accessiblePropertyMismatch(const Gtk::Widget& widget,
                                              GtkAccessibleProperty property,
                                              const std::string& text) {
    char* mismatch = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(const_cast<GtkWidget*>(widget.gobj())), property, text.c_str());
    std::string result = mismatch ? mismatch : "";
    g_free(mismatch);
    return result;
}
inline std::string accessibleLabelMismatch(const Gtk::Widget& widget, const std::string& name) {
    return accessiblePropertyMismatch(widget, GTK_ACCESSIBLE_PROPERTY_LABEL, name);
}
inline std::string accessibleDescriptionMismatch(const Gtk::Widget& widget,
                                                 const std::string& text) {
    return accessiblePropertyMismatch(widget, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text);
}

// Whether the widget's accessible state is set to value (a state never set is not).
inline bool accessibleStateIs(GtkWidget* widget, GtkAccessibleState state, bool value) {
    auto* accessible = GTK_ACCESSIBLE(widget);
    if (!gtk_test_accessible_has_state(accessible, state)) return false;
    char* mismatch = gtk_test_accessible_check_state(accessible, state, value ? TRUE : FALSE);
    const bool matches = !mismatch;
    g_free(mismatch);
    return matches;
}
inline bool accessibleStateIs(const Gtk::Widget& widget, GtkAccessibleState state, bool value) {
    return accessibleStateIs(const_cast<GtkWidget*>(widget.gobj()), state, value);
}

namespace detail {

inline bool labelledBy(GtkWidget* widget, GtkWidget* label) {
    char* mismatch = gtk_test_accessible_check_relation(GTK_ACCESSIBLE(widget),
                                                        GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                                        GTK_ACCESSIBLE(label), nullptr);
    const bool is = !mismatch;
    g_free(mismatch);
    return is;
}

// The widget under around that labels widget.
inline GtkWidget* labelUnder(GtkWidget* widget, GtkWidget* around) {
    for (auto* child = gtk_widget_get_first_child(around); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (child != widget && labelledBy(widget, child)) return child;
        if (auto* found = labelUnder(widget, child)) return found;
    }
    return nullptr;
}

}  // namespace detail

namespace detail {

// The widget in the window that labels widget, when it is labelled by one widget alone.
inline GtkWidget* labelOf(GtkWidget* widget) {
    auto* root = GTK_WIDGET(gtk_widget_get_root(widget));
    if (!root) return nullptr;
    if (root != widget && labelledBy(widget, root)) return root;
    return labelUnder(widget, root);
}

}  // namespace detail

// Named by a label property, or by the widget it is labelled by when that one is named itself:
// a button labelled by an icon it shows is read by the icon's widget type.
inline bool hasAccessibleName(GtkWidget* widget) {
    auto* accessible = GTK_ACCESSIBLE(widget);
    if (gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)) {
        // An empty name is none: a screen reader falls back to the widget's type.
        char* empty =
            gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, "");
        const bool named = empty != nullptr;
        g_free(empty);
        if (named) return true;
    }
    if (!gtk_test_accessible_has_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY))
        return false;
    // A widget labelled by several is taken on trust.
    auto* label = detail::labelOf(widget);
    return !label || hasAccessibleName(label);
}

// Whether a screen reader reads the widget by a name of ours, or skips it as decoration.
inline bool namedOrHidden(const Gtk::Widget& widget) {
    auto* raw = const_cast<GtkWidget*>(widget.gobj());
    return hasAccessibleName(raw) || accessibleStateIs(widget, GTK_ACCESSIBLE_STATE_HIDDEN, true);
}

namespace detail {

inline bool roleIsOneOf(GtkWidget* widget, std::initializer_list<GtkAccessibleRole> roles) {
    const auto role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget));
    for (auto each : roles)
        if (role == each) return true;
    return false;
}

// The widget a screen reader speaks of when the keyboard is in widget: a part the toolkit
// keeps out of the tree (the text inside an entry) stands for the control around it.
inline GtkWidget* speakerFor(GtkWidget* widget) {
    while (widget &&
           (roleIsOneOf(widget, {GTK_ACCESSIBLE_ROLE_NONE, GTK_ACCESSIBLE_ROLE_PRESENTATION}) ||
            (!gtk_widget_get_focusable(widget) &&
             roleIsOneOf(widget, {GTK_ACCESSIBLE_ROLE_GENERIC, GTK_ACCESSIBLE_ROLE_GROUP,
                                  GTK_ACCESSIBLE_ROLE_WIDGET}))))
        widget = gtk_widget_get_parent(widget);
    return widget;
}

// A finding names the widget's type and the type of the widget around it.
inline std::string described(GtkWidget* widget) {
    auto* parent = gtk_widget_get_parent(widget);
    return std::string(G_OBJECT_TYPE_NAME(widget)) + " in " +
           (parent ? G_OBJECT_TYPE_NAME(parent) : "nothing");
}

inline void findUnnamed(GtkWidget* widget, std::vector<std::string>& found) {
    if (!gtk_widget_get_mapped(widget)) return;
    if (accessibleStateIs(widget, GTK_ACCESSIBLE_STATE_HIDDEN, true)) return;
    if (gtk_widget_get_focusable(widget)) {
        auto* speaker = speakerFor(widget);
        const std::string what = described(widget);
        if (!speaker || !hasAccessibleName(speaker)) {
            found.push_back("unnamed " + what);
        } else if (roleIsOneOf(speaker, {GTK_ACCESSIBLE_ROLE_GENERIC, GTK_ACCESSIBLE_ROLE_GROUP}) &&
                   !GTK_IS_SCROLLED_WINDOW(speaker)) {
            // A screen reader would say "grouping" where the keyboard is on one control.
            found.push_back("a group that takes the keyboard: " + what);
        }
    }
    for (auto* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        findUnnamed(child, found);
}

}  // namespace detail

// The shown controls under root that take the keyboard and that a screen reader could name
// only by their widget type (it falls back to the type), or would call a mere group. A part
// kept out of the screen reader's tree (the text inside an entry) counts as the control around
// it; what is hidden from screen readers is skipped with all it holds.
inline std::vector<std::string> unnamedControls(Gtk::Widget& root) {
    std::vector<std::string> found;
    detail::findUnnamed(root.gobj(), found);
    return found;
}

// The same over every shown window of the program (the frames, their sheets and dialogs),
// each finding once.
inline std::set<std::string> unnamedControlsOfShownWindows() {
    std::set<std::string> found;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible()) continue;
        auto more = unnamedControls(*window);
        found.insert(more.begin(), more.end());
    }
    return found;
}

}  // namespace quorvel::test
