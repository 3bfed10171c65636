/*
 * Checks that PlacedLines, shown a new list of sidebar lines, keeps the list-model places both
 * lists hold and announces only the rest through items-changed. Each case shows the old list,
 * takes a place for every old position, shows the new list, then compares the announced changes,
 * the item count and what each old place now shows.
 */
#include <glibmm/init.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/sidebar/PlacedLines.h"

using namespace quorvel;

namespace {

using Change = std::tuple<guint, guint, guint>;

// Lines named by letters; the same letter is the same line in every list.
struct Letters {
    // Each letter's item is made on first use and reused after, so "abc" and then "axc" share the
    // items for a and c; one Letters per case keeps the two lists of that case comparable.
    std::vector<SidebarLine> lines(const std::string& letters) {
        std::vector<SidebarLine> result;
        for (char letter : letters) {
            auto& item = items[letter];
            if (!item) item = SidebarItem::message(std::string(1, letter));
            result.emplace_back(item);
        }
        return result;
    }
    std::map<char, Glib::RefPtr<SidebarItem>> items;
};

struct PlacedCase {
    const char* label;
    std::string before;
    std::string after;
    std::vector<Change> announced;
    // For each place held at the old positions: the letter it shows after, or '-' when its
    // place was taken away.
    std::string placesShow;
};

// In the longer-list case the old places hold a, b, z; b's place shows x in place, two places
// enter at position 2, announced as {2, 0, 2}, and z's place moves to position 4, so the old
// places read "axz".
const std::vector<PlacedCase> kCases = {
    {"a middle of the same length changes in place", "abcde", "axyze", {}, "axyze"},
    {"a shorter list keeps the first places and drops the rest",
     "abcde",
     "ax",
     {{2, 3, 0}},
     "ax---"},
    {"a longer list adds places before the common end", "abz", "axywz", {{2, 0, 2}}, "axz"},
    {"a line taken out of the middle takes its place with it", "abcd", "acd", {{1, 1, 0}}, "a-cd"},
    {"identical lists announce nothing", "abc", "abc", {}, "abc"},
};

}  // namespace

TEST(PlacedLines, KeepsThePlacesBothListsHaveAndAnnouncesTheRest) {
    Glib::init();
    for (const auto& c : kCases) {
        Letters letters;
        PlacedLines placed(std::make_shared<SidebarRowItems>());
        placed.show(std::make_shared<const PlacedLines::Lines>(letters.lines(c.before)));
        std::vector<Change> announced;
        // Connected after the first show, so only the changes made by the second show are
        // recorded.
        placed.listModel()->signal_items_changed().connect(
            [&](guint at, guint removed, guint added) {
                announced.emplace_back(at, removed, added);
            });
        std::vector<PlacedLines::Place> places;
        for (guint i = 0; i < c.before.size(); ++i)
            places.emplace_back(
                static_cast<GObject*>(g_list_model_get_item(placed.listModel()->gobj(), i)));
        // The list asks twice for a place it holds: it gets the same place.
        PlacedLines::Place again(
            static_cast<GObject*>(g_list_model_get_item(placed.listModel()->gobj(), 0)));
        EXPECT_EQ(again.get(), places[0].get()) << c.label;

        placed.show(std::make_shared<const PlacedLines::Lines>(letters.lines(c.after)));

        EXPECT_EQ(announced, c.announced) << c.label;
        EXPECT_EQ(placed.get_n_items(), c.after.size()) << c.label;
        std::string shown;
        for (const auto& place : places) {
            const auto* line = placed.line(place.get());
            shown += line ? placed.item(*line)->text() : "-";
            if (line) {
                // A kept place's position must point into lines() at the very line that line()
                // returned for it.
                EXPECT_EQ(&placed.lines()[*PlacedLines::position(place.get())], line);
            }
        }
        EXPECT_EQ(shown, c.placesShow) << c.label;
    }
}
