/*
 * Builds group editor tasks and derives the sheet identity from the task kind and group.
 */
#include "core/tabstate/GroupEditorTask.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "core/store/HostGroup.h"

namespace quorvel {

GroupEditorTask::GroupEditorTask(Kind kind, std::shared_ptr<SSHHost> adopting,
                                 std::shared_ptr<HostGroup> group)
    : kind_(kind), adopting_(std::move(adopting)), group_(std::move(group)) {}

GroupEditorTask GroupEditorTask::create(std::shared_ptr<SSHHost> adopting) {
    return GroupEditorTask(Kind::create, std::move(adopting), nullptr);
}

GroupEditorTask GroupEditorTask::rename(std::shared_ptr<HostGroup> group) {
    return GroupEditorTask(Kind::rename, nullptr, std::move(group));
}

std::string GroupEditorTask::id() const {
    if (kind_ == Kind::create) return "create";
    // Only a rename reaches here, so group_ is set; the size_t hash is cast to a signed value, so
    // a hash above the int64 range prints negative, giving "rename-" followed by a minus sign.
    auto hash = static_cast<std::int64_t>(std::hash<PersistentIdentifier>{}(group_->id()));
    return "rename-" + std::to_string(hash);
}

}  // namespace quorvel
