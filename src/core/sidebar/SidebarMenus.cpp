#include "core/sidebar/SidebarMenus.h"

#include "core/sidebar/SidebarModel.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/window/WindowUIState.h"

namespace quorvel {

SidebarMenu SidebarMenus::groupSubmenu(const std::shared_ptr<SSHHost>& host) const {
    SidebarMenu items;
    auto& model = model_;
    for (const auto& group : model.groups())
        items.push_back(
            SidebarMenuItem::action(group->name(), [host, group] { host->setGroup(group); }));
    if (!model.groups().empty()) items.push_back(SidebarMenuItem::divider());
    items.push_back(SidebarMenuItem::action("New Group…", [&model, host] {
        model.uiState().setGroupEditor(GroupEditorTask::create(host));
    }));
    if (model.library().shownGroup(*host))
        items.push_back(
            SidebarMenuItem::action("Remove from Group", [host] { host->setGroup(nullptr); }));
    return items;
}

SidebarMenu SidebarMenus::hostContextMenu(const std::shared_ptr<SSHHost>& host) const {
    auto& model = model_;
    return {
        SidebarMenuItem::action("Connect in New Tab", [&model, host] { model.openHost(host); }),
        SidebarMenuItem::action("Edit…", [&model, host] { model.editHost(host); }),
        SidebarMenuItem::submenu("Group", groupSubmenu(host)),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            "Delete", [&model, host] { model.deleteLater(host); }, true),
    };
}

SidebarMenu SidebarMenus::groupMenu(const std::shared_ptr<HostGroup>& group) const {
    auto& model = model_;
    return {
        SidebarMenuItem::action(
            "New Group…", [&model] { model.uiState().setGroupEditor(GroupEditorTask::create()); }),
        SidebarMenuItem::action(
            "Rename Group…",
            [&model, group] { model.uiState().setGroupEditor(GroupEditorTask::rename(group)); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            "Delete Group", [&model, group] { model.deleteLater(group); }, true),
    };
}

SidebarMenu SidebarMenus::ungroupedMenu() const {
    auto& model = model_;
    return {SidebarMenuItem::action(
        "New Group…", [&model] { model.uiState().setGroupEditor(GroupEditorTask::create()); })};
}

SidebarMenu SidebarMenus::snippetContextMenu(const std::shared_ptr<Snippet>& snippet) const {
    auto& model = model_;
    return {
        SidebarMenuItem::action("Insert in Terminal", [&model, snippet] { model.insert(snippet); }),
        SidebarMenuItem::action("Copy Command",
                                [&model, snippet] { model.copyText(snippet->command()); }),
        SidebarMenuItem::action("Edit…", [&model, snippet] { model.editSnippet(snippet); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            "Delete", [&model, snippet] { model.deleteLater(snippet); }, true),
    };
}

SidebarMenu SidebarMenus::addMenu() const {
    auto& model = model_;
    return {
        SidebarMenuItem::action("New Host…", [&model] { model.newHost(); }),
        SidebarMenuItem::action("New Group…", [&model] { model.newGroup(); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action("New Snippet…", [&model] { model.newSnippet(); }),
    };
}

}  // namespace quorvel
