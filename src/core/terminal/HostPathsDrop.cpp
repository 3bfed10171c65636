/*
 * Turns a host-paths drag into NUL-ended fields and back, rejecting bytes that would not rebuild a
 * complete drop.
 */
#include "core/terminal/HostPathsDrop.h"

#include <charconv>

namespace quorvel {

std::string HostPathsDrop::encoded() const {
    std::string bytes;
    auto field = [&](std::string_view text) {
        bytes += text;
        bytes += '\0';
    };
    // Destination me@box, port 2222 and path /a give those three texts, each followed by a NUL
    // byte, the last one too.
    field(destination);
    field(std::to_string(port));
    for (const auto& path : paths) field(path);
    return bytes;
}

std::optional<HostPathsDrop> HostPathsDrop::decoded(std::string_view bytes) {
    std::vector<std::string_view> fields;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        // Bytes after the last NUL make the whole drop invalid.
        if (end == std::string_view::npos) return std::nullopt;
        fields.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (fields.size() < 3 || fields[0].empty()) return std::nullopt;
    HostPathsDrop drop;
    drop.destination = fields[0];
    const auto port = fields[1];
    const auto [rest, error] = std::from_chars(port.data(), port.data() + port.size(), drop.port);
    // The port must be all digits and positive: "22x", "" and "-1" all fail.
    if (error != std::errc() || rest != port.data() + port.size() || drop.port <= 0)
        return std::nullopt;
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (fields[i].empty()) return std::nullopt;
        drop.paths.emplace_back(fields[i]);
    }
    return drop;
}

}  // namespace quorvel
