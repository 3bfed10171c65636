/*
 * Checks how the sidebar groups hosts: collapsed groups stored under "collapsedHostGroups" in the
 * defaults and seen by every window, drags recorded by HostReference::itemProvider and dropped on
 * headers or rows, the group and item menus, and deletions that wait as pending offers until
 * committed or undone. Most tests build a SidebarFixture, change the store or the sidebar, then
 * compare the lines the fixture reads back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SidebarFixture.h"
#include "core/sidebar/HostReference.h"

using namespace quorvel;
using namespace quorvel::test;
using Lines = std::vector<std::string>;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Reads the stored value as data and parses it as JSON, or gives null when nothing is stored.
nlohmann::json storedCollapsedSet(UserDefaults& defaults) {
    auto data = defaults.data("collapsedHostGroups");
    if (!data) return nullptr;
    return nlohmann::json::parse(data->begin(), data->end());
}

}  // namespace

TEST(SidebarGroupsTest, CollapsedSectionsStoredAsJsonArrayAndRestored) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    f.addHost("web", "h", std::nullopt, prod);
    f.addHost("loose");
    EXPECT_FALSE(f.defaults().contains("collapsedHostGroups"))
        << "nothing stored before the first toggle";

    f.sidebar().setExpanded("Prod", false);
    // The empty name stands for the Ungrouped section; the stored array lists it before "Prod".
    f.sidebar().setExpanded("", false);
    EXPECT_EQ(storedCollapsedSet(f.defaults()), nlohmann::json::parse(R"(["", "Prod"])"));
    // A collapsed group shows its header only, so neither host appears.
    EXPECT_EQ(f.lines(), Lines({"G-:Prod", "G-:Ungrouped"}));

    // Another window, and the same defaults file read afresh, show the same state.
    WindowUIState otherWindow;
    auto other = f.makeSidebar(otherWindow);
    EXPECT_FALSE(other->isExpanded("Prod"));
    // A UserDefaults opened afresh on the same path reads the same array, so the toggle reached
    // the file.
    UserDefaults reread(f.defaults().path());
    EXPECT_EQ(storedCollapsedSet(reread), nlohmann::json::parse(R"(["", "Prod"])"));

    f.sidebar().setExpanded("", true);
    // Expanding Ungrouped brings back its host while Prod stays collapsed.
    EXPECT_EQ(f.lines(), Lines({"G-:Prod", "G:Ungrouped", "H:loose"}));
}

TEST(SidebarGroupsTest, CollapsedStateFollowsTheName) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    f.sidebar().setExpanded("Prod", false);
    // The collapsed set holds names: under its new name the group shows expanded, empty and with
    // its placeholder, and the old name collapses it again.
    prod->setName("Production");
    EXPECT_EQ(f.lines(), Lines({"G:Production", "P:Drag hosts here"}));
    prod->setName("Prod");
    EXPECT_EQ(f.lines(), Lines({"G-:Prod"}));
}

TEST(SidebarGroupsTest, UnreadableCollapsedDataMeansAllExpanded) {
    // None of these is an array of names, so every group reads as expanded, and the first toggle
    // replaces the stored value with just ["Lab"].
    for (std::string stored : {"not json", "{\"a\":1}", "[1, 2]", ""}) {
        SidebarFixture f;
        f.defaults().setData("collapsedHostGroups", bytes(stored));
        f.addGroup("Prod");
        f.addGroup("Lab");
        EXPECT_TRUE(f.sidebar().isExpanded("Prod")) << stored;
        f.sidebar().setExpanded("Lab", false);
        EXPECT_EQ(storedCollapsedSet(f.defaults()), nlohmann::json::parse(R"(["Lab"])")) << stored;
    }
    SidebarFixture f;
    f.defaults().setString("collapsedHostGroups", "[\"Prod\"]");
    EXPECT_TRUE(f.sidebar().isExpanded("Prod")) << "text instead of data reads as absent";
}

TEST(SidebarGroupsTest, DropTargets) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    auto lab = f.addGroup("Lab");
    auto a = f.addHost("a", "h", std::nullopt, prod);
    auto b = f.addHost("b", "h", std::nullopt, lab);
    auto c = f.addHost("c");
    auto& sidebar = f.sidebar();

    // Each step records a drag, drops it and checks the host's new group. Dropping on a row puts
    // the dragged host in the group of that row's host; drops onto the host's own group or own row
    // still succeed and change nothing.
    struct Step {
        const char* label;
        std::shared_ptr<SSHHost> dragged;
        std::function<bool()> drop;
        std::shared_ptr<HostGroup> expectedGroup;
    } steps[] = {
        {"group header", c, [&] { return sidebar.assignHosts(lab); }, lab},
        {"Ungrouped header", a, [&] { return sidebar.assignHosts(nullptr); }, nullptr},
        {"row of an ungrouped host", c, [&] { return sidebar.dropOnHostRow(a); }, nullptr},
        {"row of a host in Lab", a, [&] { return sidebar.dropOnHostRow(b); }, lab},
        {"own group header", a, [&] { return sidebar.assignHosts(lab); }, lab},
        {"own row", b, [&] { return sidebar.dropOnHostRow(b); }, lab},
    };
    for (auto& step : steps) {
        // Records the host as the one being dragged; the payload it returns is not needed here.
        HostReference::itemProvider(*step.dragged);
        EXPECT_TRUE(step.drop()) << step.label;
        EXPECT_EQ(step.dragged->group(), step.expectedGroup) << step.label;
        // Each accepted drop clears the recorded drag, which is why the last drop below is
        // refused.
        EXPECT_FALSE(draggedHostID()) << step.label;
    }
    EXPECT_FALSE(sidebar.assignHosts(prod)) << "a drop with no drag recorded is refused";
}

TEST(SidebarGroupsTest, DropFillsEmptyGroupAndRemovesPlaceholder) {
    SidebarFixture f;
    auto lab = f.addGroup("Lab");
    auto host = f.addHost("web");
    // An empty group shows a placeholder row until a host joins it.
    EXPECT_EQ(f.lines(), Lines({"G:Lab", "P:Drag hosts here", "G:Ungrouped", "H:web"}));
    HostReference::itemProvider(*host);
    EXPECT_TRUE(f.sidebar().assignHosts(lab));
    EXPECT_EQ(f.lines(), Lines({"G:Lab", "H:web"}));
}

TEST(SidebarGroupsTest, DropAcrossWindowsMovesTheLastDraggedHost) {
    SidebarFixture f;
    auto lab = f.addGroup("Lab");
    auto a = f.addHost("a");
    auto b = f.addHost("b");
    WindowUIState secondWindowState;
    auto secondWindow = f.makeSidebar(secondWindowState);

    // Only the last recorded drag counts: b's id replaces a's in the shared slot, which the second
    // window's drop reads.
    HostReference::itemProvider(*a);  // a drag that was cancelled
    std::string payload = HostReference::itemProvider(*b);
    EXPECT_EQ(nlohmann::json::parse(payload), (nlohmann::json{{"id", b->id().toString()}}));
    EXPECT_TRUE(secondWindow->assignHosts(lab));
    EXPECT_EQ(b->group(), lab);
    EXPECT_EQ(a->group(), nullptr);
}

TEST(SidebarGroupsTest, DropOfDeletedHostIsRefusedAndEmptiesSlot) {
    SidebarFixture f;
    auto lab = f.addGroup("Lab");
    auto host = f.addHost("gone");
    HostReference::itemProvider(*host);
    // The host leaves the store after its drag was recorded, so the drop finds nothing to move and
    // clears the slot.
    f.context().remove(host);
    EXPECT_FALSE(f.sidebar().assignHosts(lab));
    EXPECT_FALSE(draggedHostID());
}

TEST(SidebarGroupsTest, DeletingGroupUngroupsItsHosts) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    auto lab = f.addGroup("Lab");
    for (auto name : {"a", "b", "c"}) f.addHost(name, "h", std::nullopt, prod);
    f.addHost("d", "h", std::nullopt, lab);
    f.sidebar().setExpanded("Prod", false);

    auto menu = f.sidebar().groupMenu(prod);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[3].title, "Delete Group");
    EXPECT_TRUE(menu[3].destructive);
    // Running it moves Prod's hosts under Ungrouped and drops Prod's header; the hosts themselves
    // stay.
    menu[3].run();
    EXPECT_EQ(f.lines(), Lines({"G:Lab", "H:d", "G:Ungrouped", "H:a", "H:b", "H:c"}));
    EXPECT_EQ(f.sidebar().hosts().size(), 4u);
    EXPECT_FALSE(f.sidebar().isExpanded("Prod")) << "the stale name stays collapsed";

    f.sidebar().groupMenu(lab)[3].run();
    EXPECT_EQ(f.lines(), Lines({"H:a", "H:b", "H:c", "H:d"})) << "no groups: the plain list";
}

// A deletion from the menus leaves every list at once but reaches the store only when its
// offer is committed; undone, everything is back as it was, group memberships included.
TEST(SidebarGroupsTest, DeletionWaitsForItsOfferAndCanBeUndone) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    auto web = f.addHost("web", "h", std::nullopt, prod);
    f.addHost("db");
    WindowUIState otherState;
    // A second sidebar on the same library with no actions, to see that pending deletions hide
    // items in every window.
    SidebarModel other(f.sidebar().library(), otherState, {});
    std::vector<PendingDeletions::Id> offers;
    f.sidebar().signal_deletion_offered().connect(
        [&](PendingDeletions::Id id) { offers.push_back(id); });
    auto& pending = f.sidebar().library().pendingDeletions();

    // Delete Group emits one offer; its id is what undo and commit take below.
    f.sidebar().groupMenu(prod)[3].run();
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(pending.description(offers[0]), "Group “Prod” deleted");
    EXPECT_EQ(f.lines(), Lines({"H:db", "H:web"})) << "no groups left to show";
    EXPECT_EQ(f.sidebar().hostContextMenu(web)[2].children.size(), 1u)
        << "no Remove from Group for a group on its way out";
    // Undoing restores the header and web's membership in Prod.
    pending.undo(offers[0]);
    EXPECT_EQ(f.lines(), Lines({"G:Prod", "H:web", "G:Ungrouped", "H:db"}));
    EXPECT_EQ(web->group(), prod);

    // Index 4 of the host menu is Delete, which also waits as an offer.
    f.sidebar().hostContextMenu(web)[4].run();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(pending.description(offers[1]), "“web” deleted");
    // With web pending, Prod is empty again and shows its placeholder.
    EXPECT_EQ(f.lines(), Lines({"G:Prod", "P:Drag hosts here", "G:Ungrouped", "H:db"}));
    EXPECT_EQ(other.filteredHosts().size(), 1u) << "gone from every window's list";
    EXPECT_EQ(f.context().fetchAll<SSHHost>().size(), 2u) << "still in the store";
    pending.commit(offers[1]);
    // Once committed, the deletion is final: the undo finds nothing to restore and the store keeps
    // one host.
    pending.undo(offers[1]);
    EXPECT_EQ(f.context().fetchAll<SSHHost>().size(), 1u);
    EXPECT_EQ(f.sidebar().hosts().size(), 1u) << "an undo after the commit brings nothing back";

    auto snippet = f.addSnippet("Disk");
    // Snippet deletion goes the same way: still stored until the offer is committed.
    f.sidebar().snippetContextMenu(snippet)[4].run();
    EXPECT_EQ(f.context().fetchAll<Snippet>().size(), 1u);
    pending.commitAll();
    EXPECT_TRUE(f.context().fetchAll<Snippet>().empty()) << "quitting commits what waits";
}

TEST(SidebarGroupsTest, HostContextMenuGroupSubmenu) {
    SidebarFixture f;
    auto host = f.addHost("web");
    // Lists item titles, with "—" standing for a divider.
    auto titles = [](const SidebarMenu& menu) {
        std::vector<std::string> result;
        for (const auto& item : menu)
            result.push_back(item.kind == SidebarMenuItem::Kind::divider ? "—" : item.title);
        return result;
    };
    auto menu = f.sidebar().hostContextMenu(host);
    EXPECT_EQ(titles(menu),
              std::vector<std::string>({"Connect in New Tab", "Edit…", "Group", "—", "Delete"}));
    EXPECT_EQ(titles(menu[2].children), std::vector<std::string>({"New Group…"}));

    auto lab = f.addGroup("lab");
    // Group names come as "lab" before "Prod"; in plain byte order the capital would come first.
    f.addGroup("Prod");
    menu = f.sidebar().hostContextMenu(host);
    EXPECT_EQ(titles(menu[2].children),
              std::vector<std::string>({"lab", "Prod", "—", "New Group…"}));
    // The first group entry assigns the host to lab, after which the submenu also offers Remove
    // from Group.
    menu[2].children[0].run();
    EXPECT_EQ(host->group(), lab);
    menu = f.sidebar().hostContextMenu(host);
    EXPECT_EQ(titles(menu[2].children),
              std::vector<std::string>({"lab", "Prod", "—", "New Group…", "Remove from Group"}));
    // New Group… opens the group editor in the window state with the host to be adopted.
    menu[2].children[3].run();
    ASSERT_TRUE(f.uiState().groupEditor());
    EXPECT_EQ(f.uiState().groupEditor()->adopting(), host);
    menu[2].children[4].run();
    EXPECT_EQ(host->group(), nullptr);

    menu[0].run();
    EXPECT_EQ(f.openedHosts, std::vector<std::string>{"web"});
    // Delete takes the host out of the sidebar's hosts at once.
    menu[4].run();
    EXPECT_TRUE(f.sidebar().hosts().empty());
}

TEST(SidebarGroupsTest, WindowsShowingAllHostsFollowEveryChangeWhileAnotherFilters) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    f.addHost("web", "h", std::nullopt, prod);
    auto loose = f.addHost("loose");
    auto spare = f.addHost("spare");
    // Another window of the same program: the same library, a state of its own.
    WindowUIState secondState;
    auto second =
        std::make_unique<SidebarModel>(f.sidebar().library(), secondState, SidebarModel::Actions{});
    // Reads the second window's lines() directly: host rows by their subject's name, group headers
    // only as "G" and anything else as "?".
    auto secondLines = [&] {
        SidebarFixture::pumpMainLoop();
        Lines result;
        for (const auto& line : second->lines())
            result.push_back(line.kind() == SidebarItem::Kind::hostRow
                                 ? "H:" + static_cast<const SSHHost*>(line.subject())->name()
                             : line.kind() == SidebarItem::Kind::groupHeader ? "G"
                                                                             : "?");
        return result;
    };
    const Lines before{"G:Prod", "H:web", "G:Ungrouped", "H:loose", "H:spare"};
    EXPECT_EQ(f.lines(), before);
    EXPECT_EQ(secondLines(), Lines({"G", "H:web", "G", "H:loose", "H:spare"}));

    // Changes made while the second window filters reach both once it shows all hosts again.
    secondState.setSidebarFilter("web");
    // While the second window filters on "web", the first renames a host, collapses Prod and
    // deletes spare.
    loose->setName("alpha");
    f.sidebar().setExpanded("Prod", false);
    f.sidebar().deleteLater(spare);
    EXPECT_EQ(f.lines(), Lines({"G-:Prod", "G:Ungrouped", "H:alpha"}));
    secondState.setSidebarFilter("");
    // Back on all hosts, the second window shows all three changes, Prod's collapse included,
    // since the collapsed state is shared.
    EXPECT_EQ(secondLines(), Lines({"G", "G", "H:alpha"}));

    // Committing and expanding Prod again must reach both windows too.
    f.pending().commitAll();
    f.sidebar().setExpanded("Prod", true);
    EXPECT_EQ(f.lines(), Lines({"G:Prod", "H:web", "G:Ungrouped", "H:alpha"}));
    EXPECT_EQ(secondLines(), Lines({"G", "H:web", "G", "H:alpha"}));
}
