#include "core/app/CommandLineInfo.h"

#include "base/Translation.h"
#include "platform/CommandSandbox.h"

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

// Also says whether the agent's unasked commands run in the sandbox here: that depends on the
// machine, and this is where its user can see it.
std::string CommandLineInfo::versionText() {
    const std::string_view version = "Quorvel " QUORVEL_VERSION;
    if (const auto& reason = CommandSandbox::unavailable())
        // Translators: %1 is the program's name and version, %2 why no sandbox can be started.
        return compose(_("%1\nCommands the agent runs unasked on this computer run without a "
                         "sandbox: %2.\n"),
                       {version, *reason});
    // Translators: %1 is the program's name and version.
    return compose(
        _("%1\nCommands the agent runs unasked on this computer run in a sandbox (bubblewrap).\n"),
        {version});
}

}  // namespace quorvel
