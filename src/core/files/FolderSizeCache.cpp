/*
 * Keeps measured folder sizes in sizes_ by target and path, with order_ holding keys in the order
 * they were first stored so that store can evict the oldest. takeSlot counts a du run in running_
 * and marks its folder in measuring_; the Slot hands the key back through slotReleased once, and
 * the freed signal fires later from the main loop.
 */
#include "core/files/FolderSizeCache.h"

#include "base/MainExecutor.h"

namespace quorvel {

std::optional<DirectorySize> FolderSizeCache::size(const std::string& target,
                                                   const FileEntry& folder) const {
    const auto found = sizes_.find({target, folder.id()});
    // A size measured at another modification time counts as absent; two absent times compare
    // equal, so that size is returned.
    if (found == sizes_.end() || found->second.modified != folder.modified) return std::nullopt;
    return found->second.size;
}

void FolderSizeCache::store(const std::string& target, const FileEntry& folder,
                            DirectorySize size) {
    Key key{target, folder.id()};
    const auto [at, added] = sizes_.insert_or_assign(key, Measured{size, folder.modified});
    // Replacing a stored key keeps its place in order_; only a new key can push the oldest one
    // out.
    if (!added) return;
    order_.push_back(std::move(key));
    while (order_.size() > kMostEntries) {
        sizes_.erase(order_.front());
        order_.pop_front();
    }
}

void FolderSizeCache::forget(const std::string& target, const std::string& path) {
    // Its place in order_ stays until it comes round; erasing a missing key is harmless.
    sizes_.erase({target, path});
}

FolderSizeCache::Slot FolderSizeCache::takeSlot(const std::string& target,
                                                const std::string& path) {
    ++running_;
    Key folder{target, path};
    measuring_.insert(folder);
    return Slot(*this, std::move(folder));
}

bool FolderSizeCache::isMeasuring(const std::string& target, const std::string& path) const {
    return measuring_.contains(Key{target, path});
}

void FolderSizeCache::Slot::release() {
    if (auto* cache = std::exchange(cache_, nullptr)) cache->slotReleased(folder_);
}

void FolderSizeCache::slotReleased(const Key& folder) {
    --running_;
    // Erasing by iterator removes one mark of the multiset, so a second tab measuring the same
    // folder keeps it marked.
    if (const auto found = measuring_.find(folder); found != measuring_.end())
        measuring_.erase(found);
    // A copy of the signal shares its slots and stays valid should the cache go first.
    MainExecutor::post([freed = slotFreed_] { freed.emit(); });
}

}  // namespace quorvel
