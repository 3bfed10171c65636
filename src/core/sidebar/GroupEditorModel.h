#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tabstate/GroupEditorTask.h"

namespace quorvel {

class HostGroup;
class ModelContext;

// The state and rules of the group editor sheet: create a group (moving the carried host
// into it) or rename one; a name that another group has, ignoring case, is refused.
class GroupEditorModel {
  public:
    GroupEditorModel(ModelContext& context, GroupEditorTask task,
                     std::vector<std::shared_ptr<HostGroup>> groups);

    const GroupEditorTask& task() const { return task_; }
    const std::string& name() const { return name_; }
    void setName(std::string value) { name_ = std::move(value); }
    // The name without white space and line breaks at either end.
    std::string trimmedName() const;

    bool isDuplicate() const;
    bool canSave() const;
    // The line shown while the name is a duplicate.
    std::optional<std::string> duplicateMessage() const;
    std::string confirmTitle() const;

    // Applies the task. Call only when canSave().
    void save();

  private:
    ModelContext& context_;
    GroupEditorTask task_;
    std::vector<std::shared_ptr<HostGroup>> groups_;
    std::string name_;
};

}  // namespace quorvel
