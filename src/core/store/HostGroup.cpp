/*
 * Holds a group's record and a non-owning list of its member hosts. Every write tells the context
 * twice: willChange before it and didChange after it, which marks the row pending and emits the
 * change signal.
 */
#include "core/store/HostGroup.h"

#include <utility>

#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"

namespace quorvel {

HostGroup::HostGroup(std::string name) : record_{std::move(name), currentTimestamp()} {}

HostGroup::HostGroup(Record record) : record_(std::move(record)) {}

HostGroup::~HostGroup() = default;

void HostGroup::setName(std::string value) {
    // Called before the write, so the context can keep the old values and later update only the
    // columns that differ.
    if (context_) context_->willChange(*this);
    record_.name = std::move(value);
    didChange(Property::name);
}

std::vector<std::shared_ptr<SSHHost>> HostGroup::hosts() const {
    std::vector<std::shared_ptr<SSHHost>> result;
    result.reserve(members_.size());
    for (SSHHost* member : members_) {
        // A host no longer owned by any shared_ptr is skipped.
        if (auto host = member->weak_from_this().lock()) result.push_back(std::move(host));
    }
    return result;
}

void HostGroup::didChange(Property property) {
    if (context_) context_->didChange(*this, property);
    emitChange(property);
}

}  // namespace quorvel
