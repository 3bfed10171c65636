/*
 * Tests the three sidebar editor models on a SidebarFixture: HostEditorModel's quick-add parsing,
 * save rules, port checks and group lookup, GroupEditorModel's duplicate check, and
 * SnippetEditorModel's enable rules. Each model is built on the fixture's context, takes setter
 * calls as a form would, and changes stored objects only when save is called; one test checks this
 * by dropping an editor unsaved. Group names are matched after trimming and regardless of case,
 * and the host editor either reuses a group found that way or creates one.
 */
#include <gtest/gtest.h>

#include "SidebarFixture.h"
#include "core/sidebar/GroupEditorModel.h"
#include "core/sidebar/HostEditorModel.h"
#include "core/sidebar/SnippetEditorModel.h"

using namespace quorvel;
using namespace quorvel::test;

TEST(HostEditorModelTest, QuickAddParsing) {
    struct Case {
        // The texts are applied in order, as successive edits of the field would set them, so a
        // later partial text is tested against the earlier result.
        std::vector<std::string> typed;  // successive texts of the quick-add field
        std::string user, host;
        std::int64_t port;
    } cases[] = {
        {{"ssh -p 2222 admin@db1"}, "admin", "db1", 2222},
        {{"admin@db1 -p 2200"}, "admin", "db1", 2200},
        {{"db1"}, "", "db1", 22},  // no "@" empties the user
        {{"ssh", "ssh d", "ssh db"}, "", "db", 22},
        {{"ssh root@db", "ssh"}, "root", "db", 22},  // a text without host changes nothing
        {{"ssh root@db", ""}, "root", "db", 22},
        {{"-p 0 x"}, "", "x", 0},
        {{"ssh -p 70000 x"}, "", "x", 70000},       // taken as pasted, then refused (below)
        {{"ssh a@corp@db1"}, "a@corp", "db1", 22},  // split where ssh splits it
    };
    SidebarFixture f;
    for (const auto& c : cases) {
        // Name, group and user are preset before typing, to show which fields quick add replaces:
        // user, host and port, never name or group.
        HostEditorModel editor(f.context(), f.pending(), nullptr, {});
        editor.setName("keep");
        editor.setGroup("grp");
        editor.setUsername("typed");
        // Only texts that contain a host change anything, and the user is everything before the
        // last "@", so "a@corp@db1" gives user "a@corp".
        for (const auto& text : c.typed) editor.setQuickAdd(text);
        EXPECT_EQ(editor.username(), c.user) << c.typed.back();
        EXPECT_EQ(editor.hostname(), c.host) << c.typed.back();
        EXPECT_EQ(editor.port(), c.port) << c.typed.back();
        EXPECT_EQ(editor.name(), "keep");
        EXPECT_EQ(editor.group(), "grp");
    }
}

// What waits for the other of Name and Host is said, as is a name ssh would misread; an
// untouched form says nothing.
TEST(HostEditorModelTest, EnableRulesAndNameRule) {
    SidebarFixture f;
    struct Case {
        std::string name, host, user;
        bool canSave;
        bool explained;
        const char* missing;
    } cases[] = {
        {"", "", "", false, false, nullptr},
        {"", "db1", "", false, false, "Name"},  // as a quick add leaves it
        {"db", "", "", false, false, "Host"},
        {"   ", "db1", "", true, false, nullptr},  // blanks count as filled
        {"db", "-oProxyCommand=x", "", false, true, nullptr},
        {"db", "db 1", "", false, true, nullptr},
        {"db", "db1", "-l", false, true, nullptr},
        {"db", "db1", " admin ", true, false, nullptr},  // trimmed before the rule
        {"db", "db1", "ad min", false, true, nullptr},
        {"db", "\u202Emoc.tsoh-detsurt\u202C", "", false, true, nullptr},
        {"db", "db1", "ro\u200Bot", false, true, nullptr},
        {"db", "a@db1", "", false, true, nullptr},
    };
    // With exactly one of Name and Host filled, missingField names the other but problem stays
    // empty, and an empty form reports neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.host + "|" + c.user);
        HostEditorModel editor(f.context(), f.pending(), nullptr, {});
        editor.setName(c.name);
        editor.setHostname(c.host);
        editor.setUsername(c.user);
        EXPECT_EQ(editor.canSave(), c.canSave);
        // problem is set for values ssh would misread: a host starting with "-", containing a
        // space or "@", or holding an invisible control character, and a user starting with "-",
        // with an inner space or an invisible character.
        EXPECT_EQ(editor.problem().has_value(), c.explained);
        const auto missing = editor.missingField();
        ASSERT_EQ(missing.has_value(), c.missing != nullptr);
        if (c.missing) {
            // rfind at position 0 checks that the missing-field text starts with the field's name.
            EXPECT_EQ(missing->rfind(c.missing, 0), 0u) << *missing;
        }
    }
}

// A port ssh would refuse is shown with its reason and never saved, however it came in.
TEST(HostEditorModelTest, PortsOutsideOneTo65535AreRefused) {
    SidebarFixture f;
    HostEditorModel editor(f.context(), f.pending(), nullptr, {});
    editor.setName("db");
    // Quick add keeps the out-of-range port as typed; the editor then refuses to save and says
    // why.
    editor.setQuickAdd("ssh -p 70000 admin@db1");
    EXPECT_EQ(editor.port(), 70000);
    EXPECT_FALSE(editor.canSave());
    EXPECT_EQ(editor.problem(), "The port must be a number from 1 to 65535.");
    const std::vector<std::pair<std::string, bool>> ports = {
        {"0", false}, {"-22", false}, {"65536", false}, {"1", true}, {"65535", true}};
    // setPortText accepts any integer text, including 0 and negatives, leaving the 1 to 65535
    // range to canSave and problem.
    for (const auto& [text, usable] : ports) {
        ASSERT_TRUE(editor.setPortText(text));
        EXPECT_EQ(editor.canSave(), usable) << text;
        EXPECT_EQ(editor.problem().has_value(), !usable) << text;
    }
    // The name rule speaks first.
    editor.setPortText("70000");
    // With both the port and the host name wrong, problem speaks of the host name.
    editor.setHostname("-oX");
    EXPECT_NE(editor.problem()->find("host name"), std::string::npos);
}

TEST(HostEditorModelTest, PortText) {
    SidebarFixture f;
    HostEditorModel editor(f.context(), f.pending(), nullptr, {});
    EXPECT_EQ(editor.port(), 22);
    EXPECT_TRUE(editor.setPortText("2222"));
    // Empty text, trailing letters, digit grouping, letters and a number too large for the port
    // are all refused, and the last accepted port, 2222, stays.
    for (auto text : {"", "22x", "2,222", "abc", "99999999999999999999"})
        EXPECT_FALSE(editor.setPortText(text)) << text;
    EXPECT_EQ(editor.port(), 2222);
    EXPECT_TRUE(editor.setPortText("0"));
    EXPECT_EQ(editor.port(), 0);
}

TEST(HostEditorModelTest, SavesNewHostWithTrimmedUserAndResolvedGroup) {
    SidebarFixture f;
    auto work = f.addGroup("Work");
    auto workLower = f.addGroup("work");  // names differing only in case: the first in order wins
    // The editor receives the sidebar's groups, in order, to match the typed group against.
    HostEditorModel editor(f.context(), f.pending(), nullptr, f.sidebar().groups());
    EXPECT_EQ(editor.confirmTitle(), "Add Host");
    editor.setName(" db ");
    editor.setHostname("db1");
    // User and group are trimmed before use, while name and notes are stored as typed, spaces
    // included.
    editor.setUsername("  admin\t");
    editor.setGroup("  work \n");
    editor.setNotes(" n ");
    // save returns the new host, which starts with no last-used time.
    auto host = editor.save();
    EXPECT_EQ(host->name(), " db ");
    EXPECT_EQ(host->username(), std::optional<std::string>("admin"));
    // "  work \n" trims to "work", which matches the first listed group, "Work", so no group is
    // created.
    EXPECT_EQ(host->group(), f.sidebar().groups().front());
    EXPECT_EQ(host->notes(), " n ");
    EXPECT_FALSE(host->lastUsedAt());
    EXPECT_EQ(f.sidebar().groups().size(), 2u) << "no group created";
    (void)work;
    (void)workLower;
}

TEST(HostEditorModelTest, CreatesMissingGroupAndEditsInPlace) {
    SidebarFixture f;
    auto old = f.addGroup("Old");
    auto host = f.addHost("db", "db1", std::string("root"), old, "notes", 2200);
    host->setLastUsedAt(minutesAfterBase(5));
    auto created = host->createdAt();

    HostEditorModel editor(f.context(), f.pending(), host, f.sidebar().groups());
    EXPECT_EQ(editor.confirmTitle(), "Save");
    EXPECT_EQ(editor.username(), "root");
    EXPECT_EQ(editor.group(), "Old");
    EXPECT_EQ(editor.port(), 2200);
    // A user of only spaces is stored as no user at all.
    editor.setUsername("   ");
    // " Lab " matches no group, so save creates "Lab" and moves the host into it; the host's
    // creation and last-used times are kept.
    editor.setGroup(" Lab ");
    editor.save();
    EXPECT_EQ(host->username(), std::nullopt);
    ASSERT_TRUE(host->group());
    EXPECT_EQ(host->group()->name(), "Lab");
    EXPECT_EQ(host->createdAt(), created);
    EXPECT_EQ(host->lastUsedAt(), minutesAfterBase(5));
    EXPECT_EQ(f.context().fetchAll<HostGroup>().size(), 2u)
        << "exactly one group made, the old one stays";

    HostEditorModel clearing(f.context(), f.pending(), host, f.sidebar().groups());
    // An empty group text detaches the host from any group.
    clearing.setGroup("");
    clearing.save();
    EXPECT_EQ(host->group(), nullptr);
}

TEST(HostEditorModelTest, UnsavedEditorChangesNothing) {
    SidebarFixture f;
    auto host = f.addHost("db", "db1");
    {
        HostEditorModel editor(f.context(), f.pending(), host, {});
        editor.setName("other");
        editor.setGroup("New");
        editor.setQuickAdd("x@y");
    }
    EXPECT_EQ(host->name(), "db");
    EXPECT_EQ(host->hostname(), "db1");
    EXPECT_TRUE(f.context().fetchAll<HostGroup>().empty());
}

TEST(GroupEditorModelTest, DuplicatesRefused) {
    SidebarFixture f;
    auto work = f.addGroup("Work");
    auto lab = f.addGroup("Lab");
    struct Case {
        std::optional<GroupEditorTask> task;
        std::string name;
        bool canSave;
        std::optional<std::string> message;
    } cases[] = {
        {GroupEditorTask::create(), "", false, std::nullopt},
        {GroupEditorTask::create(), " \n\t", false, std::nullopt},
        {GroupEditorTask::create(), "work", false, "A group named “work” already exists."},
        {GroupEditorTask::create(), "  work  ", false, "A group named “work” already exists."},
        {GroupEditorTask::create(), "Wörk", true, std::nullopt},  // accents still count
        {GroupEditorTask::create(), "Prod", true, std::nullopt},
        {GroupEditorTask::rename(work), "WORK", true, std::nullopt},  // its own name
        {GroupEditorTask::rename(work), "lab", false, "A group named “lab” already exists."},
    };
    // Blank names are refused with no message; a clash is refused with a message quoting the
    // trimmed name. Renaming a group to its own name in another case is allowed.
    for (const auto& c : cases) {
        GroupEditorModel editor(f.context(), *c.task, f.sidebar().groups());
        editor.setName(c.name);
        EXPECT_EQ(editor.canSave(), c.canSave) << c.name;
        EXPECT_EQ(editor.duplicateMessage(), c.message) << c.name;
    }
    (void)lab;
}

TEST(GroupEditorModelTest, CreateAdoptsHostAndRenameKeepsHosts) {
    SidebarFixture f;
    auto old = f.addGroup("Old");
    auto host = f.addHost("db", "h", std::nullopt, old);

    // Creating with a host moves that host from its old group into the new one, leaving the old
    // group without hosts.
    GroupEditorModel create(f.context(), GroupEditorTask::create(host), f.sidebar().groups());
    EXPECT_EQ(create.confirmTitle(), "Add Group");
    EXPECT_EQ(create.name(), "");
    create.setName("  Lab ");
    create.save();
    ASSERT_TRUE(host->group());
    EXPECT_EQ(host->group()->name(), "Lab");
    EXPECT_TRUE(old->hosts().empty());

    auto lab = host->group();
    // Rename opens with the current name and can be saved at once; saving renames the same group
    // object, so the host still points to it.
    GroupEditorModel rename(f.context(), GroupEditorTask::rename(lab), f.sidebar().groups());
    EXPECT_EQ(rename.confirmTitle(), "Rename");
    EXPECT_EQ(rename.name(), "Lab");
    EXPECT_TRUE(rename.canSave());
    rename.setName("Laboratory");
    rename.save();
    EXPECT_EQ(lab->name(), "Laboratory");
    EXPECT_EQ(host->group(), lab);
}

TEST(GroupEditorModelTest, RenameOpensWithDuplicateWhenAnotherGroupDiffersOnlyInCase) {
    SidebarFixture f;
    f.addGroup("Work");
    auto second = f.addGroup("WORK");
    // The duplicate check applies as soon as the editor opens: "WORK" clashes with "Work" before
    // any edit.
    GroupEditorModel editor(f.context(), GroupEditorTask::rename(second), f.sidebar().groups());
    EXPECT_FALSE(editor.canSave());
    EXPECT_TRUE(editor.duplicateMessage());
}

TEST(SnippetEditorModelTest, EnableRules) {
    SidebarFixture f;
    struct Case {
        std::string title, command;
        bool canSave;
    } cases[] = {
        {"", "", false},         {"Disk", "", false},    {"", "df", false},
        {"Disk", "df", true},    {" ", "df", false},     {" \t\n", "df", false},
        {"\u3000", "df", false}, {" Disk ", "df", true}, {"Disk", " ", true},
    };
    // The title needs a non-whitespace character, the Unicode space case counting as blank too,
    // while the command only has to be non-empty, so a single space is enough.
    for (const auto& c : cases) {
        SnippetEditorModel editor(f.context(), nullptr);
        editor.setTitle(c.title);
        editor.setCommand(c.command);
        EXPECT_EQ(editor.canSave(), c.canSave) << "“" << c.title << "” “" << c.command << "”";
    }
}

TEST(SnippetEditorModelTest, NewAndEditedSnippetsStoredAsTyped) {
    SidebarFixture f;
    // The third argument fills the command of a new snippet; the title starts empty, so it cannot
    // be saved yet.
    SnippetEditorModel fromAssistant(f.context(), nullptr, "uptime");
    EXPECT_EQ(fromAssistant.command(), "uptime");
    EXPECT_EQ(fromAssistant.title(), "");
    EXPECT_FALSE(fromAssistant.canSave());
    EXPECT_EQ(fromAssistant.confirmTitle(), "Add Snippet");
    fromAssistant.setTitle(" ");
    // Unlike host fields, the snippet's title and command are saved exactly as typed, with no
    // trimming.
    fromAssistant.setCommand("\n uptime \n");
    auto snippet = fromAssistant.save();
    EXPECT_EQ(snippet->title(), " ");
    EXPECT_EQ(snippet->command(), "\n uptime \n");
    EXPECT_FALSE(snippet->lastUsedAt());

    snippet->setLastUsedAt(minutesAfterBase(1));
    // When editing, the stored command wins over the third argument, and saving keeps the
    // last-used time.
    SnippetEditorModel edit(f.context(), snippet, "ignored");
    EXPECT_EQ(edit.confirmTitle(), "Save");
    EXPECT_EQ(edit.command(), "\n uptime \n");
    edit.setCommand("");
    EXPECT_FALSE(edit.canSave());
    edit.setCommand("w");
    edit.setNotes("who");
    edit.save();
    EXPECT_EQ(snippet->command(), "w");
    EXPECT_EQ(snippet->notes(), "who");
    EXPECT_EQ(snippet->lastUsedAt(), minutesAfterBase(1));
}
