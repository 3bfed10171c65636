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

}  // namespace quorvel::test
