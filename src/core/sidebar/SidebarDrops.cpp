/*
 * Turns a drop on the sidebar into a group change for the host whose drag was recorded, and uses
 * that record up.
 */
#include "core/sidebar/SidebarDrops.h"

#include <utility>

#include "core/sidebar/HostReference.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"

namespace quorvel {

bool SidebarDrops::assignHosts(const std::shared_ptr<HostGroup>& target) {
    // The record is cleared before the lookup, so a drop that fails still leaves no drag for a
    // later drop to act on.
    auto id = std::exchange(draggedHostID(), std::nullopt);
    if (!id) return false;
    auto host = context_.model<SSHHost>(*id);
    if (!host) return false;
    return host->setGroup(target);
}

bool SidebarDrops::dropOnHostRow(const std::shared_ptr<SSHHost>& rowHost) {
    return assignHosts(rowHost->group());
}

}  // namespace quorvel
