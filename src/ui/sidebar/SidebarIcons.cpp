/*
 * Turns a symbol name into a symbolic theme icon name by searching a fixed table of eight pairs in
 * order.
 */
#include "ui/sidebar/SidebarIcons.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kIcons = {{
    {"server.rack", "network-server-symbolic"},
    {"curlybraces", "utilities-terminal-symbolic"},
    {"plus", "list-add-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"sidebar.leading", "sidebar-show-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
}};

}  // namespace

std::string SidebarIcons::iconName(std::string_view symbol) {
    for (const auto& [name, icon] : kIcons)
        if (name == symbol) return std::string(icon);
    // Any symbol the table lacks gets the theme's missing-image icon, so the caller always
    // receives an icon name to set.
    return "image-missing-symbolic";
}

}  // namespace quorvel
