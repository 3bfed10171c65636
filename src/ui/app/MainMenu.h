#pragma once

#include <giomm/menu.h>
#include <giomm/menumodel.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// The menu bar: Quorvel, Shell, Edit, View, Window and Help, with app. and win. actions by
// name. The Mac's ⌘ becomes Shift+Ctrl (plain Ctrl keys belong to the shell), ⌥ Alt and
// ⌃ Super; full screen is F11.
struct MainMenu {
    static Glib::RefPtr<Gio::Menu> build();
    // The full-screen item of a menu bar built here reads "Leave Fullscreen" while the
    // window is full screen. False when the bar has no such item.
    static bool showFullScreenState(const Glib::RefPtr<Gio::MenuModel>& bar, bool fullScreen);
    // Every (detailed action name, accelerator) pair of the menu.
    static const std::vector<std::pair<std::string, std::string>>& accelerators();
    // The accelerator of an action as GTK prints it ("Shift+Ctrl+T"); empty when none.
    static std::string acceleratorLabel(const std::string& action);
    // The key that opens the menu bar. F10, the usual one, belongs to the terminal (htop and
    // mc use it); with the program's own Shift+Ctrl it is the same key to remember, and no
    // terminal program asks for that chord.
    static constexpr const char* kOpenMenusAccelerator = "<Shift><Control>F10";
    // What the menu bar's tooltip says about that key.
    static std::string openMenusHelp();
};

}  // namespace quorvel
