#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LegacyStores.h"
#include "core/store/Persistence.h"
#include "core/store/SchemaV3.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::v2Host;

// Host name and group name ("" for none) of every host, as the opened store shows them.
using HostGroups = std::multiset<std::pair<std::string, std::string>>;
HostGroups groupOfEachHost(ModelContext& context) {
    HostGroups result;
    for (auto& host : context.fetchAll<SSHHost>())
        result.emplace(host->name(), host->group() ? host->group()->name() : "");
    return result;
}

std::vector<std::string> groupNames(ModelContext& context) {
    std::vector<std::string> result;
    for (auto& group : context.fetchAll<HostGroup>()) result.push_back(group->name());
    return result;
}

TEST(HostMigrationKeyTest, JoinsTheFieldsWithUnitSeparators) {
    EXPECT_EQ(hostMigrationKey("Web", "web1", std::nullopt, 22), std::string("Web\x1fweb1\x1f\x1f"
                                                                             "22"));
    EXPECT_EQ(hostMigrationKey("Web", "web1", std::string(""), 22),
              hostMigrationKey("Web", "web1", std::nullopt, 22));
    EXPECT_EQ(hostMigrationKey(" a ", "B", std::string("root"), -7),
              std::string(" a \x1f"
                          "B\x1froot\x1f-7"));
}

struct GroupCase {
    const char* title;
    std::vector<SchemaV2::SSHHost> hosts;
    HostGroups expectedGroups;
    std::vector<std::string> expectedGroupNames;  // store order
};

class V2UpgradeTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(V2UpgradeTest, GroupTextsBecomeGroups) {
    test::TempDir dir;
    auto file = dir / "Quorvel.store";
    test::writeV2Store(file, GetParam().hosts);
    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    EXPECT_EQ(groupOfEachHost(context), GetParam().expectedGroups);
    EXPECT_EQ(groupNames(context), GetParam().expectedGroupNames);
    for (auto& group : context.fetchAll<HostGroup>())
        for (auto& host : group->hosts()) EXPECT_EQ(host->group(), group);
    EXPECT_EQ(container->migrationReport().stagesRun, std::vector<std::string>{"2.0.0 -> 3.0.0"});
}

const std::string kCafeComposed = "Caf\xC3\xA9";
const std::string kCafeDecomposed = "Cafe\xCC\x81";

INSTANTIATE_TEST_SUITE_P(
    Cases, V2UpgradeTest,
    ::testing::Values(GroupCase{"SharedGroup",
                                {v2Host("A", "Prod"), v2Host("B", "Prod"), v2Host("C", "")},
                                {{"A", "Prod"}, {"B", "Prod"}, {"C", ""}},
                                {"Prod"}},
                      GroupCase{"CaseMatters",
                                {v2Host("A", "Prod"), v2Host("B", "prod")},
                                {{"A", "Prod"}, {"B", "prod"}},
                                {"Prod", "prod"}},
                      // Equal keys no longer lose a group: each row keeps its own text.
                      // (No user and an empty one make the same key.)
                      GroupCase{"EqualKeysKeepTheirOwnGroups",
                                {v2Host("dup", "X", std::nullopt, "h"),
                                 v2Host("dup", "Y", std::string(""), "h")},
                                {{"dup", "X"}, {"dup", "Y"}},
                                {"X", "Y"}},
                      GroupCase{"BlanksAreAName", {v2Host("A", "  ")}, {{"A", "  "}}, {"  "}},
                      GroupCase{"NormalisationFormsNameOneGroup",
                                {v2Host("A", kCafeComposed), v2Host("B", kCafeDecomposed)},
                                {{"A", kCafeComposed}, {"B", kCafeComposed}},
                                {kCafeComposed}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(MigrationTest, HostsWithEqualKeysAndDifferentGroupsEndInEach) {
    test::TempDir dir;
    auto file = dir / "Quorvel.store";
    test::writeV2Store(
        file, {v2Host("Web", "X", {}, "web1"), v2Host("Web", "Y", std::string(""), "web1")});
    auto container = makeModelContainer(file);
    auto hosts = container->mainContext().fetchAll<SSHHost>();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hostMigrationKey(*hosts[0]), hostMigrationKey(*hosts[1]));
    EXPECT_EQ(hosts[0]->group()->name(), "X");
    EXPECT_EQ(hosts[1]->group()->name(), "Y");
}

TEST(MigrationTest, VersionOneStoreKeepsEveryFieldAndMakesNoGroup) {
    test::TempDir dir;
    auto file = dir / "Quorvel.store";
    Timestamp created(std::chrono::microseconds(1'600'000'000'123'456));
    Timestamp used(std::chrono::microseconds(1'700'000'000'654'321));
    SchemaV1::SSHHost web{"Web", "web1", std::string("root"), 2222, "n\u00f6tes", created, used};
    SchemaV1::SSHHost bare{"Bare", "bare", std::nullopt, 22, "", created, std::nullopt};
    Snippet::Record snippet{"Disk", "df -h", "free space", created, used};
    test::writeV1Store(file, {web, bare}, {snippet});

    auto container = makeModelContainer(file);
    auto& context = container->mainContext();
    const auto& report = container->migrationReport();
    EXPECT_EQ(report.stagesRun, (std::vector<std::string>{"1.0.0 -> 2.0.0", "2.0.0 -> 3.0.0"}));
    EXPECT_FALSE(report.savedInStage2);
    EXPECT_TRUE(context.fetchAll<HostGroup>().empty());

    auto hosts = context.fetchAll<SSHHost>();
    ASSERT_EQ(hosts.size(), 2u);
    const auto& r = hosts[0]->record();
    EXPECT_EQ(std::tie(r.name, r.hostname, r.username, r.port, r.notes, r.createdAt, r.lastUsedAt),
              std::tie(web.name, web.hostname, web.username, web.port, web.notes, web.createdAt,
                       web.lastUsedAt));
    EXPECT_EQ(hosts[0]->group(), nullptr);
    EXPECT_FALSE(hosts[1]->username().has_value());
    EXPECT_FALSE(hosts[1]->lastUsedAt().has_value());

    auto snippets = context.fetchAll<Snippet>();
    ASSERT_EQ(snippets.size(), 1u);
    const auto& s = snippets[0]->record();
    EXPECT_EQ(std::tie(s.title, s.command, s.notes, s.createdAt, s.lastUsedAt),
              std::tie(snippet.title, snippet.command, snippet.notes, snippet.createdAt,
                       snippet.lastUsedAt));
}

TEST(MigrationTest, UpgradeKeepsRowIdentifiersAndStampsTheVersion) {
    test::TempDir dir;
    auto file = dir / "Quorvel.store";
    test::writeV2Store(file, {v2Host("A", "G"), v2Host("B", ""), v2Host("C", "G")});
    PersistentIdentifier c;
    {
        auto container = makeModelContainer(file);
        EXPECT_TRUE(container->migrationReport().savedInStage2);
        EXPECT_EQ(container->migrationReport().groupsCreated, 1u);
        c = container->mainContext().fetchAll<SSHHost>()[2]->id();
        EXPECT_EQ(c.row(), 3);
    }
    auto reopened = makeModelContainer(file);
    EXPECT_EQ(reopened->migrationReport().foundVersion, SchemaV3::versionIdentifier);
    EXPECT_TRUE(reopened->migrationReport().stagesRun.empty());
    EXPECT_EQ(reopened->mainContext().model<SSHHost>(c)->group()->name(), "G");
}

TEST(MigrationTest, AFailedUpgradeLeavesTheFileAsItWas) {
    test::TempDir dir;
    auto file = dir / "Quorvel.store";
    test::writeV2Store(file, {v2Host("A", "Prod"), v2Host("B", "")});
    {
        // A leftover table makes the schema change fail halfway through the stage.
        SqliteDatabase db(file, SqliteDatabase::OpenMode::existing);
        db.execute("CREATE TABLE HostGroup (x)");
    }
    const std::string before = test::readFile(file);
    EXPECT_THROW(makeModelContainer(file), StoreError);
    EXPECT_EQ(test::readFile(file), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "Quorvel.store-journal"));
}

}  // namespace
}  // namespace quorvel
