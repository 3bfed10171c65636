#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/assistant/SettingsForm.h"
#include "core/store/AppSettings.h"
#include "platform/UserDefaults.h"
#include "support/MainLoopUntil.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::runMainLoopUntil;

// The form over settings of its own and a keychain and model service held in memory; each
// answer can be turned into a failure.
class SettingsFormTest : public ::testing::Test {
  protected:
    SettingsFormTest() {
        services_.readKey = [this] {
            std::lock_guard lock(mutex_);
            return storedKey_;
        };
        services_.saveKey = [this](const std::string& key) {
            std::lock_guard lock(mutex_);
            if (failure_) throw std::runtime_error(*failure_);
            storedKey_ = key;
        };
        services_.deleteKey = [this] {
            std::lock_guard lock(mutex_);
            if (failure_) throw std::runtime_error(*failure_);
            storedKey_.reset();
        };
        services_.fetchAndStore = [this](const std::string& key, const std::string&) {
            std::lock_guard lock(mutex_);
            fetchedWith_.push_back(key);
            if (failure_) throw std::runtime_error(*failure_);
            return fetched_;
        };
        services_.cachedModels = [] {
            return std::vector<ModelChoice>{{"claude-opus-5", "Claude Opus 5"},
                                            {"claude-haiku-4-5", "Claude Haiku 4.5"}};
        };
        services_.cacheDate = [] { return std::nullopt; };
    }

    SettingsForm& form() {
        if (!form_) form_ = SettingsForm::create(settings_, services_);
        return *form_;
    }
    void fail(std::optional<std::string> message) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(message);
    }
    void answer(std::vector<ModelChoice> models) {
        std::lock_guard lock(mutex_);
        fetched_ = std::move(models);
    }
    bool refresh() {
        form().refreshModels();
        return runMainLoopUntil([&] { return !form().isRefreshing(); });
    }

    test::TempDir dir_;
    AppSettings settings_{std::make_shared<UserDefaults>(dir_ / "defaults.json")};
    SettingsServices services_;
    std::shared_ptr<SettingsForm> form_;
    std::mutex mutex_;
    std::optional<std::string> storedKey_;
    std::optional<std::string> failure_;
    std::vector<ModelChoice> fetched_;
    std::vector<std::string> fetchedWith_;
};

TEST_F(SettingsFormTest, AFailedKeyChangeSaysSoAndKeepsTheTypedKey) {
    fail("The keyring stayed locked.");
    form().setAPIKey("sk-ant-x");
    form().saveKey();
    EXPECT_TRUE(form().keyBusy());
    ASSERT_TRUE(runMainLoopUntil([&] { return !form().keyBusy(); }));
    EXPECT_EQ(form().keyStatus(), "The key could not be saved: The keyring stayed locked.");
    EXPECT_FALSE(form().keyStored());
    EXPECT_EQ(form().apiKey(), "sk-ant-x");

    fail("No keyring answers.");
    form().removeKey();
    ASSERT_TRUE(runMainLoopUntil([&] { return !form().keyBusy(); }));
    EXPECT_EQ(form().keyStatus(), "The key could not be removed: No keyring answers.");

    // Once the keyring answers, the key goes in without the blanks of a paste around it and
    // leaves the field; blanks alone are no key.
    fail(std::nullopt);
    form().setAPIKey(" \t\n");
    EXPECT_FALSE(form().canSaveKey());
    form().setAPIKey(" sk-ant-y\n");
    form().saveKey();
    ASSERT_TRUE(runMainLoopUntil([&] { return !form().keyBusy(); }));
    EXPECT_EQ(form().keyStatus(), "Key saved to your keyring.");
    EXPECT_EQ(storedKey_, "sk-ant-y");
    EXPECT_TRUE(form().keyStored());
    EXPECT_EQ(form().apiKey(), "");
}

// The refresh asks with the stored key only; an empty or failed answer keeps the list.
TEST_F(SettingsFormTest, RefreshUsesTheStoredKeyAndKeepsTheListThereWas) {
    form().setAPIKey("sk-ant-typed");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(form().modelStatus(), "Save an API key first");
    EXPECT_TRUE(fetchedWith_.empty());

    storedKey_ = "sk-ant-stored";
    answer({{"claude-sonnet-5", "Claude Sonnet 5"}});
    ASSERT_TRUE(refresh());
    EXPECT_EQ(form().modelStatus(), "1 model");
    EXPECT_EQ(fetchedWith_, (std::vector<std::string>{"sk-ant-stored"}));
    EXPECT_EQ(form().models().size(), 1u);

    answer({});
    ASSERT_TRUE(refresh());
    EXPECT_EQ(form().modelStatus(), "0 models");
    EXPECT_EQ(form().models().size(), 1u);

    fail("Could not list models (401): invalid x-api-key");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(form().modelStatus(), "Could not list models (401): invalid x-api-key");
    EXPECT_EQ(form().models().size(), 1u);
}

// A setting that no listed model has stays, as an entry of its own; "None" when empty.
TEST_F(SettingsFormTest, PickerShowsTheSettingEvenWhenNoModelHasIt) {
    settings_.setClaudeModel("claude-haiku-4-5");
    EXPECT_EQ(form().pickerEntries(),
              (std::vector<std::string>{"Claude Opus 5", "Claude Haiku 4.5"}));
    EXPECT_EQ(form().selectedPickerEntry(), 1u);

    settings_.setClaudeModel("claude-retired");
    EXPECT_EQ(form().pickerEntries(),
              (std::vector<std::string>{"Claude Opus 5", "Claude Haiku 4.5", "claude-retired"}));
    EXPECT_EQ(form().selectedPickerEntry(), 2u);
    // Picking the setting's own entry changes nothing; picking a model sets it.
    form().pickEntry(2);
    EXPECT_EQ(settings_.claudeModel(), "claude-retired");
    form().pickEntry(0);
    EXPECT_EQ(settings_.claudeModel(), "claude-opus-5");

    settings_.setClaudeModel("");
    EXPECT_EQ(form().pickerEntries().back(), "None");
    EXPECT_EQ(form().selectedPickerEntry(), 2u);
}

}  // namespace
}  // namespace quorvel
