/*
 * Drives the sidebar model through a SidebarFixture and compares the flat list of prefixed lines
 * it renders after each change, on both the hosts and snippets tabs. One table-driven test gives
 * hosts and snippets the same last-use times and expects both Recent lists to match. The other
 * tests build their data step by step and cover empty and no-match messages, how groups are
 * ordered, where the keyboard enters the list, context menu actions, how the filter and tabs
 * interact, queued editor requests, a detached sidebar and snippet subtitles. Each test makes its
 * own fixture, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "SidebarFixture.h"
#include "core/sidebar/RecentItems.h"
#include "core/sidebar/SidebarItem.h"
#include "core/store/Snippet.h"

using namespace quorvel;
using namespace quorvel::test;
using Lines = std::vector<std::string>;

namespace {

// One Recent scenario, traced through the table: Recent stays empty up to five items, while from
// six items on it shows the used ones only, at most five, latest first.
struct RecentCase {
    const char* label;
    // Index i is the item named itemName(i); a value is minutes after the fixture's base time, and
    // nullopt leaves the item never used.
    std::vector<std::optional<int>> usedAt;  // per item a..g in query order: minutes, or never
    std::vector<std::string> expected;       // the Recent section, in order
};

// Worked case "seven, two used": b at minute 9 and e at minute 3 give {"b", "e"}, the later first.
// In "equal dates keep query order", b and d both at 4 keep their query order ahead of f at 1.
const std::vector<RecentCase> kRecentCases = {
    {"five used: none", {1, 2, 3, 4, 5}, {}},
    {"sixth never used: five, latest first",
     {1, 2, 3, 4, 5, std::nullopt},
     {"e", "d", "c", "b", "a"}},
    {"seven, two used",
     {std::nullopt, 9, std::nullopt, std::nullopt, 3, std::nullopt, std::nullopt},
     {"b", "e"}},
    {"equal dates keep query order",
     {std::nullopt, 4, std::nullopt, 4, std::nullopt, 1},
     {"b", "d", "f"}},
    {"six used: latest five", {6, 5, 4, 3, 2, 1}, {"a", "b", "c", "d", "e"}},
    {"six, none used",
     {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
     {}},
};

// Gives 0 → "a", 1 → "b", and so on; the table never has more than seven items, so names stay
// single letters.
std::string itemName(std::size_t i) { return std::string(1, static_cast<char>('a' + i)); }

}  // namespace

TEST(SidebarListTest, RecentRuleForHostsAndSnippets) {
    for (const auto& c : kRecentCases) {
        // A fresh fixture per case, so items from earlier cases don't count toward the six-item
        // threshold.
        SidebarFixture f;
        for (std::size_t i = 0; i < c.usedAt.size(); ++i) {
            auto host = f.addHost(itemName(i));
            // Host and snippet share a name and a time, so one expected list checks both
            // recentHosts and recentSnippets.
            auto snippet = f.addSnippet(itemName(i));
            if (c.usedAt[i]) {
                host->setLastUsedAt(minutesAfterBase(*c.usedAt[i]));
                snippet->setLastUsedAt(minutesAfterBase(*c.usedAt[i]));
            }
        }
        std::vector<std::string> hosts, snippets;
        for (const auto& host : f.sidebar().recentHosts()) hosts.push_back(host->name());
        for (const auto& snippet : f.sidebar().recentSnippets())
            snippets.push_back(snippet->title());
        // The label names the failing case, since all cases run inside one test.
        EXPECT_EQ(hosts, c.expected) << c.label;
        EXPECT_EQ(snippets, c.expected) << c.label;
    }
}

TEST(SidebarListTest, HostListForms) {
    SidebarFixture f;
    // With no hosts the list is a single message line, and a filter doesn't turn it into a
    // no-match message.
    EXPECT_EQ(f.lines(), Lines({"M:Add a host with the + button"}));
    f.sidebar().setFilter("x");
    EXPECT_EQ(f.lines(), Lines({"M:Add a host with the + button"}));
    f.sidebar().setFilter("");

    auto prod = f.addGroup("Prod");
    // An empty group shows a placeholder line under its header.
    EXPECT_EQ(f.lines(), Lines({"G:Prod", "P:Drag hosts here"})) << "a group without hosts";
    f.sidebar().setFilter("db ");
    // The filter is echoed exactly as typed, trailing space included, inside curly quotes.
    EXPECT_EQ(f.lines(), Lines({"M:No hosts match “db ”"})) << "filter kept as typed";
    f.sidebar().setFilter("");

    f.addHost("web", "h", std::nullopt, prod);
    f.addHost("Zeta");
    f.addHost("alpha");
    // Once a group exists, ungrouped hosts get their own header and sort by code point, so "Zeta"
    // (Z is 0x5A) precedes "alpha" (a is 0x61).
    EXPECT_EQ(f.lines(), Lines({"G:Prod", "H:web", "G:Ungrouped", "H:Zeta", "H:alpha"}))
        << "Ungrouped in plain code-point order";
}

TEST(SidebarListTest, NoGroupsRecentThenAllHosts) {
    SidebarFixture f;
    for (auto name : {"a", "b", "c", "d", "e"}) f.addHost(name);
    // Five ungrouped, unused hosts give a plain list with no headers.
    EXPECT_EQ(f.lines(), Lines({"H:a", "H:b", "H:c", "H:d", "H:e"}));
    // A sixth host that has been used brings in the Recent and All Hosts headers; f appears in
    // both sections.
    f.addHost("f")->setLastUsedAt(minutesAfterBase(1));
    EXPECT_EQ(f.lines(),
              Lines({"S:Recent", "H:f", "S:All Hosts", "H:a", "H:b", "H:c", "H:d", "H:e", "H:f"}));
    EXPECT_TRUE(f.itemsAreDistinct());
}

TEST(SidebarListTest, GroupsWithRecentAndEveryHostGrouped) {
    SidebarFixture f;
    auto lab = f.addGroup("lab");
    auto prod = f.addGroup("Prod");
    for (auto name : {"a", "b", "c"}) f.addHost(name, "h", std::nullopt, prod);
    for (auto name : {"d", "e", "f"}) f.addHost(name, "h", std::nullopt, lab);
    // hosts()[4] is e here, as the expected Recent line shows; the host is reached through the
    // context by its id.
    f.context().model<SSHHost>(f.sidebar().hosts()[4]->id())->setLastUsedAt(minutesAfterBase(3));
    // lab precedes Prod here, unlike the code-point order of ungrouped hosts. Every host has a
    // group, so there is no Ungrouped header.
    EXPECT_EQ(f.lines(), Lines({"S:Recent", "H:e", "G:lab", "H:d", "H:e", "H:f", "G:Prod", "H:a",
                                "H:b", "H:c"}))
        << "groups in localized order, no Ungrouped section";
}

// The keyboard enters the list past section titles, on the first line that answers keys.
TEST(SidebarListTest, TheKeyboardEntersOnTheFirstLineThatAnswersKeys) {
    SidebarFixture f;
    // keyboardEntryLine gives an index into lines(), or nothing, which is shown as "none".
    auto entry = [&f] {
        auto line = f.sidebar().keyboardEntryLine();
        return line ? f.lines().at(*line) : std::string("none");
    };
    EXPECT_EQ(entry(), "M:Add a host with the + button") << "only a message";
    auto a = f.addHost("a");
    a->setLastUsedAt(minutesAfterBase(1));
    EXPECT_EQ(entry(), "H:a") << "after Recent";
    f.sidebar().setFilter("zz");
    EXPECT_EQ(entry(), "M:No hosts match “zz”");
    f.sidebar().setFilter("");
    auto prod = f.addGroup("Prod");
    // Clearing a's last use and adding a grouped host puts a group header first, and that header
    // is the entry line.
    a->setLastUsedAt(std::nullopt);
    f.addHost("b", "h", std::nullopt, prod);
    EXPECT_EQ(entry(), "G:Prod") << "a group header";
    f.uiState().setSidebarTab(SidebarTab::snippets);
    f.addSnippet("s")->setLastUsedAt(minutesAfterBase(2));
    EXPECT_EQ(entry(), "N:s") << "snippets, after Recent";
}

TEST(SidebarListTest, SnippetListForms) {
    SidebarFixture f;
    f.uiState().setSidebarTab(SidebarTab::snippets);
    EXPECT_EQ(f.lines(), Lines({"M:Save commands you use often with the + button"}));
    for (auto title : {"beta", "Alpha", "alpha"}) f.addSnippet(title);
    // Alpha comes before alpha, and both come before beta.
    EXPECT_EQ(f.lines(), Lines({"N:Alpha", "N:alpha", "N:beta"}));
    for (auto title : {"d", "e"}) f.addSnippet(title);
    // The sixth snippet is the first one used, which brings in the Recent section.
    f.addSnippet("f")->setLastUsedAt(minutesAfterBase(1));
    EXPECT_EQ(f.lines(), Lines({"S:Recent", "N:f", "S:All Snippets", "N:Alpha", "N:alpha", "N:beta",
                                "N:d", "N:e", "N:f"}));
    EXPECT_TRUE(f.itemsAreDistinct());
    f.sidebar().setFilter("zzz");
    EXPECT_EQ(f.lines(), Lines({"M:No snippets match “zzz”"}));
}

TEST(SidebarListTest, EditsAndDeletesRedrawAtTheEndOfTheTurn) {
    SidebarFixture f;
    auto host = f.addHost("one");
    f.addHost("two");
    EXPECT_EQ(f.lines(), Lines({"H:one", "H:two"}));
    // Renaming re-sorts the list: "zero" now follows "two".
    host->setName("zero");
    EXPECT_EQ(f.lines(), Lines({"H:two", "H:zero"}));
    f.context().remove(host);
    EXPECT_EQ(f.lines(), Lines({"H:two"}));
}

TEST(SidebarListTest, SnippetMenuInsertsCopiesAndDeletes) {
    SidebarFixture f;
    // The command ends in a space, so the copy and paste checks below compare exact text.
    auto snippet = f.addSnippet("Disk", "df -h ");
    auto menu = f.sidebar().snippetContextMenu(snippet);
    ASSERT_EQ(menu.size(), 5u);
    menu[1].run();  // Copy Command
    EXPECT_EQ(f.copiedTexts, std::vector<std::string>{"df -h "});
    // Copying leaves the snippet unused, while inserting it into the terminal sets lastUsedAt.
    EXPECT_FALSE(snippet->lastUsedAt());
    menu[0].run();  // Insert in Terminal
    EXPECT_EQ(f.typedTexts, std::vector<std::string>{"df -h "});
    EXPECT_TRUE(snippet->lastUsedAt());
    // The last menu entry is the destructive one, and running it removes the snippet.
    EXPECT_TRUE(menu[4].destructive);
    menu[4].run();
    EXPECT_TRUE(f.sidebar().snippets().empty());
}

TEST(SidebarListTest, TabSwitchClearsFilterAndFocusTokenFocuses) {
    SidebarFixture f;
    int focusRequests = 0;
    // Counts only the emissions that ask for focus.
    f.sidebar().signal_filter_focus_requested().connect(
        [&](bool focus) { focusRequests += focus ? 1 : 0; });
    f.sidebar().setFilter("web");
    // Selecting the tab that is already shown keeps the filter.
    f.uiState().setSidebarTab(SidebarTab::hosts);
    EXPECT_EQ(f.sidebar().filter(), "web") << "same tab keeps the filter";
    f.sidebar().newHost();
    EXPECT_EQ(f.sidebar().filter(), "web") << "New Host… on the hosts tab keeps the filter";
    // newSnippet switches to the snippets tab, which clears the filter, and starts snippet
    // creation.
    f.sidebar().newSnippet();
    EXPECT_EQ(f.sidebar().filter(), "");
    EXPECT_EQ(f.uiState().sidebarTab(), SidebarTab::snippets);
    EXPECT_TRUE(f.uiState().creatingSnippet());
    // Each call emits its own request, so two calls give two.
    f.uiState().focusSidebarFilter();
    f.uiState().focusSidebarFilter();
    EXPECT_EQ(focusRequests, 2);
}

TEST(SidebarListTest, EditorRequestsWaitTheirTurn) {
    SidebarFixture f;
    auto host = f.addHost("web");
    // The group request is made first but comes out second; the host editor is served before it.
    f.sidebar().newGroup();
    f.sidebar().editHost(host);
    auto first = f.sidebar().pendingEditor();
    EXPECT_EQ(first.kind, SidebarModel::EditorKind::host);
    EXPECT_EQ(first.host, host);
    // Closing the editor that is showing releases the next one in line.
    f.sidebar().editorClosed(first);
    auto second = f.sidebar().pendingEditor();
    ASSERT_EQ(second.kind, SidebarModel::EditorKind::group);
    EXPECT_EQ(second.groupTask->id(), "create");
    // newGroup was called without a host, so the create task adopts nothing.
    EXPECT_EQ(second.groupTask->adopting(), nullptr);
    f.sidebar().editorClosed(second);
    EXPECT_EQ(f.sidebar().pendingEditor().kind, SidebarModel::EditorKind::none);
    EXPECT_FALSE(f.uiState().groupEditor());
}

// A closing window's sidebar may be held a little longer than the window and its state.
TEST(SidebarListTest, ADetachedSidebarFollowsNeitherTheStoreNorTheStateItLeft) {
    SidebarFixture f;
    f.addHost("web1");
    auto window = std::make_unique<WindowUIState>();
    auto sidebar = f.makeSidebar(*window);
    SidebarFixture::pumpMainLoop();
    const auto linesBefore = sidebar->items()->get_n_items();
    // The sidebar is detached before its WindowUIState is destroyed; the rest of the test relies
    // on uiState() still answering after window.reset().
    sidebar->detach();
    window.reset();

    f.addHost("web2");
    SidebarFixture::pumpMainLoop();
    // A host added to the store no longer changes the detached list.
    EXPECT_EQ(sidebar->items()->get_n_items(), linesBefore);
    sidebar->setFilter("web");
    EXPECT_EQ(sidebar->filter(), "web");
    EXPECT_EQ(sidebar->uiState().sidebarTab(), SidebarTab::hosts);
}

// A snippet's row shows the first line of its command that says something, however the command
// starts.
TEST(SidebarListTest, SnippetSubtitleIsTheFirstLineWithText) {
    struct Case {
        const char* command;
        const char* subtitle;
    };
    // Blank lines, including whitespace-only ones and "\r\n" endings, are skipped, and the first
    // line with text is kept whole with its leading spaces. A line holding only U+3000 counts as
    // blank, while a line starting with U+00A0 is kept. An empty command or one made only of
    // newlines gives "".
    for (const auto& c : {Case{"df -h", "df -h"}, Case{"\ndf -h\nfree", "df -h"},
                          Case{"\r\n \t\n  cd /srv\r\nls", "  cd /srv"},
                          Case{"\u3000\n\u00a0ls", "\u00a0ls"}, Case{"", ""}, Case{"\n\n", ""}}) {
        Snippet snippet("Title", c.command, "");
        EXPECT_EQ(SidebarItem::snippetSubtitle(snippet), c.subtitle) << c.command;
    }
}
