#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Rows of a host's file browser dragged onto a terminal: the host they live on and their
// paths there. A drag of host rows offers this beside the files themselves, so that a
// terminal of that same host can type the paths rather than have the files fetched here and
// copied back.
struct HostPathsDrop {
    // The drag format, for this program only.
    static constexpr const char* kMimeType = "application/x-quorvel-host-paths";

    // "user@host", or the host alone, as ssh is given it.
    std::string destination;
    std::int64_t port = 22;
    std::vector<std::string> paths;

    // The fields one after another, each ended by a NUL byte, which no path or host name
    // holds; every other byte (line feeds too) stays as it is.
    std::string encoded() const;
    // Absent unless the bytes hold a destination, a port and at least one path.
    static std::optional<HostPathsDrop> decoded(std::string_view bytes);

    bool operator==(const HostPathsDrop&) const = default;
};

}  // namespace quorvel
