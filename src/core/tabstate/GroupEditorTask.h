#pragma once

#include <memory>
#include <string>

namespace quorvel {

class HostGroup;
class SSHHost;

// What the group editor sheet is to do: make a new group (which receives the adopting
// host when one is carried), or rename an existing group.
class GroupEditorTask {
  public:
    enum class Kind { create, rename };

    static GroupEditorTask create(std::shared_ptr<SSHHost> adopting = nullptr);
    static GroupEditorTask rename(std::shared_ptr<HostGroup> group);

    Kind kind() const { return kind_; }
    // The host a new group receives; null when none, and for a rename.
    const std::shared_ptr<SSHHost>& adopting() const { return adopting_; }
    // The group to rename; null for a create.
    const std::shared_ptr<HostGroup>& group() const { return group_; }

    // The identity of the presented sheet: "create" for every create task, "rename-"
    // and a hash of the group's identity for a rename. Stable within one run, never stored.
    std::string id() const;

  private:
    GroupEditorTask(Kind kind, std::shared_ptr<SSHHost> adopting, std::shared_ptr<HostGroup> group);
    Kind kind_;
    std::shared_ptr<SSHHost> adopting_;
    std::shared_ptr<HostGroup> group_;
};

}  // namespace quorvel
