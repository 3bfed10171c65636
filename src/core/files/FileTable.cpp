#include "core/files/FileTable.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <thread>

#include "base/WorkerPool.h"
#include "core/util/TextRules.h"
#include "platform/FreeHeapPages.h"

namespace quorvel {

namespace {

// Below this many names a thread costs more than it saves.
constexpr std::size_t kNamesPerKeyThread = 8192;
constexpr std::size_t kMaximumKeyThreads = 4;

std::int64_t listedSize(const FileEntry& entry) {
    if (entry.kind.isDirectory()) return -1;
    return entry.size.value_or(-1);
}

std::int64_t dateKey(const FileEntry& entry) {
    return entry.modified.value_or(FileEntry::Time::min()).time_since_epoch().count();
}

// Plain integers stand for the order of each row: the sort compares nothing else.
struct Keyed {
    std::int64_t primary;
    std::uint32_t rank;
    std::uint32_t index;
};

FileSortDescriptor firstOf(const std::vector<FileSortDescriptor>& descriptors) {
    return descriptors.empty() ? FileSorting::firstClick(FileSorting::kNameKey)
                               : descriptors.front();
}

// Each entry's place in the name order.
std::vector<std::uint32_t> nameRanksOf(const std::vector<FileEntry>& entries) {
    const std::size_t count = entries.size();
    // Every collation key in a few blocks of text, made side by side for a big folder and
    // dropped once ranked.
    const auto& rules = TextRules::current();
    const std::size_t parts = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), kMaximumKeyThreads), 1,
        count / kNamesPerKeyThread + 1);
    const std::size_t chunk = (count + parts - 1) / std::max<std::size_t>(parts, 1);
    std::vector<std::string> blocks(parts);
    std::vector<std::size_t> ends(count);
    const auto makeKeys = [&](std::size_t part) {
        const std::size_t end = std::min(count, (part + 1) * chunk);
        for (std::size_t i = part * chunk; i < end; ++i) {
            blocks[part] += rules.localizedStandardSortKey(entries[i].name);
            ends[i] = blocks[part].size();
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t part = 1; part < parts; ++part) workers.emplace_back(makeKeys, part);
        makeKeys(0);
    }
    const auto key = [&](std::uint32_t i) {
        const std::size_t part = i / chunk;
        const std::size_t start = i == part * chunk ? 0 : ends[i - 1];
        return std::string_view(blocks[part]).substr(start, ends[i] - start);
    };
    std::vector<std::uint32_t> byName(count);
    std::iota(byName.begin(), byName.end(), 0u);
    std::sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto order = key(a).compare(key(b));
        return order != 0 ? order < 0 : a < b;
    });
    std::vector<std::uint32_t> ranks(count);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && key(byName[i]) != key(byName[i - 1])) ++rank;
        ranks[byName[i]] = rank;
    }
    return ranks;
}

}  // namespace

FileListing::FileListing(std::vector<FileEntry> entries)
    : entries_(std::move(entries)), nameRanks_(nameRanksOf(entries_)) {
    // The sort keys went, and the threads that made them with their heaps.
    if (entries_.size() >= kBig) releaseFreeHeapPages();
}

std::shared_ptr<const FileListing> FileListing::make(std::vector<FileEntry> entries) {
    if (entries.size() < kBig) return std::make_shared<const FileListing>(std::move(entries));
    return std::shared_ptr<const FileListing>(
        new FileListing(std::move(entries)), [](const FileListing* listing) {
            delete listing;
            // Off the thread that let go of it, mostly the main one: the heap is walked whole.
            WorkerPool::current().post([] { releaseFreeHeapPages(); });
        });
}

FileTable::FileTable()
    : listing_(std::make_shared<const FileListing>()),
      order_(FileSorting::firstClick(FileSorting::kNameKey)) {}

void FileTable::show(std::shared_ptr<const FileListing> listing,
                     const std::vector<FileSortDescriptor>& descriptors, const SizeKey& sizeKey) {
    listing_ = listing ? std::move(listing) : std::make_shared<const FileListing>();
    order_ = firstOf(descriptors);
    rows_ = orderedRows(sizeKey);
}

bool FileTable::sort(const std::vector<FileSortDescriptor>& descriptors, const SizeKey& sizeKey) {
    order_ = firstOf(descriptors);
    auto rows = orderedRows(sizeKey);
    if (rows == rows_) return false;
    rows_ = std::move(rows);
    return true;
}

std::vector<std::uint32_t> FileTable::orderedRows(const SizeKey& sizeKey) const {
    const auto& entries = listing_->entries();
    const bool bySize = order_.key == FileSorting::kSizeKey;
    const bool byDate = order_.key == FileSorting::kDateKey;
    const SizeKey size = sizeKey ? sizeKey : SizeKey(listedSize);
    std::vector<Keyed> keyed(entries.size());
    for (std::uint32_t i = 0; i < keyed.size(); ++i) {
        const std::int64_t primary = bySize ? size(entries[i]) : byDate ? dateKey(entries[i]) : 0;
        keyed[i] = {primary, listing_->nameRank(i), i};
    }
    const bool up = order_.ascending;
    if (bySize || byDate) {
        // Equal sizes and dates fall back to names A to Z, whichever way the column runs.
        std::sort(keyed.begin(), keyed.end(), [up](const Keyed& a, const Keyed& b) {
            if (a.primary != b.primary) return up ? a.primary < b.primary : a.primary > b.primary;
            if (a.rank != b.rank) return a.rank < b.rank;
            return a.index < b.index;
        });
    } else {
        // Names the locale cannot tell apart keep the listing's order both ways.
        std::sort(keyed.begin(), keyed.end(), [up](const Keyed& a, const Keyed& b) {
            if (a.rank != b.rank) return up ? a.rank < b.rank : a.rank > b.rank;
            return a.index < b.index;
        });
    }
    std::vector<std::uint32_t> rows(keyed.size());
    for (std::size_t row = 0; row < keyed.size(); ++row) rows[row] = keyed[row].index;
    return rows;
}

std::vector<std::size_t> FileTable::rowsAt(const std::set<std::string>& paths) const {
    std::vector<std::size_t> found;
    if (paths.empty()) return found;
    // One buffer for every path: a big folder is looked through without an allocation per row.
    std::string path;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        (*this)[row].writeId(path);
        if (paths.contains(path)) found.push_back(row);
    }
    return found;
}

std::vector<std::size_t> FileTable::rowsOf(const std::vector<std::uint32_t>& listingIndexes) const {
    std::vector<bool> wanted(listing_->size());
    for (auto index : listingIndexes)
        if (index < wanted.size()) wanted[index] = true;
    std::vector<std::size_t> found;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (wanted[rows_[row]]) found.push_back(row);
    return found;
}

}  // namespace quorvel
