/*
 * Setters of a saved SSH host and its two-sided link to a host group. Each setter calls willChange
 * before the write and didChange after it, so an attached ModelContext is told on both sides and
 * listeners then get the property signal; a host without a context only signals. The host holds
 * its group by shared_ptr, while the group's members_ list holds the host's raw pointer, and
 * linkGroup and the destructor keep the two in step.
 */
#include "core/store/SSHHost.h"

#include <algorithm>
#include <utility>

#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"

namespace quorvel {

SSHHost::SSHHost(std::string name, std::string hostname, std::optional<std::string> username,
                 std::int64_t port, std::string notes, std::shared_ptr<HostGroup> group)
    : record_{std::move(name),  std::move(hostname), std::move(username), port,
              std::move(notes), currentTimestamp(),  std::nullopt} {
    // No context exists yet, so the group is linked on both sides without any notification.
    linkGroup(std::move(group));
}

SSHHost::SSHHost(Record record) : record_(std::move(record)) {}

SSHHost::~SSHHost() {
    // Takes the raw pointer out of the group's list so the group never keeps a dangling member.
    if (group_) std::erase(group_->members_, this);
}

void SSHHost::setName(std::string value) {
    willChange();
    record_.name = std::move(value);
    didChange(Property::name);
}

void SSHHost::setHostname(std::string value) {
    willChange();
    record_.hostname = std::move(value);
    didChange(Property::hostname);
}

void SSHHost::setUsername(std::optional<std::string> value) {
    willChange();
    record_.username = std::move(value);
    didChange(Property::username);
}

void SSHHost::setPort(std::int64_t value) {
    willChange();
    record_.port = value;
    didChange(Property::port);
}

void SSHHost::setNotes(std::string value) {
    willChange();
    record_.notes = std::move(value);
    didChange(Property::notes);
}

bool SSHHost::setGroup(std::shared_ptr<HostGroup> value) {
    if (isDeleted() || (value && value->isDeleted())) return false;
    willChange();
    auto former = group_;
    linkGroup(value);
    if (context_ && value && !value->context_) context_->insert(value);
    didChange(Property::group);
    if (former) former->didChange(HostGroup::Property::hosts);
    // When the host is given the group it already has, that group is notified once, not twice.
    if (value && value != former) value->didChange(HostGroup::Property::hosts);
    return true;
}

void SSHHost::setLastUsedAt(std::optional<Timestamp> value) {
    willChange();
    record_.lastUsedAt = value;
    didChange(Property::lastUsedAt);
}

void SSHHost::linkGroup(std::shared_ptr<HostGroup> group) {
    if (group_) std::erase(group_->members_, this);
    group_ = std::move(group);
    if (group_) group_->members_.push_back(this);
}

void SSHHost::willChange() {
    if (context_) context_->willChange(*this);
}

void SSHHost::didChange(Property property) {
    if (context_) context_->didChange(*this, property);
    emitChange(property);
}

}  // namespace quorvel
