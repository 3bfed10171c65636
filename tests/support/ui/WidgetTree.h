#pragma once

#include <gtkmm/widget.h>

#include <vector>

namespace quorvel::test {

// Every descendant of root of type T, depth first.
template <class T>
std::vector<T*> descendants(Gtk::Widget& root) {
    std::vector<T*> found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* match = dynamic_cast<T*>(child)) found.push_back(match);
        auto deeper = descendants<T>(*child);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

// Whether root holds a widget of the C type (one that gtkmm does not wrap, as libadwaita's).
inline bool holdsWidgetOfType(Gtk::Widget& root, GType type) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (G_TYPE_CHECK_INSTANCE_TYPE(child->gobj(), type) || holdsWidgetOfType(*child, type))
            return true;
    return false;
}

}  // namespace quorvel::test
