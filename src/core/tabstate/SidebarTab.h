#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Which list the sidebar shows.
enum class SidebarTab { hosts, snippets };

inline std::string rawValue(SidebarTab tab) {
    return tab == SidebarTab::hosts ? "hosts" : "snippets";
}

// Exact match only: any other text, other letter case included, gives no tab.
inline std::optional<SidebarTab> sidebarTabFromRawValue(std::string_view raw) {
    if (raw == "hosts") return SidebarTab::hosts;
    if (raw == "snippets") return SidebarTab::snippets;
    return std::nullopt;
}

}  // namespace quorvel
