/*
 * Checks how file rows are ordered by name, size and date, how header clicks choose a column and
 * its direction, how FileTable keeps rows and selections in step with a sort, and how a path
 * splits into one breadcrumb per level. Small helpers build entries in a default folder, turn rows
 * back into lists of names and run a sort with an optional size key. Each expectation can then be
 * read as a plain list of names.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/files/FileSorting.h"
#include "core/files/FileTable.h"
#include "core/files/PathCrumbs.h"

namespace quorvel {
namespace {

using Kind = FileEntry::Kind;
using Names = std::vector<std::string>;

// Fields that are not passed stay unset. A day count d becomes a modification time d × 24 hours
// after the clock's epoch, so day 9 sorts after day 1, and an entry with no day has no time at
// all.
FileEntry item(std::string name, Kind kind = Kind::Case::regular,
               std::optional<std::int64_t> size = std::nullopt, std::optional<int> day = {},
               std::string folder = "/srv") {
    FileEntry entry;
    entry.directoryPath = std::move(folder);
    entry.name = std::move(name);
    entry.kind = kind;
    entry.size = size;
    if (day) entry.modified = FileEntry::Time(std::chrono::hours(24 * *day));
    return entry;
}

Names names(const std::vector<FileEntry>& entries) {
    Names result;
    for (const auto& entry : entries) result.push_back(entry.name);
    return result;
}

Names sorted(const std::vector<FileEntry>& entries, std::vector<FileSortDescriptor> order,
             FileSorting::SizeKey key = {}) {
    return names(FileSorting::sortedRows(entries, order, key));
}

TEST(FileSorting, NameOrderIsCaseBlindNumericAndMixesFolders) {
    const std::vector<FileEntry> entries = {
        item("file10"), item("File2"), item("file9"), item("z"), item("m", Kind::Case::directory),
        item("a")};
    // An empty order sorts by name ascending. Case is ignored and digit runs compare as numbers,
    // so File2 < file9 < file10, and the folder m sits among the files instead of ahead of them.
    EXPECT_EQ(sorted(entries, {}), (Names{"a", "File2", "file9", "file10", "m", "z"}));
    EXPECT_EQ(sorted(entries, {{"name", false}}),
              (Names{"z", "m", "file10", "file9", "File2", "a"}));
    // A descriptor that names no known column sorts exactly like the empty order.
    EXPECT_EQ(sorted(entries, {{"unknown", true}}), sorted(entries, {}));
    EXPECT_TRUE(FileSorting::sortedRows({}, {}).empty());
    // Hits with one name in several folders keep the search's order, both ways.
    const std::vector<FileEntry> hits = {item("x", Kind::Case::regular, {}, {}, "/b"),
                                         item("x", Kind::Case::regular, {}, {}, "/a")};
    for (bool ascending : {true, false}) {
        const auto rows = FileSorting::sortedRows(hits, {{"name", ascending}});
        // id() joins the folder and the name, which is what tells the two hits apart.
        EXPECT_EQ(rows[0].id(), "/b/x");
    }
}

TEST(FileSorting, SizeOrderPutsUnknownBelowEmptyAndBreaksTiesByName) {
    const std::map<std::string, std::int64_t> measured = {{"/srv/big", 2'000'000'000},
                                                          {"/srv/partial", 500}};
    // Files report their listed size, or -1 when it is missing. Folders take their measured total
    // by path, or -1 when none was measured, so unknown sizes rank below an empty file's 0.
    const FileSorting::SizeKey key = [&measured](const FileEntry& entry) -> std::int64_t {
        if (!entry.kind.isDirectory()) return entry.size.value_or(-1);
        const auto found = measured.find(entry.id());
        return found == measured.end() ? -1 : found->second;
    };
    const std::vector<FileEntry> entries = {item("pending", Kind::Case::directory),
                                            item("ten", Kind::Case::regular, 10),
                                            item("big", Kind::Case::directory),
                                            item("empty", Kind::Case::regular, 0),
                                            item("dev", Kind::other('c')),
                                            item("link", Kind::Case::symlink, 7),
                                            item("also-ten", Kind::Case::regular, 10),
                                            item("partial", Kind::Case::directory)};
    // Descending puts 2,000,000,000 and 500 first. The two 10-byte files tie and fall back to name
    // order (also-ten before ten), then come 7 and 0, then dev and pending, both -1, again by
    // name. Ascending keeps the same name order inside each tie instead of reversing it.
    EXPECT_EQ(sorted(entries, {{"size", false}}, key),
              (Names{"big", "partial", "also-ten", "ten", "link", "empty", "dev", "pending"}));
    EXPECT_EQ(sorted(entries, {{"size", true}}, key),
              (Names{"dev", "pending", "empty", "link", "also-ten", "ten", "partial", "big"}));
    // Without folder sizes every folder is unknown.
    EXPECT_EQ(sorted(entries, {{"size", false}})[0], "also-ten");
}

TEST(FileSorting, DateOrderPutsUndatedLastWhenNewestFirst) {
    const std::vector<FileEntry> entries = {item("old", Kind::Case::regular, {}, 1), item("none"),
                                            item("b-new", Kind::Case::regular, {}, 9),
                                            item("a-new", Kind::Case::regular, {}, 9)};
    // Newest first, the two day-9 entries tie and go by name. The undated entry ranks as oldest,
    // so it comes last here and first in the ascending order.
    EXPECT_EQ(sorted(entries, {{"date", false}}), (Names{"a-new", "b-new", "old", "none"}));
    EXPECT_EQ(sorted(entries, {{"date", true}}), (Names{"none", "old", "a-new", "b-new"}));
    // Only the first descriptor counts: name ties don't fall back to the date.
    EXPECT_EQ(sorted(entries, {{"name", true}, {"date", false}}),
              (Names{"a-new", "b-new", "none", "old"}));
}

TEST(FileSorting, HeaderClicksChooseTheFirstDirectionThenReverse) {
    using Order = std::vector<FileSortDescriptor>;
    Order order = {{"name", true}};
    // A click on a new column replaces the order with that column alone. Size and date start
    // largest first, while name starts ascending.
    order = FileSorting::clicked(order, "size");
    EXPECT_EQ(order.front(), (FileSortDescriptor{"size", false}));
    // A second click on the column already in front flips only its direction.
    order = FileSorting::clicked(order, "size");
    EXPECT_EQ(order.front(), (FileSortDescriptor{"size", true}));
    EXPECT_EQ(FileSorting::clicked(order, "date").front(), (FileSortDescriptor{"date", false}));
    EXPECT_EQ(FileSorting::clicked({}, "name").front(), (FileSortDescriptor{"name", true}));
}

// The table sorts places in a listing; a selection follows its entries by those places, and
// a sort that moves nothing says so, so the rows and the scroll position can stay.
TEST(FileTable, SortsPlacesAndFindsEntriesByPathOrPlace) {
    FileTable table;
    // The second argument of show() is empty, and the rows still come out by name, so A, b and c
    // fill rows 0 to 2. The entry A uses a default-constructed Kind.
    table.show(FileListing::make({item("b", Kind::Case::regular, 10), item("A", {}, 1),
                                  item("c", Kind::Case::regular, 9)}),
               {});
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(names({table.begin(), table.end()}), (Names{"A", "b", "c"}));
    // A path that matches no row is skipped, not reported, so two paths give one row.
    EXPECT_EQ(table.rowsAt({"/srv/b", "/srv/missing"}), (std::vector<std::size_t>{1}));
    // The listing place of the entry on row 1 (b) does not change across sorts, unlike its row, so
    // it can anchor a selection.
    const std::vector<std::uint32_t> places = {table.listingIndex(1)};

    // sort() returns true when the row order changed. By size descending the rows become b (10), c
    // (9), A (1), which moves b from row 1 to row 0.
    EXPECT_TRUE(table.sort({{"size", false}}));
    EXPECT_EQ(names({table.begin(), table.end()}), (Names{"b", "c", "A"}));
    EXPECT_EQ(table.rowsOf(places), (std::vector<std::size_t>{0}));
    // Sorting again by the same descriptor changes nothing, so it returns false.
    EXPECT_FALSE(table.sort({{"size", false}}));
    EXPECT_TRUE(table.sort({{"name", false}}));
    EXPECT_EQ(table.rowsOf(places), (std::vector<std::size_t>{1}));
    EXPECT_EQ(table.front().name, "c");

    // Items of the root folder have no doubled slash.
    table.show(FileListing::make({item("etc", Kind::Case::directory, {}, {}, "/")}), {});
    EXPECT_EQ(table.rowsAt({"/etc"}), (std::vector<std::size_t>{0}));
    // A null listing clears the table, and path lookups then find nothing.
    table.show(nullptr, {});
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.rowsAt({"/etc"}).empty());
}

// A big folder's names are ranked in parts side by side: the table's name order is the same
// as the sort's, and equal names keep the listing's order.
TEST(FileTable, BigListingRanksLikeTheSort) {
    std::vector<FileEntry> entries;
    for (int i = 0; i < 30000; ++i)
        entries.push_back(item((i % 3 ? "File " : "file ") + std::to_string((i * 7919) % 20000)));
    FileTable table;
    table.show(FileListing::make(entries), {});
    EXPECT_EQ(names({table.begin(), table.end()}), sorted(entries, {{"name", true}}));
}

TEST(PathCrumbs, OneCrumbPerLevelFromTheRoot) {
    using Crumbs = std::vector<PathCrumb>;
    // No path gives no crumbs. Doubled and trailing slashes collapse, a relative path is read from
    // the root, and spaces or quotes stay in names and paths unchanged.
    EXPECT_TRUE(pathCrumbs(std::nullopt).empty());
    EXPECT_EQ(pathCrumbs("/"), (Crumbs{{"/", "/"}}));
    const Crumbs srvData = {{"/", "/"}, {"srv", "/srv"}, {"data", "/srv/data"}};
    EXPECT_EQ(pathCrumbs("/srv/data"), srvData);
    EXPECT_EQ(pathCrumbs("//srv//data/"), srvData);
    EXPECT_EQ(pathCrumbs("srv/data"), srvData);
    EXPECT_EQ(pathCrumbs("/a b/it's"),
              (Crumbs{{"/", "/"}, {"a b", "/a b"}, {"it's", "/a b/it's"}}));
}

}  // namespace
}  // namespace quorvel
