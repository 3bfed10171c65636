#pragma once

#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetTree.h"

namespace quorvel {
class SidebarRow;
}  // namespace quorvel

namespace quorvel::test {

// The shown host or snippet row titled title, or null.
SidebarRow* findRow(Gtk::Widget& root, const std::string& title);

// Real pointer input through the X server (XTest): the point is in widget's coordinates.
void pointerMove(Gtk::Widget& widget, double x, double y);
// Moves the pointer onto the point and waits until the toolkit has the widget under it
// (hovered); a widget that is shown but not yet laid out is followed to where it lands.
// False when that does not happen in time.
bool pointerHover(Gtk::Widget& widget, double x, double y);
// A double click in the widget's middle, once it is under the pointer.
bool pointerDoubleClick(Gtk::Widget& widget);
void pointerButton(bool down);

}  // namespace quorvel::test
