#pragma once

#include <giomm/menu.h>
#include <giomm/menumodel.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// The primary menu of a frame's header bar: the Shell, Edit, View and Window menus as
// submenus, then Settings, Help, About and Quit; app. and win. actions by name. The Mac's ⌘
// becomes Shift+Ctrl (plain Ctrl keys belong to the shell), ⌥ Alt and ⌃ Super; full screen
// is F11.
struct MainMenu {
    static Glib::RefPtr<Gio::Menu> build();
    // The full-screen item of a menu built here reads "Leave Fullscreen" while the
    // window is full screen. False when the menu has no such item.
    static bool showFullScreenState(const Glib::RefPtr<Gio::MenuModel>& menu, bool fullScreen);
    // Every (detailed action name, accelerator) pair of the menu; an item with two keys has
    // two, the one its menu shows first.
    static const std::vector<std::pair<std::string, std::string>>& accelerators();
    // The accelerators of an action, the one its menu shows first.
    static std::vector<Glib::ustring> acceleratorsOf(const std::string& action);
    // The (first) accelerator of an action as GTK prints it ("Shift+Ctrl+T"); empty when none.
    static std::string acceleratorLabel(const std::string& action);
    // The key that opens the menu. F10, the usual one, belongs to the terminal (htop and mc
    // use it); with the program's own Shift+Ctrl it is the same key to remember, and no
    // terminal program asks for that chord.
    static constexpr const char* kOpenMenuAccelerator = "<Shift><Control>F10";
    // The menu button's tooltip, which names that key.
    static std::string buttonHelp();
};

}  // namespace quorvel
