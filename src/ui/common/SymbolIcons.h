#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The symbols the sidebar names, as icon names of the freedesktop/Adwaita theme.
class SymbolIcons {
  public:
    static constexpr const char* kServerRack = "server.rack";
    static constexpr const char* kCurlyBraces = "curlybraces";
    static constexpr const char* kPlus = "plus";
    static constexpr const char* kChevronDown = "chevron.down";
    static constexpr const char* kSparkles = "sparkles";
    static constexpr const char* kExclamationTriangle = "exclamationmark.triangle";

    // An unknown symbol gives a generic icon rather than none.
    static std::string iconName(std::string_view symbol);
};

}  // namespace quorvel
