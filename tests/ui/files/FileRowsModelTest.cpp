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

}  // namespace
}  // namespace quorvel
