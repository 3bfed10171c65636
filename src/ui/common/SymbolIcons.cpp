/*
 * Maps the symbol names the sidebar uses to freedesktop/Adwaita theme icon names through a fixed
 * table. The table is searched in order from the start, and several symbols share one icon, such
 * as a filled variant and its outline, so the mapping runs only from symbol to icon.
 */
#include "ui/common/SymbolIcons.h"

#include <utility>

namespace quorvel {

namespace {

// One theme icon per meaning; a filled variant shares the icon of its outline.
constexpr std::pair<std::string_view, std::string_view> kIcons[] = {
    {"server.rack", "network-server-symbolic"},
    {"curlybraces", "utilities-terminal-symbolic"},
    {"plus", "list-add-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"sidebar.leading", "sidebar-show-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"sparkle", "star-new-symbolic"},
    {"person.fill", "avatar-default-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"xmark.circle.fill", "window-close-symbolic"},
    {"hand.raised", "dialog-question-symbolic"},
    {"hand.raised.fill", "dialog-question-symbolic"},
    {"nosign", "action-unavailable-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"bolt", "media-flash-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"arrow.up.circle.fill", "go-up-symbolic"},
    {"chart.bar.xaxis", "x-office-spreadsheet-symbolic"},
    {"square.and.pencil", "document-edit-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"key.fill", "dialog-password-symbolic"},
};

}  // namespace

// A linear scan over the short table; the first entry whose symbol equals the given one wins, and
// its icon name is copied into the returned string.
std::string SymbolIcons::iconName(std::string_view symbol) {
    for (const auto& [name, icon] : kIcons)
        if (name == symbol) return std::string(icon);
    // Any symbol not in the table, a misspelled one for instance, gives the theme's missing-image
    // icon, so the caller always gets an icon name to set.
    return "image-missing-symbolic";
}

}  // namespace quorvel
