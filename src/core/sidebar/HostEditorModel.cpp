/*
 * Holds the host editor's field texts, copied from the host on construction. Each setter emits
 * changed_. Only save writes the fields to the store, updating the host or inserting a new one.
 * Quick-add text is parsed as an ssh command line into user, host and port. Validation applies the
 * name rule to the trimmed user and the host, then the port rule. The group text becomes a group
 * only at save, and groups that are deleted or pending in PendingDeletions count as gone.
 */
#include "core/sidebar/HostEditorModel.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/TrimmedText.h"
#include "core/sidebar/PendingDeletions.h"
#include "core/ssh/SSHCommandLine.h"
#include "core/ssh/SSHNameRule.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

bool isLineBreak(char32_t c) {
    // Counts U+000A to U+000D, NEL and the Unicode line and paragraph separators as line breaks.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Blanks only: a user name keeps line breaks at its ends, which the name rule then refuses.
bool isBlankNotLineBreak(char32_t c) { return Utf8Text::isWhiteSpace(c) && !isLineBreak(c); }

}  // namespace

std::optional<std::int64_t> HostEditorModel::parsePortText(std::string_view text) {
    // from_chars takes a leading '-' but not '+', so one '+' is dropped here by hand: "+22" gives
    // 22.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Empty text, a lone "+" and "++22" give none.
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters ("22a") and values beyond int64 both fail here. "-5" passes, and the
    // port rule judges it later.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

HostEditorModel::HostEditorModel(ModelContext& context, const PendingDeletions& pending,
                                 std::shared_ptr<SSHHost> host,
                                 std::vector<std::shared_ptr<HostGroup>> groups)
    : context_(context), pending_(pending), host_(std::move(host)), groups_(std::move(groups)) {
    // A new host keeps the defaults: empty texts and port 22.
    if (!host_) return;
    name_ = host_->name();
    hostname_ = host_->hostname();
    // A host with no stored user shows an empty field.
    username_ = host_->username().value_or("");
    port_ = host_->port();
    // As the sidebar shows it: none while its group's deletion is pending.
    if (const auto group = host_->group(); group && !isGone(*group)) group_ = group->name();
    notes_ = host_->notes();
}

void HostEditorModel::setName(std::string value) {
    name_ = std::move(value);
    changed_.emit();
}
void HostEditorModel::setHostname(std::string value) {
    hostname_ = std::move(value);
    changed_.emit();
}
void HostEditorModel::setUsername(std::string value) {
    username_ = std::move(value);
    changed_.emit();
}
void HostEditorModel::setPort(std::int64_t value) {
    port_ = value;
    changed_.emit();
}
void HostEditorModel::setGroup(std::string value) {
    group_ = std::move(value);
    changed_.emit();
}
void HostEditorModel::setNotes(std::string value) {
    notes_ = std::move(value);
    changed_.emit();
}

bool HostEditorModel::setPortText(const std::string& text) {
    auto value = parsePortText(text);
    if (!value) return false;
    setPort(*value);
    return true;
}

void HostEditorModel::setQuickAdd(std::string value) {
    quickAdd_ = std::move(value);
    applyQuickAdd();
    changed_.emit();
}

void HostEditorModel::applyQuickAdd() {
    auto parsed = parseSSHCommandLine(quickAdd_);
    // Text that does not parse leaves user, host and port as they were.
    if (!parsed) return;
    // A command line without a user clears the field. These writes emit nothing; setQuickAdd emits
    // once afterward.
    username_ = parsed->user.value_or("");
    hostname_ = parsed->host;
    port_ = parsed->port;
}

std::optional<std::string> HostEditorModel::savedUsername() const {
    // A user of only blanks saves as no user at all.
    std::string user(trimmedText(username_, isBlankNotLineBreak));
    if (user.empty()) return std::nullopt;
    return user;
}

std::optional<std::string> HostEditorModel::problem() const {
    // Only when user and host pass is the port checked, so at most one problem shows.
    if (auto problem = SSHNameRule::problem(savedUsername(), hostname_)) return problem;
    return SSHNameRule::portProblem(port_);
}

std::optional<std::string> HostEditorModel::missingField() const {
    // With both fields empty there is no message; only a half-filled pair names its gap.
    if (name_.empty() && !hostname_.empty()) return _("Name is empty: give the host a name.");
    if (hostname_.empty() && !name_.empty())
        return _("Host is empty: enter the host’s name or address.");
    return std::nullopt;
}

bool HostEditorModel::canSave() const { return !name_.empty() && !hostname_.empty() && !problem(); }

std::shared_ptr<HostGroup> HostEditorModel::resolveGroup() {
    std::string wanted = std::string(trimmedText(group_, Utf8Text::isWhiteSpace));
    // Blank group text files the host under no group.
    if (wanted.empty()) return nullptr;
    const auto& rules = TextRules::current();
    auto named = [&](const std::shared_ptr<HostGroup>& group) {
        return rules.localizedCaseInsensitiveCompare(group->name(), wanted) == 0;
    };
    // The sheet's list may be stale: only groups still in the store count, in its order
    // first, then any made since the sheet opened.
    for (const auto& group : groups_)
        if (!isGone(*group) && named(group)) return group;
    // The context is asked only after the sheet's list; a group found in both is already returned
    // by the first loop.
    for (const auto& group : context_.fetchAll<HostGroup>())
        if (!isGone(*group) && named(group)) return group;
    // The name of a group deleted while the sheet was open does not bring the group back.
    if (std::ranges::any_of(groups_, named)) {
        // A new host, a host without a group, or one whose group is gone gets no group.
        if (!host_ || !host_->group() || isGone(*host_->group())) return nullptr;
        return host_->group();
    }
    // Each call that reaches this line inserts a group named by the trimmed text.
    auto created = std::make_shared<HostGroup>(wanted);
    context_.insert(created);
    return created;
}

// A group waiting for its Undo time to pass goes with the toast: a host filed under it
// now would be left without a group.
bool HostEditorModel::isGone(const HostGroup& group) const {
    // Pending entries are matched by object address.
    return group.isDeleted() || pending_.contains(&group);
}

std::shared_ptr<SSHHost> HostEditorModel::save() {
    auto user = savedUsername();
    // The group is resolved, and possibly created, before the host is written.
    auto group = resolveGroup();
    if (!host_) {
        auto host = std::make_shared<SSHHost>(name_, hostname_, user, port_, notes_, group);
        context_.insert(host);
        return host;
    }
    host_->setName(name_);
    host_->setHostname(hostname_);
    host_->setUsername(user);
    host_->setPort(port_);
    host_->setGroup(group);
    host_->setNotes(notes_);
    return host_;
}

}  // namespace quorvel
