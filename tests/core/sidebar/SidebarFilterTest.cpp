#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "SidebarFixture.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Hosts whose one field holds the text that the filters below look for.
void addFilterHosts(SidebarFixture& f) {
    auto webservers = f.addGroup("Webservers");
    f.addHost("Web-1");
    f.addHost("mail", "m.example", std::string("webadmin"));
    f.addHost("box", "b.example", std::nullopt, webservers);
    f.addHost("legacy", "l.example", std::nullopt, nullptr, "old WEB frontend");
    f.addHost("Café", "c.example");
    f.addHost("db", "d.example", std::string("root"), nullptr, "", 2222);
    f.addHost("two words", "t.example");
}

std::vector<std::string> matchingHostNames(SidebarFixture& f, const std::string& filter) {
    f.sidebar().setFilter(filter);
    std::vector<std::string> names;
    for (const auto& host : f.sidebar().filteredHosts()) names.push_back(host->name());
    return names;
}

}  // namespace

TEST(SidebarFilterTest, HostMatches) {
    SidebarFixture f;
    addFilterHosts(f);
    struct Case {
        std::string filter;
        std::vector<std::string> expected;  // query order
    } cases[] = {
        {"web", {"Web-1", "box", "legacy", "mail"}},  // name, group, notes, user name
        {"cafe", {"Café"}},                           // accents ignored
        {"CAFÉ", {"Café"}},
        {"root@d.ex", {"db"}},           // the destination as a whole
        {" ", {"legacy", "two words"}},  // a single blank filters
        {"web ", {"legacy"}},            // not trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchingHostNames(f, c.filter), c.expected) << "“" << c.filter << "”";
}

// The endpoint is matched as its row shows it: with the port when it is not 22, without
// it otherwise.
TEST(SidebarFilterTest, HostMatchesEndpointAsShown) {
    SidebarFixture f;
    f.addHost("db-alt", "db1", std::string("admin"), nullptr, "", 2222);
    f.addHost("db-main", "db1", std::string("admin"));
    f.addHost("web", "w.example", std::nullopt, nullptr, "", 8022);
    struct Case {
        std::string filter;
        std::vector<std::string> expected;  // query order
    } cases[] = {
        {"2222", {"db-alt"}},
        {":2222", {"db-alt"}},
        {"db1:2222", {"db-alt"}},
        {"admin@db1:2222", {"db-alt"}},
        {"db1:22", {"db-alt"}},  // the default port is not shown, so not matched
        {":22", {"db-alt"}},
        {"db1", {"db-alt", "db-main"}},
        {"example:8022", {"web"}},
        {"db1:8022", {}},
        {"2223", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchingHostNames(f, c.filter), c.expected) << "“" << c.filter << "”";
}

TEST(SidebarFilterTest, FilteredListIgnoresSectionsAndRecent) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    for (auto name : {"a1", "a2", "a3", "b1", "b2", "b3"}) f.addHost(name, "h", std::nullopt, prod);
    f.sidebar().hosts()[5]->setLastUsedAt(minutesAfterBase(1));
    f.sidebar().setExpanded("Prod", false);
    f.sidebar().setFilter("b");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:b1", "H:b2", "H:b3"}));
}

// Lines made for one key serve the next keys that match the same hosts, but never once the
// store changed.
TEST(SidebarFilterTest, FilteredLinesFollowTheStore) {
    SidebarFixture f;
    f.addHost("a1");
    auto a2 = f.addHost("a2");
    f.addHost("b1");
    f.sidebar().setFilter("h");  // every host, by its address
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:a2", "H:b1"}));
    f.addHost("c1");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:a2", "H:b1", "H:c1"}));
    f.sidebar().setFilter("a");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:a2"}));
    a2->setName("z2");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1"}));
    f.sidebar().setFilter("a1");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1"}));
    f.sidebar().setFilter("h");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:b1", "H:c1", "H:z2"}));
    f.context().remove(a2);
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:b1", "H:c1"}));
}

// The rows of a filter that every host matches are made ahead, in idle time; a key typed
// between a change and its delivery must not leave the changed host's old row on screen.
TEST(SidebarFilterTest, EveryHostRowsAreRedrawnAfterAChange) {
    SidebarFixture f;
    f.addHost("a1");
    auto b1 = f.addHost("b1");
    f.sidebar().setFilter("h");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:b1"}));
    const auto before = f.sidebar().items()->get_item(1);
    b1->setNotes("moved");
    f.sidebar().setFilter("");
    f.sidebar().setFilter("h");  // before the change is delivered
    std::vector<std::pair<guint, guint>> announced;
    f.sidebar().items()->signal_items_changed().connect(
        [&](guint position, guint removed, guint) { announced.emplace_back(position, removed); });
    EXPECT_EQ(f.lines(), std::vector<std::string>({"H:a1", "H:b1"}));
    EXPECT_NE(f.sidebar().items()->get_item(1), before);
    const bool rowAnnounced = std::ranges::any_of(announced, [](const auto& change) {
        return change.first <= 1 && 1 < change.first + change.second;
    });
    EXPECT_TRUE(rowAnnounced) << "the changed row is not drawn again";
}

// The first key typed after a start or a change finds the search index and every host's rows
// made, in idle turns, before any filter asked for them.
TEST(SidebarFilterTest, IdleTurnsPrepareTheFilter) {
    SidebarFixture f;
    addFilterHosts(f);
    SidebarFixture::pumpMainLoop();
    auto& library = f.sidebar().library();
    EXPECT_TRUE(library.filterReady());
    f.addHost("late");
    EXPECT_FALSE(library.filterReady());
    SidebarFixture::pumpMainLoop();
    EXPECT_TRUE(library.filterReady());
    EXPECT_EQ(matchingHostNames(f, "late"), std::vector<std::string>{"late"});
}

TEST(SidebarFilterTest, SnippetMatches) {
    SidebarFixture f;
    f.uiState().setSidebarTab(SidebarTab::snippets);
    f.addSnippet("Git status", "git status");
    f.addSnippet("Log", "git log --oneline");
    f.addSnippet("Push", "p", "ask GIT admin first");
    f.addSnippet("Résumé", "cat cv.txt");
    f.addSnippet("Other", "ls");
    f.sidebar().setFilter("git");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"N:Git status", "N:Log", "N:Push"}));
    f.sidebar().setFilter("resume");
    EXPECT_EQ(f.lines(), std::vector<std::string>({"N:Résumé"}));
}

TEST(SidebarFilterTest, ReturnOpensFirstMatchingHost) {
    SidebarFixture f;
    f.addHost("web-b");
    f.addHost("web-a");
    f.addHost("db");
    f.sidebar().submitFilter();
    EXPECT_TRUE(f.openedHosts.empty()) << "an empty filter does nothing";
    f.sidebar().setFilter("nothing");
    f.sidebar().submitFilter();
    EXPECT_TRUE(f.openedHosts.empty());
    EXPECT_EQ(f.sidebar().filter(), "nothing") << "no match keeps the text";
    f.sidebar().setFilter("web");
    f.sidebar().submitFilter();
    EXPECT_EQ(f.openedHosts, std::vector<std::string>{"web-a"});
    EXPECT_EQ(f.sidebar().filter(), "");
}

TEST(SidebarFilterTest, ReturnTypesFirstMatchingSnippet) {
    SidebarFixture f;
    f.uiState().setSidebarTab(SidebarTab::snippets);
    auto cleanup = f.addSnippet("disk cleanup", "rm -rf /tmp/cache");
    auto usage = f.addSnippet("Disk usage", "du -sh .");
    int filterChanges = 0;
    f.sidebar().signal_filter_changed().connect([&] { ++filterChanges; });
    f.sidebar().setFilter("disk");
    f.sidebar().submitFilter();
    EXPECT_EQ(f.typedTexts, std::vector<std::string>{"du -sh ."})
        << "capitals sort first in title order";
    EXPECT_TRUE(usage->lastUsedAt());
    EXPECT_FALSE(cleanup->lastUsedAt());
    EXPECT_EQ(f.sidebar().filter(), "");
    EXPECT_EQ(filterChanges, 2);
}

TEST(SidebarFilterTest, EscapeEmptiesFilterAndLeavesField) {
    SidebarFixture f;
    std::vector<bool> focus;
    f.sidebar().signal_filter_focus_requested().connect(
        [&](bool value) { focus.push_back(value); });
    f.sidebar().cancelFilter();
    f.sidebar().setFilter("x");
    f.sidebar().cancelFilter();
    EXPECT_EQ(f.sidebar().filter(), "");
    EXPECT_EQ(focus, std::vector<bool>({false, false}));
}
