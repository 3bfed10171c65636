#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// One entry of a sidebar context menu, described by the model and drawn by the view.
struct SidebarMenuItem {
    enum class Kind { action, divider, submenu };

    Kind kind = Kind::action;
    std::string title;
    bool destructive = false;
    std::function<void()> run;
    std::vector<SidebarMenuItem> children;

    static SidebarMenuItem action(std::string title, std::function<void()> run,
                                  bool destructive = false) {
        return {Kind::action, std::move(title), destructive, std::move(run), {}};
    }
    static SidebarMenuItem divider() { return {Kind::divider, {}, false, {}, {}}; }
    static SidebarMenuItem submenu(std::string title, std::vector<SidebarMenuItem> children) {
        return {Kind::submenu, std::move(title), false, {}, std::move(children)};
    }
};

using SidebarMenu = std::vector<SidebarMenuItem>;

}  // namespace quorvel
