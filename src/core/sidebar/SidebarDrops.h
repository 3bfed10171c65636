#pragma once

#include <memory>

namespace quorvel {

class HostGroup;
class ModelContext;
class SSHHost;

// Drops of a dragged host on the sidebar's headers, placeholders and rows. They move the
// host whose drag started last in this process, whichever window it came from.
class SidebarDrops {
  public:
    explicit SidebarDrops(ModelContext& context) : context_(context) {}

    // Moves the dragged host into target (null: no group). False when no drag is recorded
    // or its host is gone.
    bool assignHosts(const std::shared_ptr<HostGroup>& target);
    // A drop on a host row joins the group that row's host has now.
    bool dropOnHostRow(const std::shared_ptr<SSHHost>& rowHost);

  private:
    ModelContext& context_;
};

}  // namespace quorvel
