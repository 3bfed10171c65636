#pragma once

#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"

namespace quorvel {
class SidebarRow;
}  // namespace quorvel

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

// The shown host or snippet row titled title, or null.
SidebarRow* findRow(Gtk::Widget& root, const std::string& title);

// Real pointer input through the X server (XTest): the point is in widget's coordinates.
void pointerMove(Gtk::Widget& widget, double x, double y);
void pointerDoubleClick(Gtk::Widget& widget);
void pointerButton(bool down);

}  // namespace quorvel::test
