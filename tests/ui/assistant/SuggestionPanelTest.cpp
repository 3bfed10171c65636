#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/assistant/CommandAssistant.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/store/ModelContainer.h"
#include "core/store/ModelContext.h"
#include "core/store/Snippet.h"
#include "platform/UserDefaults.h"
#include "support/FakeAIService.h"
#include "support/TempDir.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/assistant/SuggestionPanelView.h"
#include "ui/common/SnippetEditorView.h"

namespace quorvel {
namespace {

using test::FakeAIService;
using test::waitUntil;

// The reply of the service with one suggestion in its text.
FakeAIService::Reply suggestionReply(const std::string& command, const std::string& explanation,
                                     const std::optional<std::string>& caution = {}) {
    nlohmann::json wire{{"command", command}, {"explanation", explanation}};
    wire["caution"] = caution ? nlohmann::json(*caution) : nlohmann::json(nullptr);
    nlohmann::json reply{{"content", {{{"type", "text"}, {"text", wire.dump()}}}},
                         {"stop_reason", "end_turn"}};
    return FakeAIService::Reply::json(reply.dump());
}

// The suggestion panel in a window of its own, asking the Claude backend (the fake service)
// with a key in the private keyring; what it inserts is recorded.
class SuggestionPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::sharedDelegate();
        saveAPIKey("sk-ant-test");
        settings_.setAssistantBackend(AssistantBackend::claude);
        panel_ = Gtk::make_managed<SuggestionPanelView>(
            [] {
                return AssistantContext{"local test shell", std::nullopt};
            },
            [this] { return makeCommandAssistant(settings_); },
            [this](const std::string& text) { inserted_.push_back(text); },
            container_.mainContext());
        window_ = std::make_unique<Gtk::Window>();
        window_->set_child(*panel_);
        window_->set_default_size(700, -1);
        ASSERT_TRUE(test::focusWindow(*window_));
    }
    void TearDown() override {
        window_->destroy();
        deleteAPIKey();
    }

    SuggestionPanelModel& model() { return panel_->model(); }
    // Types into the request field through the X server and presses Return.
    void ask(const std::string& keys) {
        panel_->requestField().grab_focus();
        for (char c : keys) test::pressKeys(c == ' ' ? "space" : std::string(1, c));
        test::pressKeys("Return");
    }
    bool suggested() {
        return waitUntil([&] { return model().suggestion().has_value(); });
    }
    std::string requestText(std::size_t index) {
        auto body = nlohmann::json::parse(service_.requests().at(index).body);
        return body["messages"][0]["content"].get<std::string>();
    }

    test::TempDir dir_;
    std::shared_ptr<UserDefaults> defaults_ = std::make_shared<UserDefaults>(dir_ / "d.json");
    AppSettings settings_{defaults_};
    ModelContainer container_{dir_ / "Quorvel.store"};
    FakeAIService service_;
    // Made once the toolkit runs.
    std::unique_ptr<Gtk::Window> window_;
    SuggestionPanelView* panel_ = nullptr;
    std::vector<std::string> inserted_;
};

TEST_F(SuggestionPanelTest, AsksWithTheTrimmedRequestAndShowsTheAnswer) {
    auto* focus = window_->get_focus();
    EXPECT_TRUE(focus && focus->is_ancestor(panel_->requestField()));
    // Blanks alone ask nothing.
    ask("  ");
    EXPECT_FALSE(panel_->suggestButton().get_sensitive());
    // The request below is then the service's first and only one.
    EXPECT_TRUE(service_.requests().empty());

    auto held = suggestionReply("ls -la\n", "Lists every file.", "Long output.");
    held.held = true;
    service_.enqueue(held);
    panel_->requestField().set_text("");
    ask(" list files ");
    ASSERT_TRUE(waitUntil([&] { return service_.requests().size() == 1; }));
    EXPECT_TRUE(model().isLoading());
    EXPECT_TRUE(panel_->spinner().get_visible());
    EXPECT_FALSE(panel_->suggestButton().get_visible());
    EXPECT_FALSE(panel_->requestField().get_sensitive());
    // The keyboard stays in the panel, not nowhere, while the field is disabled.
    auto* keyboard = window_->get_focus();
    EXPECT_TRUE(keyboard && (keyboard == panel_ || keyboard->is_ancestor(*panel_)));
    // A second submission while one runs is ignored.
    model().submit();
    service_.releaseHeldReplies();
    ASSERT_TRUE(suggested());
    EXPECT_EQ(service_.requests().size(), 1u);
    EXPECT_NE(requestText(0).find("Request: list files"), std::string::npos) << requestText(0);
    EXPECT_EQ(requestText(0).find("Request:  list"), std::string::npos);
    EXPECT_EQ(panel_->requestField().get_text(), " list files ");
    // The field had the keyboard before the request disabled it, and has it again.
    focus = window_->get_focus();
    EXPECT_TRUE(focus && focus->is_ancestor(panel_->requestField()));

    EXPECT_TRUE(panel_->suggestionBlock().get_visible());
    EXPECT_EQ(panel_->commandLabel().get_text(), "ls -la\n");
    EXPECT_EQ(panel_->explanationLabel().get_text(), "Lists every file.");
    EXPECT_TRUE(panel_->cautionRow().get_visible());
    EXPECT_EQ(panel_->cautionLabel().get_text(), "Long output.");
    EXPECT_TRUE(panel_->buttonRow().get_visible());
    EXPECT_TRUE(panel_->suggestButton().get_sensitive());
}

// Insert types the command without its line break, so nothing runs; twice is twice.
TEST_F(SuggestionPanelTest, InsertCopyAndSaveAsSnippet) {
    service_.enqueue(suggestionReply("df -h\r\n", "Disk usage."));
    ask("disk");
    ASSERT_TRUE(suggested());
    panel_->insertButton().activate();
    test::pressKeys("ctrl+shift+Return");
    ASSERT_TRUE(waitUntil([&] { return inserted_.size() == 2; }));
    EXPECT_EQ(inserted_, (std::vector<std::string>{"df -h", "df -h"}));

    auto clipboard = panel_->get_clipboard();
    clipboard->set_text("something else");
    // An activated button reports its click a moment later, as a pressed one does; the
    // panel's own handler runs before this later one.
    bool clicked = false;
    auto click = panel_->copyButton().signal_clicked().connect([&] { clicked = true; });
    panel_->copyButton().activate();
    ASSERT_TRUE(waitUntil([&] { return clicked; }));
    click.disconnect();
    std::optional<std::string> copied;
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = clipboard->read_text_finish(result);
    });
    ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, "df -h\r\n");

    panel_->saveSnippetButton().activate();
    ASSERT_TRUE(waitUntil([&] { return panel_->snippetEditor() != nullptr; }));
    auto* editor = dynamic_cast<SnippetEditorView*>(panel_->snippetEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->model().command(), "df -h\r\n");
    EXPECT_EQ(editor->model().title(), "");
    EXPECT_EQ(editor->model().notes(), "");
    editor->titleField().set_text("Disk");
    editor->confirmButton().activate();
    ASSERT_TRUE(waitUntil([&] { return panel_->snippetEditor() == nullptr; }));
    auto snippets = container_.mainContext().fetchAll<Snippet>();
    ASSERT_EQ(snippets.size(), 1u);
    EXPECT_EQ(snippets.front()->title(), "Disk");
    EXPECT_EQ(snippets.front()->command(), "df -h\r\n");
}

TEST_F(SuggestionPanelTest, AnswersWithoutACommandOrWithAFailure) {
    service_.enqueue(suggestionReply("", "", ""));
    ask("nothing");
    ASSERT_TRUE(suggested());
    EXPECT_TRUE(panel_->explanationLabel().get_visible());
    EXPECT_FALSE(panel_->commandLabel().get_parent()->get_visible());
    EXPECT_FALSE(panel_->cautionRow().get_visible());
    EXPECT_FALSE(panel_->buttonRow().get_visible());

    // A new submission clears the last answer at once.
    auto failure = FakeAIService::Reply::json(
        R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529);
    failure.held = true;
    service_.enqueue(failure);
    model().submit();
    EXPECT_FALSE(model().suggestion().has_value());
    EXPECT_FALSE(panel_->suggestionBlock().get_visible());
    service_.releaseHeldReplies();
    ASSERT_TRUE(waitUntil([&] { return model().errorMessage().has_value(); }));
    EXPECT_EQ(panel_->errorLabel().get_text(), "Claude API error (529): Overloaded");
    EXPECT_TRUE(panel_->errorLabel().get_visible());
    EXPECT_TRUE(panel_->suggestButton().get_sensitive());
    EXPECT_EQ(panel_->requestField().get_text(), "nothing");

    deleteAPIKey();
    model().submit();
    ASSERT_TRUE(waitUntil([&] {
        return model().errorMessage() ==
               "No Claude API key is set. Add one in Preferences → Claude API.";
    }));
}

}  // namespace
}  // namespace quorvel
