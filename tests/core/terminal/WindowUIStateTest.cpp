/*
 * Tests for WindowUIState, the per-window panel and sidebar state, and for the SidebarTab and
 * GroupEditorTask helpers. Each setter reports its Field through signal_changed, and the Recorder
 * below lists those reports in the order they come. Most setters report only a real change. Group
 * editor requests and filter focus requests report on every call. The tests make the Recorder
 * after their setup steps, so only the calls under test are seen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/store/HostGroup.h"
#include "core/store/SSHHost.h"
#include "core/tabstate/WindowUIState.h"

namespace quorvel {
namespace {

using Field = WindowUIState::Field;
using ::testing::ElementsAre;

// Keeps every Field reported by signal_changed, in order. The slot captures this, so a Recorder
// must stay where it was made and outlive the state's signalling.
struct Recorder {
    std::vector<Field> fields;
    explicit Recorder(WindowUIState& state) {
        state.signal_changed().connect([this](Field field) { fields.push_back(field); });
    }
};

// The defaults that the later tests start from: only the file browser is open, and the sidebar
// shows everything on the hosts tab.
TEST(WindowUIStateTest, NewWindowShowsFileBrowserAndHostsSidebarOnly) {
    WindowUIState state;
    EXPECT_FALSE(state.showPasswordSheet());
    EXPECT_FALSE(state.showAssistant());
    EXPECT_TRUE(state.showFileBrowser());
    EXPECT_FALSE(state.showFileInfo());
    EXPECT_FALSE(state.creatingHost());
    EXPECT_FALSE(state.creatingSnippet());
    EXPECT_FALSE(state.groupEditor().has_value());
    EXPECT_EQ(state.sidebarTab(), SidebarTab::hosts);
    EXPECT_EQ(state.sidebarFilterFocusToken(), 0);
    EXPECT_EQ(state.sidebarVisibility(), SidebarVisibility::all);
}

// The snippets tab and a hidden sidebar are set up first, so that newHostEntry has three things to
// change.
TEST(WindowUIStateTest, NewHostShowsTheSidebarOnHostsAndRepeatingChangesNothing) {
    WindowUIState state;
    state.selectSnippetsTab();
    state.toggleHostsSidebar();
    Recorder recorder(state);

    // This reports visibility, then tab, then creatingHost. Repeating it below reports nothing,
    // because each value already holds.
    state.newHostEntry();
    EXPECT_THAT(recorder.fields,
                ElementsAre(Field::sidebarVisibility, Field::sidebarTab, Field::creatingHost));
    EXPECT_EQ(state.sidebarVisibility(), SidebarVisibility::all);
    EXPECT_TRUE(state.creatingHost());

    recorder.fields.clear();
    state.newHostEntry();
    // The second fillCredentials finds the sheet already shown and reports nothing.
    state.fillCredentials();
    state.fillCredentials();
    EXPECT_THAT(recorder.fields, ElementsAre(Field::showPasswordSheet));
}

// The toggle goes to detailOnly from any shown state, including automatic, and goes back to all
// from detailOnly.
TEST(WindowUIStateTest, ToggleSidebarTwiceRestoresItAndAnySplitViewStateCountsAsShown) {
    WindowUIState state;
    state.toggleHostsSidebar();
    EXPECT_EQ(state.sidebarVisibility(), SidebarVisibility::detailOnly);
    state.toggleHostsSidebar();
    EXPECT_EQ(state.sidebarVisibility(), SidebarVisibility::all);

    state.setSidebarVisibility(SidebarVisibility::automatic);
    state.toggleHostsSidebar();
    EXPECT_EQ(state.sidebarVisibility(), SidebarVisibility::detailOnly);
    state.toggleHostsSidebar();
    EXPECT_EQ(state.sidebarVisibility(), SidebarVisibility::all);
}

TEST(WindowUIStateTest, PanelTogglesFlipTheirFlag) {
    WindowUIState state;
    state.toggleAssistant();
    state.toggleFileBrowser();
    state.toggleFileInfo();
    EXPECT_TRUE(state.showAssistant());
    EXPECT_FALSE(state.showFileBrowser());
    EXPECT_TRUE(state.showFileInfo());
    state.toggleAssistant();
    EXPECT_FALSE(state.showAssistant());
}

// Each focus request raises the token by one and always reports. Only the first request also
// reports visibility, because it shows the hidden sidebar.
TEST(WindowUIStateTest, FilterFocusRisesEveryTimeAndShowsTheSidebar) {
    WindowUIState state;
    state.toggleHostsSidebar();
    Recorder recorder(state);
    state.focusSidebarFilter();
    state.focusSidebarFilter();
    EXPECT_EQ(state.sidebarFilterFocusToken(), 2);
    EXPECT_THAT(recorder.fields,
                ElementsAre(Field::sidebarVisibility, Field::sidebarFilterFocusToken,
                            Field::sidebarFilterFocusToken));
}

// The first newGroupEntry also moves the snippets tab to another tab, which is reported as
// sidebarTab. Clearing the editor with nullopt reports too.
TEST(WindowUIStateTest, GroupEditorRequestsAlwaysNotify) {
    WindowUIState state;
    state.selectSnippetsTab();
    Recorder recorder(state);
    state.newGroupEntry();
    state.newGroupEntry();
    state.setGroupEditor(std::nullopt);
    EXPECT_THAT(recorder.fields, ElementsAre(Field::sidebarTab, Field::groupEditor,
                                             Field::groupEditor, Field::groupEditor));

    // Coming from the group editor's tab, this moves the tab back to snippets.
    state.newSnippetEntry();
    EXPECT_EQ(state.sidebarTab(), SidebarTab::snippets);
    EXPECT_TRUE(state.creatingSnippet());
}

// Matching is exact and case-sensitive, so "Hosts" and the empty string give no tab.
TEST(SidebarTabTest, OnlyTheExactRawValuesMakeATab) {
    EXPECT_EQ(sidebarTabFromRawValue("hosts"), SidebarTab::hosts);
    EXPECT_EQ(sidebarTabFromRawValue("snippets"), SidebarTab::snippets);
    EXPECT_EQ(sidebarTabFromRawValue("Hosts"), std::nullopt);
    EXPECT_EQ(sidebarTabFromRawValue(""), std::nullopt);
    EXPECT_EQ(rawValue(SidebarTab::snippets), "snippets");
}

// The create id is the same with or without a host to adopt. The rename id begins with "rename-"
// and is the same each time for one group.
TEST(GroupEditorTaskTest, IdsNameTheTaskAndTheGroup) {
    auto host = std::make_shared<SSHHost>("web", "web", std::nullopt, 22, "", nullptr);
    EXPECT_EQ(GroupEditorTask::create().id(), "create");
    EXPECT_EQ(GroupEditorTask::create(host).id(), "create");
    EXPECT_EQ(GroupEditorTask::create(host).adopting(), host);

    auto group = std::make_shared<HostGroup>(HostGroup::Record{"Prod", {}});
    auto first = GroupEditorTask::rename(group).id();
    // rfind(prefix, 0) == 0 tests for a prefix.
    EXPECT_EQ(first.rfind("rename-", 0), 0u);
    EXPECT_EQ(GroupEditorTask::rename(group).id(), first);
}

}  // namespace
}  // namespace quorvel
