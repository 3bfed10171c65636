/*
 * Wraps hosts, snippets and fixed items as small lines, makes row items for them on demand, and
 * finds where two line lists differ. SidebarRowItems keys each item it makes by a line's subject,
 * generation and recent flag. It holds the item without owning it, and drops the entry through a
 * GObject weak reference when the item's last holder lets go.
 */
#include "core/sidebar/SidebarLine.h"

#include <utility>

#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

namespace quorvel {

// The deleter does nothing, but its capture keeps a reference to the item for as long as any copy
// of the line lives.
SidebarLine::SidebarLine(Glib::RefPtr<SidebarItem> item)
    : subject_(item.get(), [held = item](void*) {}), kind_(item->kind()) {}

Glib::RefPtr<SidebarItem> SidebarLine::fixedItem() const {
    if (isRow()) return {};
    auto* item = static_cast<SidebarItem*>(subject_.get());
    // make_refptr_for_instance takes over an existing reference rather than adding one, so one is
    // added here for the caller.
    item->reference();
    return Glib::make_refptr_for_instance(item);
}

SidebarLine::SidebarLine(SidebarItem::Kind kind, std::shared_ptr<void> subject, bool recent,
                         std::uint32_t generation)
    : subject_(std::move(subject)), generation_(generation), kind_(kind), recent_(recent) {}

SidebarLine SidebarLine::hostRow(std::shared_ptr<SSHHost> host, bool recent,
                                 std::uint32_t generation) {
    return {SidebarItem::Kind::hostRow, std::move(host), recent, generation};
}

SidebarLine SidebarLine::snippetRow(std::shared_ptr<Snippet> snippet, bool recent,
                                    std::uint32_t generation) {
    return {SidebarItem::Kind::snippetRow, std::move(snippet), recent, generation};
}

SidebarRowItems::~SidebarRowItems() {
    // Items that outlive the cache must not call forget on a map that is gone.
    for (auto& [key, live] : live_)
        g_object_weak_unref(G_OBJECT(live.item->gobj()), &SidebarRowItems::forget,
                            live.watch.get());
}

Glib::RefPtr<SidebarItem> SidebarRowItems::item(const SidebarLine& line) {
    if (!line.isRow()) return line.fixedItem();
    const Key key{line.subject_.get(), line.generation_, line.recent_};
    if (auto found = live_.find(key); found != live_.end()) {
        found->second.item->reference();
        return Glib::make_refptr_for_instance(found->second.item);
    }
    auto item = line.kind_ == SidebarItem::Kind::hostRow
                    ? SidebarItem::hostRow(std::static_pointer_cast<SSHHost>(line.subject_))
                    : SidebarItem::snippetRow(std::static_pointer_cast<Snippet>(line.subject_));
    // The watch lives on the heap, so the pointer handed to the weak reference stays valid until
    // forget erases the entry.
    auto watch = std::make_unique<Watch>(Watch{this, key});
    g_object_weak_ref(G_OBJECT(item->gobj()), &SidebarRowItems::forget, watch.get());
    // The map keeps a raw pointer, so only the lists that hold the item keep it alive.
    live_.emplace(key, Live{item.get(), std::move(watch)});
    return item;
}

void SidebarRowItems::forget(gpointer data, GObject*) {
    auto* watch = static_cast<Watch*>(data);
    // Erasing frees the watch itself: nothing of it is read after this.
    watch->owner->live_.erase(watch->key);
}

ChangedLines changedLines(const std::vector<SidebarLine>& before,
                          const std::vector<SidebarLine>& now) {
    std::size_t prefix = 0;
    while (prefix < now.size() && prefix < before.size() && now[prefix] == before[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The suffix stops short of the prefix, so no line is counted twice. For example, before A B C
    // D and now A X D give prefix 1 and suffix 1, so at 1, removed 2, added 1.
    while (suffix < now.size() - prefix && suffix < before.size() - prefix &&
           now[now.size() - 1 - suffix] == before[before.size() - 1 - suffix])
        ++suffix;
    return {static_cast<guint>(prefix), static_cast<guint>(before.size() - prefix - suffix),
            static_cast<guint>(now.size() - prefix - suffix)};
}

}  // namespace quorvel
