/*
 * Checks how makeTargets turns open terminal sessions into agent targets and how resolveTarget
 * maps a host text to one of them. AgentTestTabs opens local and SSH tabs without a toolkit, and
 * their sessions are passed to makeTargets. The resulting keys are then resolved back, and
 * panelTarget is checked for a tab that has no target of its own in the list.
 */
#include <gtest/gtest.h>

#include "AgentTestTabs.h"
#include "core/assistant/agent/AgentTargets.h"
#include "core/ssh/RemoteToolRunner.h"

namespace quorvel {
namespace {

using test::AgentTestTabs;

// Keeps only each target's key, in order, so that whole lists can be compared.
std::vector<std::string> keysOf(const std::vector<AgentTarget>& targets) {
    std::vector<std::string> keys;
    for (const auto& target : targets) keys.push_back(target.key);
    return keys;
}

TEST(AgentTargetsTest, NoTabsGiveThisComputerWithoutATab) {
    // With no sessions, a local target with no session is still made.
    const auto targets = makeTargets({});
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].key, "local");
    EXPECT_EQ(targets[0].description, "this computer");
    EXPECT_EQ(targets[0].runner->displayName(), "this computer");
    EXPECT_EQ(targets[0].session, nullptr);
}

// The order the tabs were opened in is host first, then local. The expected keys show that this
// computer still comes first.
TEST(AgentTargetsTest, ThisComputerComesFirstWithTheFirstLocalTab) {
    AgentTestTabs tabs;
    auto web = AgentTestTabs::host("Web1", "web1.example.com", "deploy", 2222);
    auto& webTab = tabs.openHost(web);
    auto& firstLocal = tabs.openLocal();
    tabs.openLocal();
    tabs.openHost(web);  // a second tab to the same host adds nothing

    // Of the two local tabs, only the first supplies the session. The repeated host tab adds no
    // target.
    const auto targets = makeTargets(tabs.sessions());
    ASSERT_EQ(keysOf(targets), (std::vector<std::string>{"local", "Web1"}));
    EXPECT_EQ(targets[0].session, firstLocal.session);
    EXPECT_EQ(targets[1].session, webTab.session);
    EXPECT_EQ(targets[1].description, "deploy@web1.example.com");
    // A host target runs its tools through a RemoteToolRunner built from the host's user, hostname
    // and port.
    auto* remote = dynamic_cast<const RemoteToolRunner*>(targets[1].runner.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->destination(), "deploy@web1.example.com");
    EXPECT_EQ(remote->port(), 2222);
    EXPECT_EQ(remote->extraSSHArguments().front(), "-o");
}

// Names that would collide with another key or with a name of this computer still get a
// target, under a key of their own.
TEST(AgentTargetsTest, CollidingNamesGetDistinctKeys) {
    AgentTestTabs tabs;
    tabs.openHost(AgentTestTabs::host("web", "a.example.com"));
    tabs.openHost(AgentTestTabs::host("WEB", "b.example.com", "root"));
    tabs.openHost(AgentTestTabs::host("LOCAL", "c.example.com"));
    tabs.openHost(AgentTestTabs::host("Here", "d.example.com"));

    const auto keys = keysOf(makeTargets(tabs.sessions()));
    EXPECT_EQ(keys, (std::vector<std::string>{"local", "web", "WEB (root@b.example.com)",
                                              "LOCAL (c.example.com)", "Here (d.example.com)"}));
    // Every key reaches its own target.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each key is resolved against the full key list and must come back as its own index.
        auto resolution = resolveTarget(keys[i], keys);
        EXPECT_EQ(resolution.kind, TargetResolution::Kind::index) << keys[i];
        EXPECT_EQ(resolution.index, i) << keys[i];
    }
}

TEST(AgentTargetsTest, ResolvesHostTexts) {
    const std::vector<std::string> keys{"local", "web1", "Mac (m.example.com)", "db"};
    struct Case {
        std::optional<std::string> host;
        TargetResolution::Kind kind;
        std::size_t index;
    };
    using K = TargetResolution::Kind;
    // Cases: no text, an empty one or only whitespace leave the host unspecified. Matching trims
    // the text and ignores case. Several names all mean this computer, and "mac" means it too even
    // though one key starts with "Mac". A key's prefix or a bare hostname does not match, so "web"
    // and "web1.example.com" are unknown.
    const Case cases[] = {
        {std::nullopt, K::unspecified, 0},
        {"", K::unspecified, 0},
        {" \t\n", K::unspecified, 0},
        {"LOCAL", K::index, 0},
        {"  localhost ", K::index, 0},
        {"This Mac", K::index, 0},
        {"this computer", K::index, 0},
        {"mac", K::index, 0},
        {"here", K::index, 0},
        {"WEB1", K::index, 1},
        {" db\n", K::index, 3},
        {"Mac (m.example.com)", K::index, 2},
        {"web", K::unknownHost, 0},
        {"web1.example.com", K::unknownHost, 0},
    };
    for (const auto& c : cases) {
        const auto resolution = resolveTarget(c.host, keys);
        EXPECT_EQ(resolution.kind, c.kind) << c.host.value_or("(none)");
        if (c.kind == K::index) {
            EXPECT_EQ(resolution.index, c.index) << *c.host;
        }
        // An unknown host carries the full list of keys so the caller can show which ones exist.
        if (c.kind == K::unknownHost) {
            EXPECT_EQ(resolution.keys, keys);
        }
    }
}

// Two local tabs give one local target, which is bound to the first tab's session.
TEST(AgentTargetsTest, PanelTargetOfALaterLocalTabIsMadeOnTheSpot) {
    AgentTestTabs tabs;
    auto& first = tabs.openLocal();
    auto& second = tabs.openLocal();
    auto targets = makeTargets(tabs.sessions());

    const auto own = tabs.agentFor(first)->panelTarget(targets);
    EXPECT_EQ(own.key, "local");
    // The second tab's agent finds no target for its own session in the list, so one is made with
    // key "Local", bound to that tab's session.
    const auto made = tabs.agentFor(second)->panelTarget(targets);
    EXPECT_EQ(made.key, "Local");
    EXPECT_EQ(made.description, "this computer");
    EXPECT_EQ(made.session, second.session);
}

}  // namespace
}  // namespace quorvel
