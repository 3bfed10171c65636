#include "core/assistant/agent/UnaskedSandbox.h"

#include <algorithm>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/SecretPolicy.h"

namespace quorvel::UnaskedSandbox {

namespace {

std::vector<CommandSandbox::HiddenPlace> hiddenPlaces() {
    std::vector<CommandSandbox::HiddenPlace> hidden;
    for (auto& place : secretpolicy::secretPlaces())
        hidden.push_back({std::move(place.path), std::move(place.publicNames)});
    return hidden;
}

// A name as the run may read it, for the sandbox to show when it lies under /tmp: absolute,
// under a home ("~", "~user", $HOME), or relative to the folder it is read in. Names the shell
// builds otherwise ($PWD, quotes) are left out.
std::optional<std::string> readPath(const std::string& word,
                                    const std::optional<std::string>& folder) {
    std::string path = word;
    for (std::string_view home : {"${HOME}", "$HOME"})
        if (word.starts_with(home) && (word.size() == home.size() || word[home.size()] == '/')) {
            path.assign(1, '~');
            path.append(word, home.size());
            break;
        }
    if (path.empty() || path.find_first_of("'\"\\$`") != std::string::npos) return std::nullopt;
    if (path.starts_with("/") || path.starts_with("~")) return path;
    if (!folder || !folder->starts_with("/")) return std::nullopt;
    return *folder + "/" + path;
}

void showFromTmp(CommandSandbox::Setup& setup, const std::optional<std::string>& directory) {
    if (directory && directory->starts_with("/")) setup.shownFromTmp.push_back(*directory);
}

// Programs that report the computer's network: in a network of their own they would report
// that one, which holds nothing.
bool readsNetworkState(const ParsedCommand& command) {
    const std::string& text = command.text();
    if (text.find("/proc/") != std::string::npos && text.find("/net") != std::string::npos)
        return true;
    return std::any_of(
        command.segments().begin(), command.segments().end(), [](const CommandSegment& segment) {
            return segment.command &&
                   options::isOneOf(
                       shelltext::lastPathComponent(segment.command->name),
                       {"ss", "netstat", "ip", "ifconfig", "arp", "route", "hostname", "sysctl"});
        });
}

}  // namespace

CommandSandbox::Setup forCommand(const ParsedCommand& command,
                                 const std::optional<ReadNames>& names,
                                 const std::optional<std::string>& directory) {
    CommandSandbox::Setup setup{hiddenPlaces(), {}, CommandSandbox::Network::own};
    showFromTmp(setup, directory);
    if (names)
        for (const auto& name : names->names)
            if (auto path = readPath(name.word, name.folder ? name.folder : directory))
                setup.shownFromTmp.push_back(std::move(*path));
    if (readsNetworkState(command)) setup.network = CommandSandbox::Network::computers;
    return setup;
}

CommandSandbox::Setup forFileRead(const std::string& path,
                                  const std::optional<std::string>& directory) {
    CommandSandbox::Setup setup{hiddenPlaces(), {}, CommandSandbox::Network::own};
    showFromTmp(setup, directory);
    if (auto shown = readPath(path, directory)) setup.shownFromTmp.push_back(std::move(*shown));
    return setup;
}

}  // namespace quorvel::UnaskedSandbox
