/*
 * Checks that SearchIndex's key-by-key narrowing, matchingItems, finds for every filter what a
 * search over all entries finds: freshMatches turns the per-entry flags of matches into ascending
 * entry positions, and each filter of the typed and erased sequences is compared against it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/sidebar/SearchIndex.h"

using namespace quorvel;

namespace {

std::vector<std::uint32_t> freshMatches(const SearchIndex& index, const std::string& filter) {
    std::vector<std::uint32_t> places;
    const auto matched = index.matches(filter);
    for (std::uint32_t i = 0; i < matched.size(); ++i)
        if (matched[i]) places.push_back(i);
    return places;
}

}  // namespace

// Typing narrows the search to the previous matches; whatever the keys, each must find what a
// search from scratch finds, including texts whose collation does not grow with the filter.
TEST(SearchIndexTest, KeyByKeyFindsWhatAFreshSearchFinds) {
    // Blank fields, an empty entry and "caf" beside "Café" give entries with nothing to match, and
    // accented and plain spellings side by side.
    const SearchIndex index({{"host-1", "host-1.example.com", "", ""},
                             {"Web-12", "w.example", "Webservers", ""},
                             {"Æsir", "a.example"},
                             {"Straße", "s.example", "", "old SS box"},
                             {"Café", "c.example"},
                             {"db", "root@d.example:2222", "", "Hosted"},
                             {},
                             {"caf", "x"}});
    // Each sequence grows, shrinks and changes case, so narrowing from the previous key is tried
    // both as the filter lengthens and as it shortens.
    const std::vector<std::vector<std::string>> sequences = {
        {"h", "ho", "hos", "host", "host-", "host-1", "host-12", "host-1", "host", "h", ""},
        {"a", "ae", "aes", "ae", "a"},
        {"s", "ss", "ssb", "ss", "s"},
        {"c", "ca", "caf", "cafe", "café", "caf", "CAF", "CAFE"},
        {"W", "We", "Web", "web-1", "web-12", "web-123", "web-12"},
        {"2", "22", "222", "2222", "22222"},
        {"é", "éx", "e", "ex"},
        {"o", "ol", "old", "old ", "old s", "old ss"},
    };
    for (const auto& keys : sequences) {
        for (const auto& filter : keys)
            EXPECT_EQ(index.matchingItems(filter), freshMatches(index, filter))
                << "\"" << filter << "\" after \"" << keys.front() << "\"…";
    }
}
