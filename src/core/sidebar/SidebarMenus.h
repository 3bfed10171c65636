#pragma once

#include <memory>

#include "core/sidebar/SidebarMenuItem.h"

namespace quorvel {

class HostGroup;
class SidebarModel;
class SSHHost;
class Snippet;

// The sidebar's context menus and its add menu. Each item acts, when chosen, on the tab the
// sidebar shows at that moment.
class SidebarMenus {
  public:
    explicit SidebarMenus(SidebarModel& model) : model_(model) {}

    SidebarMenu hostContextMenu(const std::shared_ptr<SSHHost>& host) const;
    SidebarMenu groupMenu(const std::shared_ptr<HostGroup>& group) const;
    SidebarMenu ungroupedMenu() const;
    SidebarMenu snippetContextMenu(const std::shared_ptr<Snippet>& snippet) const;
    SidebarMenu addMenu() const;

  private:
    SidebarMenu groupSubmenu(const std::shared_ptr<SSHHost>& host) const;

    SidebarModel& model_;
};

}  // namespace quorvel
