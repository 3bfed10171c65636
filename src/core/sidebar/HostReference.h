#pragma once

#include <optional>
#include <string>

#include "core/store/PersistentIdentifier.h"

namespace quorvel {

class SSHHost;

// The drag payload of a saved host. Drop targets never read it: they move the host named by
// draggedHostID(), which works the same whether the drag started in this window or another.
struct HostReference {
    // The identifier of the drag type; the toolkit layer offers the payload to this process only.
    static constexpr const char* kTypeIdentifier = "com.dravo.quorvel.host-reference";

    PersistentIdentifier id;

    // {"id":"SSHHost/12"}, compact.
    std::string json() const;

    // Called when a host row's drag starts: records the host in draggedHostID() (replacing
    // what was there) and returns the payload bytes, made once for the whole drag.
    static std::string itemProvider(const SSHHost& host);
};

// The host whose drag started last in this process, emptied by every drop that reaches the
// sidebar's drop handler. Main thread only.
std::optional<PersistentIdentifier>& draggedHostID();

}  // namespace quorvel
