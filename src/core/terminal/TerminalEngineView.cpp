/*
 * Builds a child's base environment through a lookup that can be swapped, so tests can supply
 * their own variables. programEnvironment returns nothing for an unset variable.
 */
#include "core/terminal/TerminalEngineView.h"

#include <cstdlib>

namespace quorvel {

namespace {

constexpr const char* kFallbackLocale = "C.UTF-8";

// Desktop session variables play the part of DISPLAY on Wayland and under systemd.
constexpr const char* kPassedVariables[] = {
    "LOGNAME",
    "USER",
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XAUTHORITY",
    "XDG_RUNTIME_DIR",
    "DBUS_SESSION_BUS_ADDRESS",
    "XDG_SESSION_TYPE",
    "XDG_CURRENT_DESKTOP",
};

}  // namespace

std::optional<std::string> TerminalEngineView::programEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> TerminalEngineView::defaultChildEnvironment(
    const std::string& terminalName, const EnvironmentLookup& lookup) {
    std::vector<std::string> environment{"TERM=" + terminalName, "COLORTERM=truecolor"};
    // Only an unset LANG falls back to C.UTF-8; a LANG that is set but empty is passed on as
    // "LANG=".
    environment.push_back("LANG=" + lookup("LANG").value_or(kFallbackLocale));
    // Each listed variable is added only when the lookup finds it, in the list's order, after
    // TERM, COLORTERM and LANG.
    for (const char* name : kPassedVariables) {
        if (auto value = lookup(name)) environment.push_back(std::string(name) + "=" + *value);
    }
    environment.push_back("LC_CTYPE=" + lookup("LC_CTYPE").value_or(kFallbackLocale));
    if (auto home = lookup("HOME")) environment.push_back("HOME=" + *home);
    return environment;
}

}  // namespace quorvel
