/*
 * Keeps one static table of menu items from which both the primary menu model and the accelerator
 * list are derived, so a label and its key stay together. build groups consecutive rows by menu
 * name into submenus and sections; accelerators flattens the same rows into (action, key) pairs in
 * table order, which acceleratorsOf, acceleratorLabel and the hardware-key matching search.
 * showFullScreenState edits a built menu in place later.
 */
#include "ui/app/MainMenu.h"

#include <gtk/gtk.h>

#include <string_view>

#include "base/Translation.h"
#include "ui/common/AcceleratorLabel.h"

namespace quorvel {

namespace {

// Shared by the table row and by showFullScreenState, which finds the item by this action name.
constexpr const char* kFullScreenAction = "win.fullscreen";

// One row of the menu table; rows of the same menu must be adjacent, since build opens a new
// submenu whenever the menu name changes.
struct Item {
    const char* menu;   // nullptr: an item of the primary menu itself
    const char* label;  // nullptr: a separator
    const char* action;
    const char* accelerator;
    // A second key for the same item, which menus do not show.
    const char* alsoAccelerator = "";
};

// A separator has only its menu name, which places it; build turns it into a section break and
// accelerators skips it.
constexpr Item kSeparator(const char* menu) { return {menu, nullptr, nullptr, ""}; }

// The menus that have their own submenu, then the application's items, as GNOME's primary
// menus end with Preferences, Help and About.
const std::vector<Item>& items() {
    // Built once on first call; the strings are only marked with N_ and translated where they are
    // shown.
    static const std::vector<Item> table = {
        {N_("Shell"), N_("New Window"), "app.new-window", "<Shift><Control>n"},
        {N_("Shell"), N_("New Tab"), "app.new-tab", "<Shift><Control>t"},
        kSeparator("Shell"),
        {N_("Shell"), N_("New Host…"), "win.new-host", ""},
        {N_("Shell"), N_("New Group…"), "win.new-group", ""},
        {N_("Shell"), N_("New Snippet…"), "win.new-snippet", ""},
        kSeparator("Shell"),
        {N_("Shell"), N_("Fill Credentials…"), "win.fill-credentials", "<Alt><Shift><Control>p"},
        {N_("Shell"), N_("Install SSH Key on Host…"), "win.install-ssh-key", "<Shift><Control>k"},
        {N_("Shell"), N_("Install Shell Integration on Host…"), "win.install-shell-integration",
         ""},
        kSeparator("Shell"),
        {N_("Shell"), N_("Close"), "win.close-tab", "<Shift><Control>w"},
        {N_("Edit"), N_("Cut"), "win.cut", "<Shift><Control>x"},
        {N_("Edit"), N_("Copy"), "win.copy", "<Shift><Control>c"},
        {N_("Edit"), N_("Paste"), "win.paste", "<Shift><Control>v"},
        {N_("Edit"), N_("Select All"), "win.select-all", "<Shift><Control>a"},
        {N_("View"), N_("Hosts"), "win.select-hosts", "<Shift><Control>1"},
        {N_("View"), N_("Snippets"), "win.select-snippets", "<Shift><Control>2"},
        {N_("View"), N_("Filter Sidebar"), "win.focus-sidebar-filter", "<Shift><Control>f"},
        {N_("View"), N_("Toggle Sidebar"), "win.toggle-sidebar", "<Super><Shift><Control>s"},
        kSeparator("View"),
        {N_("View"), N_("File Browser"), "win.toggle-file-browser", "<Alt><Shift><Control>f"},
        {N_("View"), N_("File Info"), "win.toggle-file-info", "<Shift><Control>i"},
        {N_("View"), N_("AI Assistant"), "win.toggle-assistant", "<Alt><Shift><Control>a"},
        {N_("View"), N_("Host Info"), "win.host-info", "<Shift><Control>h"},
        kSeparator("View"),
        {N_("View"), N_("Use Alt as Meta Key"), "app.toggle-option-as-meta",
         "<Alt><Shift><Control>o"},
        kSeparator("View"),
        {N_("View"), N_("Fullscreen"), kFullScreenAction, "F11"},
        {N_("Window"), N_("Minimize"), "win.minimize", "<Shift><Control>m"},
        {N_("Window"), N_("Maximize"), "win.zoom", ""},
        {nullptr, N_("Preferences"), "app.show-settings", "<Control>comma"},
        kSeparator(nullptr),
        // F1, as in every GNOME program; Shift+Ctrl+? as the other commands' chord.
        {nullptr, N_("Quorvel Help"), "app.show-help", "F1", "<Shift><Control>question"},
        {nullptr, N_("About Quorvel"), "app.about", ""},
        kSeparator(nullptr),
        {nullptr, N_("Quit Quorvel"), "app.quit", "<Shift><Control>q"},
    };
    return table;
}

}  // namespace

Glib::RefPtr<Gio::Menu> MainMenu::build() {
    auto root = Gio::Menu::create();
    auto submenus = Gio::Menu::create();
    root->append_section(submenus);
    // These track the menu the previous row went into; the first row, or a row with another menu
    // name, opens a fresh menu with a first section.
    std::string_view current;
    Glib::RefPtr<Gio::Menu> menu;
    Glib::RefPtr<Gio::Menu> section;
    for (const auto& item : items()) {
        const std::string_view owner = item.menu ? item.menu : "";
        if (owner != current || !section) {
            current = owner;
            // Rows with a null menu go straight into root, after the section that holds the
            // submenus.
            menu = item.menu ? Gio::Menu::create() : root;
            if (item.menu) submenus->append_submenu(_(item.menu), menu);
            section = Gio::Menu::create();
            menu->append_section(section);
        }
        // A separator closes the current section: later rows of the same menu go into a new
        // section, shown apart from the one before.
        if (!item.label) {
            section = Gio::Menu::create();
            menu->append_section(section);
            continue;
        }
        section->append(_(item.label), item.action);
    }
    return root;
}

// Walks the model depth-first through sections and submenus and rewrites the first item whose
// action is win.fullscreen, stopping there with true. A model that is not a Gio::Menu cannot be
// edited and gives false.
bool MainMenu::showFullScreenState(const Glib::RefPtr<Gio::MenuModel>& model, bool fullScreen) {
    auto menu = std::dynamic_pointer_cast<Gio::Menu>(model);
    if (!menu) return false;
    for (int index = 0; index < menu->get_n_items(); ++index) {
        if (auto section = std::dynamic_pointer_cast<Gio::Menu>(
                menu->get_item_link(index, Gio::MenuModel::Link::SECTION))) {
            if (showFullScreenState(section, fullScreen)) return true;
        }
        if (auto submenu = menu->get_item_link(index, Gio::MenuModel::Link::SUBMENU)) {
            if (showFullScreenState(submenu, fullScreen)) return true;
        }
        auto action = menu->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION,
                                               Glib::VariantType("s"));
        if (!action ||
            Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get() !=
                kFullScreenAction)
            continue;
        // Menu items are immutable: the item is replaced in place.
        menu->remove(index);
        menu->insert(index, fullScreen ? _("Leave Fullscreen") : _("Fullscreen"),
                     kFullScreenAction);
        return true;
    }
    return false;
}

const std::vector<std::pair<std::string, std::string>>& MainMenu::accelerators() {
    // Computed once from the table, in table order; for an item with two keys the shown one comes
    // first, which acceleratorsOf and acceleratorLabel rely on.
    static const auto pairs = [] {
        std::vector<std::pair<std::string, std::string>> result;
        for (const auto& item : items()) {
            if (!item.label) continue;
            for (const char* accelerator : {item.accelerator, item.alsoAccelerator})
                if (*accelerator) result.emplace_back(item.action, accelerator);
        }
        return result;
    }();
    return pairs;
}

std::vector<Glib::ustring> MainMenu::acceleratorsOf(const std::string& action) {
    std::vector<Glib::ustring> result;
    for (const auto& [name, accelerator] : accelerators())
        if (name == action) result.emplace_back(accelerator);
    return result;
}

std::string MainMenu::acceleratorLabel(const std::string& action) {
    for (const auto& [name, accelerator] : accelerators())
        if (name == action) return quorvel::acceleratorLabel(accelerator);
    return {};
}

std::string MainMenu::buttonHelp() {
    // Translators: %1 is the menu's shortcut, such as F10.
    return compose(_("Main Menu (%1)"), {quorvel::acceleratorLabel(kOpenMenuAccelerator)});
}

}  // namespace quorvel
