#include "core/sidebar/HostReference.h"

#include <nlohmann/json.hpp>

#include "core/store/SSHHost.h"

namespace quorvel {

std::string HostReference::json() const {
    try {
        return nlohmann::json{{"id", id.toString()}}.dump();
    } catch (const nlohmann::json::exception&) {
        // The drop never reads the payload, so an empty one still moves the host.
        return {};
    }
}

std::string HostReference::itemProvider(const SSHHost& host) {
    draggedHostID() = host.id();
    return HostReference{host.id()}.json();
}

std::optional<PersistentIdentifier>& draggedHostID() {
    static std::optional<PersistentIdentifier> slot;
    return slot;
}

}  // namespace quorvel
