#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/assistant/ClaudeModels.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "platform/UserDefaults.h"
#include "support/FakeAIService.h"
#include "support/TempDir.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/assistant/SettingsWindowController.h"

namespace quorvel {
namespace {

using test::waitUntil;

std::vector<std::string> pickerEntries(SettingsView& view) {
    std::vector<std::string> entries;
    auto* model = adw_combo_row_get_model(view.modelPicker());
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i)
        entries.emplace_back(gtk_string_list_get_string(GTK_STRING_LIST(model), i));
    return entries;
}

std::string selectedEntry(SettingsView& view) {
    auto entries = pickerEntries(view);
    auto index = adw_combo_row_get_selected(view.modelPicker());
    return index < entries.size() ? entries[index] : "";
}

// One page of the models endpoint.
test::FakeAIService::Reply modelsPage(
    const std::vector<std::pair<std::string, std::string>>& models) {
    auto data = nlohmann::json::array();
    for (const auto& [id, name] : models) data.push_back({{"id", id}, {"display_name", name}});
    return test::FakeAIService::Reply::json(
        nlohmann::json{{"data", data}, {"has_more", false}}.dump());
}

// The settings window over settings of its own, the real keychain (a private keyring) and
// the fake AI service.
class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::sharedDelegate();
        deleteAPIKey();
        ClaudeModels::saveCache({{"claude-opus-5", "Claude Opus 5", {}, {}},
                                 {"claude-haiku-4-5", "Claude Haiku 4.5", {}, {}}},
                                *defaults_);
    }
    void TearDown() override { deleteAPIKey(); }

    SettingsWindowController& open() {
        controller_ = std::make_unique<SettingsWindowController>(settings_, services_);
        controller_->showSettings(nullptr);
        EXPECT_TRUE(waitUntil([&] { return controller_->window().get_mapped(); }));
        return *controller_;
    }
    SettingsView& view() { return controller_->view(); }
    std::string keyStatus() {
        return view().keyStatus().get_visible() ? view().keyStatus().get_text() : "";
    }
    std::string modelStatus() {
        return view().modelStatus().get_visible() ? view().modelStatus().get_text() : "";
    }

    test::TempDir dir_;
    std::shared_ptr<UserDefaults> defaults_ =
        std::make_shared<UserDefaults>(dir_ / "defaults.json");
    AppSettings settings_{defaults_};
    SettingsServices services_ = SettingsServices::standard(defaults_);
    test::FakeAIService service_;
    std::unique_ptr<SettingsWindowController> controller_;
};

TEST_F(SettingsWindowTest, SavesAndRemovesTheKeyInTheKeychainWithoutShowingIt) {
    open();
    auto& field = view().keyField();
    EXPECT_FALSE(view().saveKeyButton().get_sensitive());
    EXPECT_FALSE(view().removeKeyButton().get_sensitive()) << "no key is stored";
    // Blanks alone are no key, and those a paste brings around one are not stored.
    field.set_text("  ");
    EXPECT_FALSE(view().saveKeyButton().get_sensitive());

    field.set_text("sk-ant-test-key \n");
    view().saveKeyButton().activate();
    ASSERT_TRUE(waitUntil([&] { return keyStatus() == "Key saved to your keyring."; }))
        << keyStatus();
    EXPECT_EQ(readAPIKey(), "sk-ant-test-key");
    EXPECT_EQ(field.get_text(), "");
    EXPECT_TRUE(view().removeKeyButton().get_sensitive());

    // A new form never reads the stored key back into its field.
    open();
    EXPECT_TRUE(waitUntil([&] { return view().form().keyStored(); }));
    EXPECT_EQ(view().keyField().get_text(), "");
    EXPECT_NE(std::string(view().keyField().property_placeholder_text().get_value()), "sk-ant-…");

    view().removeKeyButton().activate();
    ASSERT_TRUE(waitUntil([&] { return keyStatus() == "Key removed."; }));
    EXPECT_EQ(readAPIKey(), std::nullopt);
    EXPECT_FALSE(view().removeKeyButton().get_sensitive());
    EXPECT_EQ(view().keyField().get_text(), "");
    EXPECT_EQ(std::string(view().keyField().property_placeholder_text().get_value()), "sk-ant-…");
}

// From the keyboard alone, with keys from the X server: the arrows pick within a choice,
// passing over the on-device model that this computer lacks, and Return in the key field
// saves as the button does.
TEST_F(SettingsWindowTest, WorksFromTheKeyboard) {
    open();
    ASSERT_TRUE(test::focusWindow(controller_->window()));
    EXPECT_EQ(settings_.assistantBackend(), AssistantBackend::claude) << "the default here";
    EXPECT_EQ(view().backendButton(0).get_label(), "On-device model");
    EXPECT_FALSE(view().backendButton(0).get_sensitive());
    EXPECT_TRUE(view().backendNote().is_drawable());
    EXPECT_EQ(view().backendNote().get_text(), "This computer has no on-device model.");
    view().backendButton(1).grab_focus();
    for (const char* key : {"Up", "Down"}) {
        test::pressKeys(key);
        EXPECT_EQ(settings_.assistantBackend(), AssistantBackend::claude) << key;
        EXPECT_TRUE(view().backendButton(1).has_focus()) << key;
    }
    view().modeButton(0).grab_focus();
    test::pressKeys("Down");
    EXPECT_TRUE(waitUntil([&] {
        return settings_.agentDefaultMode() == AgentPermissionMode::autoReadOnly &&
               view().modeButton(1).has_focus();
    }));
    test::pressKeys("Up");
    EXPECT_TRUE(
        waitUntil([&] { return settings_.agentDefaultMode() == AgentPermissionMode::ask; }));

    view().keyField().grab_focus();
    test::pressKeys("k");
    test::pressKeys("2");
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return keyStatus() == "Key saved to your keyring."; }))
        << keyStatus();
    EXPECT_EQ(readAPIKey(), "k2");
}

// A screen reader hears the choices as radio buttons in a named group, and the switches as
// switches, rather than all of them as check boxes.
TEST_F(SettingsWindowTest, ChoicesAreRadioButtonsAndSwitchesAreSwitches) {
    open();
    auto roleOf = [](Gtk::Widget& widget) {
        return gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget.gobj()));
    };
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(roleOf(view().backendButton(index)), GTK_ACCESSIBLE_ROLE_RADIO) << index;
        auto* group = view().backendButton(index).get_parent();
        EXPECT_EQ(roleOf(*group), GTK_ACCESSIBLE_ROLE_RADIO_GROUP);
        EXPECT_EQ(test::accessibleLabelMismatch(*group, "Backend"), "");
    }
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(roleOf(view().modeButton(index)), GTK_ACCESSIBLE_ROLE_RADIO) << index;
        EXPECT_EQ(test::accessibleLabelMismatch(*view().modeButton(index).get_parent(),
                                                "New conversations start in"),
                  "");
    }
    EXPECT_EQ(roleOf(view().optionAsMetaSwitch()), GTK_ACCESSIBLE_ROLE_SWITCH);
    EXPECT_EQ(roleOf(view().shareContextSwitch()), GTK_ACCESSIBLE_ROLE_SWITCH);
    EXPECT_EQ(test::unnamedControls(controller_->window()), std::vector<std::string>{});
}

TEST_F(SettingsWindowTest, RefreshUsesTheStoredKeyOnly) {
    settings_.setClaudeWorkspaceID("wrkspc_1 ");
    open();
    EXPECT_EQ(modelStatus().rfind("List from ", 0), 0u) << modelStatus();
    // Typed but not saved does not count.
    view().keyField().set_text("sk-ant-unsaved");
    view().refreshButton().activate();
    ASSERT_TRUE(waitUntil([&] { return modelStatus() == "Save an API key first"; }));
    EXPECT_TRUE(service_.requests().empty());
    EXPECT_TRUE(view().refreshButton().get_sensitive());

    saveAPIKey("sk-ant-stored");
    auto reply = modelsPage({{"claude-sonnet-5", "Claude Sonnet 5"}});
    reply.held = true;
    service_.enqueue(reply);
    view().refreshButton().activate();
    ASSERT_TRUE(waitUntil([&] { return !service_.requests().empty(); }));
    // One refresh at a time, and the window shows that one runs.
    EXPECT_EQ(view().refreshButton().get_label(), "Refreshing…");
    EXPECT_FALSE(view().refreshButton().get_sensitive());
    service_.releaseHeldReplies();
    ASSERT_TRUE(waitUntil([&] { return modelStatus() == "1 model"; })) << modelStatus();
    const auto request = service_.requests().front();
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-stored");
    EXPECT_EQ(request.header("anthropic-workspace-id"), "wrkspc_1 ");
    EXPECT_EQ(view().refreshButton().get_label(), "Refresh Model List");
    // A button that looks like one, not a heading.
    EXPECT_FALSE(view().refreshButton().has_css_class("flat"));
    // The new list is the cached one from now on.
    EXPECT_EQ(ClaudeModels::cachedModels(*defaults_).front().id, "claude-sonnet-5");
}

TEST_F(SettingsWindowTest, PickerKeepsTheSettingAcrossRefreshes) {
    saveAPIKey("sk-ant-stored");
    settings_.setClaudeModel("claude-haiku-4-5");
    open();
    EXPECT_EQ(pickerEntries(view()),
              (std::vector<std::string>{"Claude Opus 5", "Claude Haiku 4.5"}));
    EXPECT_EQ(selectedEntry(view()), "Claude Haiku 4.5");

    // The chosen model left the list: the setting stays, shown as an entry of its own.
    service_.enqueue(
        modelsPage({{"claude-opus-5", "Claude Opus 5"}, {"claude-sonnet-5", "Claude Sonnet 5"}}));
    view().refreshButton().activate();
    ASSERT_TRUE(waitUntil([&] { return modelStatus() == "2 models"; })) << modelStatus();
    EXPECT_EQ(pickerEntries(view()),
              (std::vector<std::string>{"Claude Opus 5", "Claude Sonnet 5", "claude-haiku-4-5"}));
    EXPECT_EQ(selectedEntry(view()), "claude-haiku-4-5");
    EXPECT_EQ(settings_.claudeModel(), "claude-haiku-4-5");

    // An empty answer keeps the list there was.
    service_.enqueue(modelsPage({}));
    view().refreshButton().activate();
    ASSERT_TRUE(waitUntil([&] { return modelStatus() == "0 models"; })) << modelStatus();
    EXPECT_EQ(pickerEntries(view()).size(), 3u);
    EXPECT_EQ(ClaudeModels::cachedModels(*defaults_).size(), 2u);

    // A failure says why and changes nothing.
    service_.enqueue(test::FakeAIService::Reply::json(
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
        401));
    view().refreshButton().activate();
    ASSERT_TRUE(waitUntil([&] {
        return modelStatus() == "Could not list models (401): invalid x-api-key";
    })) << modelStatus();
    EXPECT_EQ(pickerEntries(view()).size(), 3u);

    // Picking an entry is the setting; an empty setting shows as "None".
    adw_combo_row_set_selected(view().modelPicker(), 1);
    EXPECT_EQ(settings_.claudeModel(), "claude-sonnet-5");
    settings_.setClaudeModel("");
    EXPECT_EQ(pickerEntries(view()).back(), "None");
    EXPECT_EQ(selectedEntry(view()), "None");
}

TEST_F(SettingsWindowTest, FormFollowsTheSettingsBothWays) {
    open();
    settings_.setOptionAsMetaKey(true);
    EXPECT_TRUE(view().optionAsMetaSwitch().get_active());
    view().optionAsMetaSwitch().set_active(false);
    EXPECT_FALSE(settings_.optionAsMetaKey());

    view().backendButton(1).set_active(true);
    EXPECT_EQ(settings_.assistantBackend(), AssistantBackend::claude);
    settings_.setAssistantBackend(AssistantBackend::onDevice);
    EXPECT_TRUE(view().backendButton(0).get_active());

    EXPECT_EQ(view().modeDescription().get_text(),
              "Inspecting the host runs freely. Writes, installs and sudo ask first.");
    view().modeButton(0).set_active(true);
    EXPECT_EQ(settings_.agentDefaultMode(), AgentPermissionMode::ask);
    EXPECT_EQ(view().modeDescription().get_text(), "Every command waits for your approval.");

    view().workspaceField().set_text(" wrkspc_x");
    EXPECT_EQ(settings_.claudeWorkspaceID(), " wrkspc_x");
    view().shareContextSwitch().set_active(true);
    EXPECT_TRUE(settings_.shareTerminalContext());
}

// Closing only hides the window: the form keeps its texts, and the next opening shows them.
TEST_F(SettingsWindowTest, ClosingKeepsTheFormState) {
    auto& controller = open();
    view().keyField().set_text("sk-ant-typed");
    view().refreshButton().activate();
    ASSERT_TRUE(waitUntil([&] { return modelStatus() == "Save an API key first"; }));
    controller.window().close();
    EXPECT_FALSE(controller.window().get_visible());
    controller.showSettings(nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller.window().get_mapped(); }));
    EXPECT_EQ(view().keyField().get_text(), "sk-ant-typed");
    // Coming on screen shows the cached list's date again.
    EXPECT_EQ(modelStatus().rfind("List from ", 0), 0u) << modelStatus();
}

}  // namespace
}  // namespace quorvel
