/*
 * Keeps deletions that can still be undone. Each entry holds an id from a rising counter, the
 * object's address for contains(), the toast text and a closure that removes the object from the
 * context. add, undo and commit each emit changed. undo drops the entry; commit drops it and then
 * runs its closure. Unknown ids are ignored, so a second undo or commit of the same id does
 * nothing.
 */
#include "core/sidebar/PendingDeletions.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

namespace quorvel {

PendingDeletions::Id PendingDeletions::add(const std::shared_ptr<SSHHost>& host) {
    // The closure captures the shared_ptr, which keeps the host alive until its entry is undone or
    // committed.
    return add(host.get(), compose(_("“%1” deleted"), {host->name()}),
               [this, host] { context_.remove(host); });
}

PendingDeletions::Id PendingDeletions::add(const std::shared_ptr<HostGroup>& group) {
    return add(group.get(), compose(_("Group “%1” deleted"), {group->name()}),
               [this, group] { context_.remove(group); });
}

PendingDeletions::Id PendingDeletions::add(const std::shared_ptr<Snippet>& snippet) {
    return add(snippet.get(), compose(_("“%1” deleted"), {snippet->title()}),
               [this, snippet] { context_.remove(snippet); });
}

PendingDeletions::Id PendingDeletions::add(const void* object, std::string description,
                                           std::function<void()> remove) {
    // Ids start at 1 and are never reused, so an old id cannot reach a newer entry.
    const Id id = nextId_++;
    entries_.push_back({id, object, std::move(description), std::move(remove)});
    changed_.emit();
    return id;
}

bool PendingDeletions::contains(const void* object) const {
    return std::ranges::any_of(entries_,
                               [object](const Entry& entry) { return entry.object == object; });
}

std::string PendingDeletions::description(Id id) const {
    // An unknown id gives an empty text.
    auto it = std::ranges::find(entries_, id, &Entry::id);
    return it == entries_.end() ? std::string() : it->description;
}

std::vector<PendingDeletions::Entry>::iterator PendingDeletions::find(Id id) {
    return std::ranges::find(entries_, id, &Entry::id);
}

void PendingDeletions::undo(Id id) {
    auto it = find(id);
    if (it == entries_.end()) return;
    entries_.erase(it);
    changed_.emit();
}

void PendingDeletions::commit(Id id) {
    auto it = find(id);
    if (it == entries_.end()) return;
    // Taken out first, because erasing the entry destroys the closure it owns.
    auto remove = std::move(it->remove);
    entries_.erase(it);
    remove();
    changed_.emit();
}

// Each commit erases the front entry, so this drains the list in the order the entries were added.
void PendingDeletions::commitAll() {
    while (!entries_.empty()) commit(entries_.front().id);
}

}  // namespace quorvel
