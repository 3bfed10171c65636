#include <giomm/init.h>
#include <gtest/gtest.h>

#include "ui/files/FileRowsModel.h"

namespace quorvel {
namespace {

FileEntry named(std::string name) {
    FileEntry entry;
    entry.directoryPath = "/srv";
    entry.name = std::move(name);
    return entry;
}

std::string nameAt(const Glib::RefPtr<Gio::ListModel>& list, guint position) {
    const auto* entry = FileRowsModel::entryOf(list->get_object(position));
    return entry ? entry->name : "(none)";
}

// Rows are made when asked for, in the table's order; one the list still holds after the
// table moved on reads the entry it was made for, never whatever took its place.
TEST(FileRowsModel, MakesRowsOnDemandThatOutliveTheirListing) {
    // Wrapping the rows needs the bindings' type tables, which no application made yet when
    // this test runs first or alone.
    Gio::init();
    FileRowsModel rows;
    const auto& list = rows.listModel();
    std::vector<std::tuple<guint, guint, guint>> changes;
    list->signal_items_changed().connect(
        [&](guint at, guint removed, guint added) { changes.emplace_back(at, removed, added); });

    rows.table().show(FileListing::make({named("b"), named("a")}), {});
    rows.rowsReplaced(0);
    ASSERT_EQ(list->get_n_items(), 2u);
    EXPECT_EQ(nameAt(list, 0), "a");
    EXPECT_EQ(nameAt(list, 2), "(none)");
    const auto held = list->get_object(0);

    rows.table().show(FileListing::make({named("c")}), {});
    rows.rowsReplaced(2);
    EXPECT_EQ((changes.back()), (std::tuple<guint, guint, guint>{0, 2, 1}));
    EXPECT_EQ(nameAt(list, 0), "c");
    ASSERT_TRUE(FileRowsModel::entryOf(held));
    EXPECT_EQ(FileRowsModel::entryOf(held)->name, "a");

    const auto probe = FileRowsModel::probeRow();
    EXPECT_TRUE(FileRowsModel::isProbeRow(probe->gobj()));
    EXPECT_FALSE(FileRowsModel::isProbeRow(held->gobj()));
    EXPECT_FALSE(FileRowsModel::entryOf(probe));
}

// The places that old and new rows share are told as unchanged, so the list keeps their
// widgets; the rows it shows there take the entries now at their places, and any row not
// shown keeps its entry. A shown row that the change takes away makes it a change of all
// rows: the list would keep that row's widget on screen.
TEST(FileRowsModel, KeepsTheSharedPlacesAndMovesTheirShownRows) {
    Gio::init();
    FileRowsModel rows;
    const auto& list = rows.listModel();
    std::vector<std::tuple<guint, guint, guint>> changes;
    list->signal_items_changed().connect(
        [&](guint at, guint removed, guint added) { changes.emplace_back(at, removed, added); });
    rows.table().show(FileListing::make({named("a"), named("b"), named("c")}), {});
    rows.rowsReplaced(0);
    const auto first = list->get_object(0);
    const auto notShown = list->get_object(1);
    const auto third = list->get_object(2);

    rows.table().show(FileListing::make({named("x"), named("y")}), {});
    const auto moved = rows.rowsReplacedKeepingWidgets(3, {{first->gobj(), 0}, {first->gobj(), 0}});
    EXPECT_EQ(moved, (std::vector<GObject*>{first->gobj()}));
    EXPECT_EQ((changes.back()), (std::tuple<guint, guint, guint>{2, 1, 0}));
    EXPECT_EQ(FileRowsModel::entryOf(first)->name, "x");
    EXPECT_EQ(FileRowsModel::entryOf(notShown)->name, "b");
    EXPECT_EQ(FileRowsModel::entryOf(third)->name, "c");
    EXPECT_EQ(nameAt(list, 1), "y");

    // Growing adds at the end; the same count changes nothing but the moved rows.
    rows.table().show(FileListing::make({named("p"), named("q"), named("r"), named("s")}), {});
    rows.rowsReplacedKeepingWidgets(2, {{first->gobj(), 0}});
    EXPECT_EQ((changes.back()), (std::tuple<guint, guint, guint>{2, 0, 2}));
    EXPECT_EQ(FileRowsModel::entryOf(first)->name, "p");
    const auto count = changes.size();
    rows.table().show(FileListing::make({named("t"), named("u"), named("v"), named("w")}), {});
    rows.rowsReplacedKeepingWidgets(4, {{first->gobj(), 0}});
    EXPECT_EQ(changes.size(), count);
    EXPECT_EQ(FileRowsModel::entryOf(first)->name, "t");
    EXPECT_EQ(nameAt(list, 3), "w");

    // A row shown at the end goes: every row is new, none moved.
    const auto last = list->get_object(3);
    rows.table().show(FileListing::make({named("m")}), {});
    EXPECT_TRUE(
        rows.rowsReplacedKeepingWidgets(4, {{first->gobj(), 0}, {last->gobj(), 3}}).empty());
    EXPECT_EQ((changes.back()), (std::tuple<guint, guint, guint>{0, 4, 1}));
    EXPECT_EQ(FileRowsModel::entryOf(first)->name, "t");
    EXPECT_EQ(nameAt(list, 0), "m");
}

}  // namespace
}  // namespace quorvel
