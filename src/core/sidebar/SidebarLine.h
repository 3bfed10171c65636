#pragma once

#include <glib-object.h>
#include <glibmm/refptr.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/sidebar/SidebarItem.h"

namespace quorvel {

class SSHHost;
class Snippet;

// One line of a sidebar list: a fixed item (a header, placeholder or message), or the row of
// a host or snippet, whose item is made only when a list shows the row. A store of many
// hosts so holds one small line per host rather than an object per host.
class SidebarLine {
  public:
    // A fixed item stands for itself.
    SidebarLine(Glib::RefPtr<SidebarItem> item);  // NOLINT: a fixed item is a line
    // A row; generation tells the rows of one store state from those of the next, whose
    // objects may have changed.
    static SidebarLine hostRow(std::shared_ptr<SSHHost> host, bool recent,
                               std::uint32_t generation);
    static SidebarLine snippetRow(std::shared_ptr<Snippet> snippet, bool recent,
                                  std::uint32_t generation);

    SidebarItem::Kind kind() const { return kind_; }
    // The fixed item; null for a row.
    Glib::RefPtr<SidebarItem> fixedItem() const;
    // The host or snippet of a row; null for a fixed item.
    const void* subject() const { return isRow() ? subject_.get() : nullptr; }

    // Lines are the same when they show the same thing from the same store state.
    bool operator==(const SidebarLine& other) const {
        return subject_ == other.subject_ && kind_ == other.kind_ && recent_ == other.recent_ &&
               generation_ == other.generation_;
    }

  private:
    friend class SidebarRowItems;
    SidebarLine(SidebarItem::Kind kind, std::shared_ptr<void> subject, bool recent,
                std::uint32_t generation);
    bool isRow() const {
        return kind_ == SidebarItem::Kind::hostRow || kind_ == SidebarItem::Kind::snippetRow;
    }

    // The host or snippet of a row, or the fixed item, which it keeps: a store of many hosts
    // holds a list of lines per sidebar list, so a line is kept to one pointer's share.
    std::shared_ptr<void> subject_;
    std::uint32_t generation_ = 0;
    SidebarItem::Kind kind_;
    bool recent_ = false;
};

// The items of the rows that lists show, made on demand. While any list holds a row's item,
// the same line gets the same item: a list view moves a row's widget with its item instead
// of binding it again. Items nobody holds are forgotten. Main thread only.
class SidebarRowItems {
  public:
    SidebarRowItems() = default;
    ~SidebarRowItems();
    SidebarRowItems(const SidebarRowItems&) = delete;
    SidebarRowItems& operator=(const SidebarRowItems&) = delete;

    Glib::RefPtr<SidebarItem> item(const SidebarLine& line);

  private:
    struct Key {
        const void* subject;
        std::uint32_t generation;
        bool recent;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<const void*>()(key.subject) ^ (std::size_t{key.generation} << 1) ^
                   std::size_t{key.recent};
        }
    };
    struct Watch {
        SidebarRowItems* owner;
        Key key;
    };
    struct Live {
        SidebarItem* item;
        std::unique_ptr<Watch> watch;
    };
    static void forget(gpointer data, GObject* gone);

    std::unordered_map<Key, Live, KeyHash> live_;
};

// Where a new list of lines differs from the one before: past the lines both begin with, the
// lines of the old list taken away and of the new one added before the lines both end with.
struct ChangedLines {
    guint at = 0;
    guint removed = 0;
    guint added = 0;
};
ChangedLines changedLines(const std::vector<SidebarLine>& before,
                          const std::vector<SidebarLine>& now);

}  // namespace quorvel
