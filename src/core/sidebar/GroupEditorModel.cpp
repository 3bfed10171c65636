/*
 * Holds the group editor sheet's name text and checks it against the group list given at
 * construction. The name is trimmed and compared with the current text rules, ignoring case. save
 * either renames the task's group or inserts a new group and moves the adopting host into it.
 */
#include "core/sidebar/GroupEditorModel.h"

#include <utility>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

GroupEditorModel::GroupEditorModel(ModelContext& context, GroupEditorTask task,
                                   std::vector<std::shared_ptr<HostGroup>> groups)
    : context_(context), task_(std::move(task)), groups_(std::move(groups)) {
    // A rename starts from the group's current name; adding a group starts blank.
    if (task_.kind() == GroupEditorTask::Kind::rename && task_.group())
        name_ = task_.group()->name();
}

std::string GroupEditorModel::trimmedName() const {
    return std::string(trimmedText(name_, Utf8Text::isWhiteSpace));
}

bool GroupEditorModel::isDuplicate() const {
    std::string wanted = trimmedName();
    const auto& rules = TextRules::current();
    for (const auto& group : groups_) {
        // The renamed group is skipped, so changing "Prod" to "prod" is not a duplicate of itself.
        if (task_.kind() == GroupEditorTask::Kind::rename && group == task_.group()) continue;
        if (rules.localizedCaseInsensitiveCompare(group->name(), wanted) == 0) return true;
    }
    return false;
}

bool GroupEditorModel::canSave() const { return !trimmedName().empty() && !isDuplicate(); }

std::optional<std::string> GroupEditorModel::duplicateMessage() const {
    if (!isDuplicate()) return std::nullopt;
    return compose(_("A group named “%1” already exists."), {trimmedName()});
}

std::string GroupEditorModel::confirmTitle() const {
    return task_.kind() == GroupEditorTask::Kind::rename ? _("Rename") : _("Add Group");
}

void GroupEditorModel::save() {
    if (task_.kind() == GroupEditorTask::Kind::rename) {
        // A rename task without a group saves nothing.
        if (task_.group()) task_.group()->setName(trimmedName());
        return;
    }
    auto group = std::make_shared<HostGroup>(trimmedName());
    // The new group enters the context before the adopting host is pointed at it.
    context_.insert(group);
    if (task_.adopting()) task_.adopting()->setGroup(group);
}

}  // namespace quorvel
