#include "core/app/CommandLineInfo.h"

#include "base/Translation.h"

namespace quorvel {

std::optional<CommandLineAnswer> CommandLineInfo::answer(
    const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return CommandLineAnswer{helpText(), 0};
        if (argument == "--version") return CommandLineAnswer{versionText(), 0};
    }
    return std::nullopt;
}

std::string CommandLineInfo::helpText() {
    return _(
        "Usage:\n"
        "  quorvel [OPTION\u2026] [LINK\u2026]\n"
        "\n"
        "Opens a terminal window, or the ssh:// and quorvel:// links given. While Quorvel\n"
        "runs, starting it again opens a new window in the running program.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit\n"
        "  --version      Show the version and exit\n");
}

std::string CommandLineInfo::versionText() { return "Quorvel " QUORVEL_VERSION "\n"; }

}  // namespace quorvel
