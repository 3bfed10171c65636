#include <gtest/gtest.h>

#include "SidebarFixture.h"
#include "core/sidebar/GroupEditorModel.h"
#include "core/sidebar/HostEditorModel.h"
#include "core/sidebar/HostReference.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Every group the store holds, by name, after the pending changes are written.
std::vector<std::string> storedGroupNames(SidebarFixture& f) {
    f.context().save();
    std::vector<std::string> names;
    for (const auto& group : f.context().fetchAll<HostGroup>()) names.push_back(group->name());
    return names;
}

const SidebarMenuItem& item(const SidebarMenu& menu, const std::string& title) {
    for (const auto& entry : menu)
        if (entry.title == title) return entry;
    throw std::runtime_error("no menu item " + title);
}

}  // namespace

// Views built before a group was deleted (an open editor, a menu, a section header) still
// hold the group; whatever they assign must not bring it back.
TEST(StaleGroupTest, DeletedGroupIsNotBroughtBackByStaleViews) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    auto web = f.addHost("web", "h", std::nullopt, prod);
    auto db = f.addHost("db");
    HostEditorModel editor(f.context(), f.pending(), web, f.sidebar().groups());
    HostEditorModel newHost(f.context(), f.pending(), nullptr, f.sidebar().groups());
    newHost.setName("mail");
    newHost.setHostname("mail.example.net");
    newHost.setGroup("prod");
    auto groupMenu = item(f.sidebar().hostContextMenu(db), "Group").children;

    f.context().remove(prod);
    f.context().save();

    editor.setNotes("edited after the delete");
    editor.save();
    EXPECT_EQ(web->group(), nullptr);
    EXPECT_EQ(web->notes(), "edited after the delete");

    auto mail = newHost.save();
    EXPECT_EQ(mail->group(), nullptr);

    item(groupMenu, "Prod").run();
    EXPECT_EQ(db->group(), nullptr);

    HostReference::itemProvider(*db);
    EXPECT_FALSE(f.sidebar().assignHosts(prod)) << "a drop on a deleted group is refused";
    EXPECT_FALSE(draggedHostID());

    f.context().insert(prod);
    EXPECT_TRUE(storedGroupNames(f).empty());
    EXPECT_EQ(f.context().fetchAll<SSHHost>().size(), 3u);
}

TEST(StaleGroupTest, StaleEditorResolvesNamesAgainstTheLiveStore) {
    SidebarFixture f;
    auto old = f.addGroup("Lab");
    auto host = f.addHost("web");
    HostEditorModel editor(f.context(), f.pending(), host, f.sidebar().groups());

    // Meanwhile, another window deletes Lab and makes a new group of the same name.
    f.context().remove(old);
    auto replacement = f.addGroup("Lab");
    editor.setGroup("lab");
    editor.save();
    EXPECT_EQ(host->group(), replacement);

    // A name the user types that no group had makes a new group, as before.
    editor.setGroup("Staging");
    editor.save();
    ASSERT_NE(host->group(), nullptr);
    EXPECT_EQ(host->group()->name(), "Staging");
    EXPECT_EQ(storedGroupNames(f), (std::vector<std::string>{"Lab", "Staging"}));
}

TEST(StaleGroupTest, GroupEditorOfDeletedObjectsWritesNothingBack) {
    SidebarFixture f;
    auto lab = f.addGroup("Lab");
    auto host = f.addHost("web");
    GroupEditorModel rename(f.context(), GroupEditorTask::rename(lab), f.sidebar().groups());
    GroupEditorModel adopt(f.context(), GroupEditorTask::create(host), f.sidebar().groups());
    f.context().remove(lab);
    f.context().remove(host);

    rename.setName("Renamed");
    rename.save();
    adopt.setName("New");
    adopt.save();
    EXPECT_EQ(storedGroupNames(f), std::vector<std::string>{"New"});
    EXPECT_TRUE(f.context().fetchAll<HostGroup>().front()->hosts().empty());
}

// A group waiting for its Undo time is gone for the editors: a host saved meanwhile under its
// name gets a group of its own, which outlives the deletion; a sheet opened before the
// delete treats it as deleted while it was open.
TEST(StaleGroupTest, GroupWaitingForDeletionIsNotChosenForANewHost) {
    SidebarFixture f;
    auto prod = f.addGroup("Prod");
    auto web = f.addHost("web", "h", std::nullopt, prod);
    HostEditorModel openBefore(f.context(), f.pending(), nullptr, f.sidebar().groups());
    const auto id = f.pending().add(prod);

    HostEditorModel openAfter(f.context(), f.pending(), nullptr, f.sidebar().groups());
    HostEditorModel editWeb(f.context(), f.pending(), web, f.sidebar().groups());
    EXPECT_EQ(editWeb.group(), "") << "shown as the sidebar shows it";
    for (auto* editor : {&openBefore, &openAfter}) {
        editor->setName("db");
        editor->setHostname("db.example");
        editor->setGroup("Prod");
    }
    const auto before = openBefore.save();
    EXPECT_EQ(before->group(), nullptr);
    const auto after = openAfter.save();
    ASSERT_NE(after->group(), nullptr);
    EXPECT_NE(after->group(), prod);

    f.pending().commit(id);
    f.context().save();
    ASSERT_NE(after->group(), nullptr) << "the toast went and took the new host's group";
    EXPECT_EQ(after->group()->name(), "Prod");
    EXPECT_EQ(storedGroupNames(f), std::vector<std::string>{"Prod"});
}
