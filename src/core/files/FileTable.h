#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/files/FileEntry.h"
#include "core/files/FileSorting.h"

namespace quorvel {

// The entries of one listing (a folder or the search hits), held once and shared by the
// browser's model and its table, with each name's place in the name order. The places are
// made once per listing, so no sort of the table ever asks the collator again. Immutable;
// made on any thread.
class FileListing {
  public:
    // From this many entries on, a listing hands the heap's free pages back to the system
    // once it is made (the room its making took) and once it is let go: the heap would keep
    // them otherwise (at the top of each thread's heap, and between the blocks that live on),
    // and the program would stay at its size in a big folder after the browser left it.
    static constexpr std::size_t kBig = 10000;

    FileListing() = default;
    explicit FileListing(std::vector<FileEntry> entries);

    static std::shared_ptr<const FileListing> make(std::vector<FileEntry> entries);

    const std::vector<FileEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // Names that the locale sees as the same share a place.
    std::uint32_t nameRank(std::size_t index) const { return nameRanks_[index]; }

  private:
    std::vector<FileEntry> entries_;
    std::vector<std::uint32_t> nameRanks_;
};

// The file table's rows: a listing's entries in the table's order, as positions into the
// listing. Sorting moves positions only; the entries stay where the listing holds them.
class FileTable {
  public:
    using SizeKey = FileSorting::SizeKey;

    FileTable();

    const std::shared_ptr<const FileListing>& listing() const { return listing_; }
    const FileSortDescriptor& order() const { return order_; }

    // Shows a listing sorted by the first descriptor (the others are earlier clicks and are
    // ignored; name ascending when there is none). Without sizeKey, folders count as unknown.
    void show(std::shared_ptr<const FileListing> listing,
              const std::vector<FileSortDescriptor>& descriptors, const SizeKey& sizeKey = {});
    // Sorts the listing shown again; returns whether any row moved.
    bool sort(const std::vector<FileSortDescriptor>& descriptors, const SizeKey& sizeKey = {});

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const FileEntry& operator[](std::size_t row) const { return listing_->entries()[rows_[row]]; }
    const FileEntry& front() const { return (*this)[0]; }
    // Where a row's entry sits in the listing.
    std::uint32_t listingIndex(std::size_t row) const { return rows_[row]; }
    // The rows whose entries have these full paths, in row order.
    std::vector<std::size_t> rowsAt(const std::set<std::string>& paths) const;
    // The rows of these places in the listing, in row order.
    std::vector<std::size_t> rowsOf(const std::vector<std::uint32_t>& listingIndexes) const;

    class Iterator {
      public:
        using value_type = FileEntry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const FileTable* table, std::size_t row) : table_(table), row_(row) {}
        const FileEntry& operator*() const { return (*table_)[row_]; }
        const FileEntry* operator->() const { return &(*table_)[row_]; }
        Iterator& operator++() {
            ++row_;
            return *this;
        }
        Iterator operator++(int) {
            auto before = *this;
            ++row_;
            return before;
        }
        bool operator==(const Iterator&) const = default;

      private:
        const FileTable* table_ = nullptr;
        std::size_t row_ = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, rows_.size()}; }

  private:
    std::vector<std::uint32_t> orderedRows(const SizeKey& sizeKey) const;

    std::shared_ptr<const FileListing> listing_;
    FileSortDescriptor order_;
    std::vector<std::uint32_t> rows_;
};

}  // namespace quorvel
