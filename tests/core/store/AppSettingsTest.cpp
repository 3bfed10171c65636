#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "core/store/AppSettings.h"
#include "support/TempDir.h"

using namespace quorvel;
using nlohmann::json;

namespace {

class AppSettingsTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return dir_ / "Quorvel" / "defaults.json"; }

    void writeFile(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }

    json fileContent() const {
        std::ifstream in(file());
        return json::parse(in);
    }

    std::unique_ptr<AppSettings> makeSettings() const {
        return std::make_unique<AppSettings>(std::make_shared<UserDefaults>(file()));
    }

    test::TempDir dir_;
};

struct Snapshot {
    AssistantBackend assistantBackend;
    std::string claudeModel;
    std::string claudeWorkspaceID;
    bool shareTerminalContext;
    AgentPermissionMode agentDefaultMode;
    bool optionAsMetaKey;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const AppSettings& settings) {
    return {settings.assistantBackend(),  settings.claudeModel(),
            settings.claudeWorkspaceID(), settings.shareTerminalContext(),
            settings.agentDefaultMode(),  settings.optionAsMetaKey()};
}

const Snapshot kFallbacks{
    AssistantBackend::claude, "claude-opus-5", "", false, AgentPermissionMode::autoReadOnly, false};

}  // namespace

TEST_F(AppSettingsTest, EmptyDefaultsGiveTheFallbacksAndStayUnwritten) {
    auto settings = makeSettings();
    EXPECT_EQ(snapshot(*settings), kFallbacks);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(AppSettingsTest, StoredValuesAreReadAsTheTableSays) {
    struct Case {
        const char* stored;
        std::function<void(Snapshot&)> expect;
    };
    const std::vector<Case> cases = {
        {R"({"assistantBackend": "onDevice"})",
         [](Snapshot& s) { s.assistantBackend = AssistantBackend::onDevice; }},
        {R"({"assistantBackend": "claude"})", [](Snapshot&) {}},
        {R"({"assistantBackend": "Claude"})", [](Snapshot&) {}},
        {R"({"assistantBackend": true})", [](Snapshot&) {}},
        {R"({"agentDefaultMode": "ask"})",
         [](Snapshot& s) { s.agentDefaultMode = AgentPermissionMode::ask; }},
        {R"({"agentDefaultMode": "autoRun"})",
         [](Snapshot& s) { s.agentDefaultMode = AgentPermissionMode::autoRun; }},
        {R"({"agentDefaultMode": "autoreadonly"})", [](Snapshot&) {}},
        {R"({"agentDefaultMode": "never"})", [](Snapshot&) {}},
        {R"({"claudeModel": ""})", [](Snapshot& s) { s.claudeModel = ""; }},
        {R"({"claudeModel": "claude-haiku-9"})",
         [](Snapshot& s) { s.claudeModel = "claude-haiku-9"; }},
        {R"({"claudeModel": 5})", [](Snapshot&) {}},
        {R"({"claudeWorkspaceID": "wrkspc_1"})",
         [](Snapshot& s) { s.claudeWorkspaceID = "wrkspc_1"; }},
        {R"({"shareTerminalContext": true})", [](Snapshot& s) { s.shareTerminalContext = true; }},
        {R"({"shareTerminalContext": 1})", [](Snapshot&) {}},
        {R"({"optionAsMetaKey": true})", [](Snapshot& s) { s.optionAsMetaKey = true; }},
        {R"({"optionAsMetaKey": "true"})", [](Snapshot&) {}},
        {R"({"optionAsMetaKey": null})", [](Snapshot&) {}},
    };
    for (const auto& c : cases) {
        writeFile(c.stored);
        Snapshot expected = kFallbacks;
        c.expect(expected);
        EXPECT_EQ(snapshot(*makeSettings()), expected) << c.stored;
    }
}

TEST_F(AppSettingsTest, AnUnreadableFileMeansAllFallbacksAndIsReplacedOnTheNextSet) {
    for (const char* damaged :
         {"", "{\"optionAsMetaKey\": tru", "[true, 1]", "\"claude\"", "\xff\xfe{}"}) {
        writeFile(damaged);
        auto settings = makeSettings();
        EXPECT_EQ(snapshot(*settings), kFallbacks) << damaged;
        settings->setOptionAsMetaKey(true);
        EXPECT_EQ(fileContent(), (json{{"optionAsMetaKey", true}})) << damaged;
    }
}

TEST_F(AppSettingsTest, EverySetIsWrittenAtOnceWithItsRawValue) {
    writeFile(R"({"fileBrowserWidth": 240, "collapsedHostGroups": {"data": "W10="}})");
    auto settings = makeSettings();
    json expected = fileContent();

    settings->setAssistantBackend(AssistantBackend::onDevice);
    expected["assistantBackend"] = "onDevice";
    EXPECT_EQ(fileContent(), expected);
    settings->setAgentDefaultMode(AgentPermissionMode::autoRun);
    expected["agentDefaultMode"] = "autoRun";
    EXPECT_EQ(fileContent(), expected);
    settings->setClaudeModel("");
    expected["claudeModel"] = "";
    EXPECT_EQ(fileContent(), expected);
    settings->setClaudeWorkspaceID("wrkspc_2");
    expected["claudeWorkspaceID"] = "wrkspc_2";
    EXPECT_EQ(fileContent(), expected);
    settings->setShareTerminalContext(true);
    expected["shareTerminalContext"] = true;
    EXPECT_EQ(fileContent(), expected);
    settings->setOptionAsMetaKey(false);
    expected["optionAsMetaKey"] = false;
    EXPECT_EQ(fileContent(), expected);

    auto restarted = makeSettings();
    EXPECT_EQ(snapshot(*restarted), (Snapshot{AssistantBackend::onDevice, "", "wrkspc_2", true,
                                              AgentPermissionMode::autoRun, false}));
}

TEST_F(AppSettingsTest, OnlyARealChangeNotifiesAndOnlyItsOwnObservers) {
    auto settings = makeSettings();
    std::vector<std::string> heard;
    settings->signal_option_as_meta_key_changed().connect(
        [&] { heard.push_back("optionAsMetaKey=" + std::to_string(settings->optionAsMetaKey())); });
    settings->signal_assistant_backend_changed().connect(
        [&] { heard.push_back("assistantBackend"); });
    settings->signal_claude_model_changed().connect([&] { heard.push_back("claudeModel"); });
    settings->signal_claude_workspace_id_changed().connect(
        [&] { heard.push_back("claudeWorkspaceID"); });
    settings->signal_share_terminal_context_changed().connect(
        [&] { heard.push_back("shareTerminalContext"); });
    settings->signal_agent_default_mode_changed().connect(
        [&] { heard.push_back("agentDefaultMode"); });

    // An equal value is written again, silently.
    settings->setOptionAsMetaKey(false);
    EXPECT_EQ(fileContent(), (json{{"optionAsMetaKey", false}}));
    settings->setClaudeModel("claude-opus-5");
    settings->setAgentDefaultMode(AgentPermissionMode::autoReadOnly);
    EXPECT_TRUE(heard.empty());

    settings->setOptionAsMetaKey(true);
    settings->setOptionAsMetaKey(true);
    settings->setClaudeModel("claude-sonnet-5");
    settings->setClaudeWorkspaceID("w");
    settings->setShareTerminalContext(true);
    settings->setAgentDefaultMode(AgentPermissionMode::ask);
    settings->setAssistantBackend(AssistantBackend::onDevice);
    EXPECT_EQ(heard, (std::vector<std::string>{"optionAsMetaKey=1", "claudeModel",
                                               "claudeWorkspaceID", "shareTerminalContext",
                                               "agentDefaultMode", "assistantBackend"}));
}

TEST(AssistantBackendTest, OnlyExactRawValuesNameACase) {
    EXPECT_EQ(assistantBackendFromRawValue("onDevice"), AssistantBackend::onDevice);
    EXPECT_EQ(assistantBackendFromRawValue("claude"), AssistantBackend::claude);
    EXPECT_EQ(assistantBackendFromRawValue("Claude"), std::nullopt);
    EXPECT_EQ(agentPermissionModeFromRawValue("autoReadOnly"), AgentPermissionMode::autoReadOnly);
    EXPECT_EQ(agentPermissionModeFromRawValue("autoreadonly"), std::nullopt);
    EXPECT_EQ(id(AssistantBackend::onDevice), "onDevice");
}
