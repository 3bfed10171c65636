#pragma once

#include <string>
#include <utility>
#include <vector>

#include <giomm/menu.h>

namespace quorvel {

// The menu bar: Quorvel, Shell, Edit, View, Window and Help, with app. and win. actions by
// name. The Mac's ⌘ becomes Shift+Ctrl (plain Ctrl keys belong to the shell), ⌥ Alt and
// ⌃ Super; full screen is F11.
struct MainMenu {
    static Glib::RefPtr<Gio::Menu> build();
    // Every (detailed action name, accelerator) pair of the menu.
    static const std::vector<std::pair<std::string, std::string>>& accelerators();
    // The accelerator of an action as GTK prints it ("Shift+Ctrl+T"); empty when none.
    static std::string acceleratorLabel(const std::string& action);
};

}  // namespace quorvel
