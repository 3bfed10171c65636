#include <gdkmm/clipboard.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/assistant/JSONValue.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/assistant/agent/TranscriptLimits.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/VisibleCommandText.h"
#include "platform/UserDefaults.h"
#include "support/FakeAIService.h"
#include "support/RecordingTerminalEngine.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetPixels.h"
#include "support/ui/WidgetTree.h"
#include "ui/assistant/agent/AgentChatView.h"
#include "ui/assistant/agent/ApprovalSheet.h"
#include "ui/assistant/agent/OutputReleaseSheet.h"
#include "ui/assistant/agent/TranscriptRows.h"

namespace quorvel {
namespace {

using test::FakeAIService;
using test::waitUntil;
using Kind = ToolRun::State::Kind;

// A click, delivered at once (a button's activation waits for its press animation).
void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

FakeAIService::Reply reply(std::vector<JSONValue> blocks, const std::string& stopReason,
                           HTTPHeaderFields headers = {}) {
    JSONValue body = JSONValue::object(
        {{"content", JSONValue::Array(blocks)},
         {"stop_reason", stopReason},
         {"usage", JSONValue::object({{"input_tokens", 1234}, {"output_tokens", 56}})}});
    return FakeAIService::Reply::json(body.dump(), 200, std::move(headers));
}

FakeAIService::Reply textReply(const std::string& text, HTTPHeaderFields headers = {}) {
    return reply({JSONValue::object({{"type", "text"}, {"text", text}})}, "end_turn",
                 std::move(headers));
}

FakeAIService::Reply commandReply(const std::string& command) {
    return reply(
        {JSONValue::object({{"type", "tool_use"},
                            {"id", "toolu_1"},
                            {"name", "run_command"},
                            {"input", JSONValue::object({{"command", command},
                                                         {"explanation", "See what is there"}})}})},
        "tool_use");
}

// A reply that asks for the host list count times.
FakeAIService::Reply listHostsReply(int count) {
    std::vector<JSONValue> uses;
    for (int i = 0; i < count; ++i)
        uses.push_back(JSONValue::object({{"type", "tool_use"},
                                          {"id", "toolu_" + std::to_string(i)},
                                          {"name", "list_hosts"},
                                          {"input", JSONValue::object()}}));
    return reply(uses, "tool_use");
}

// Every widget of type W below root, root included.
template <class W>
std::vector<W*> widgetsBelow(Gtk::Widget& root) {
    std::vector<W*> found;
    if (auto* widget = dynamic_cast<W*>(&root)) found.push_back(widget);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        auto below = widgetsBelow<W>(*child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// The chat view of one local tab (whose terminal only records) in a window, over settings of
// its own, the private keyring and the fake AI service.
class AgentChatTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { saveAPIKey("sk-ant-test"); }
    static void TearDownTestSuite() { deleteAPIKey(); }

    void SetUp() override {
        test::sharedDelegate();
        session_ =
            TerminalSession::create(nullptr, test::RecordingTerminalEngine::factory(&engine_));
        agent_ = AgentSession::create(
            session_, [this] { return std::vector<std::shared_ptr<TerminalSession>>{session_}; },
            settings_);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(800, 600);
        view_ = Gtk::make_managed<AgentChatView>(agent_, "this computer");
        window_->set_child(*view_);
        ASSERT_TRUE(test::focusWindow(*window_));
    }
    void TearDown() override {
        agent_->stop();
        window_->destroy();
        EXPECT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    }

    std::string input() { return view_->input().get_buffer()->get_text().raw(); }
    void type(const std::string& text) { view_->input().get_buffer()->set_text(text); }

    test::TempDir dir_;
    AppSettings settings_{std::make_shared<UserDefaults>(dir_ / "d.json")};
    FakeAIService service_;
    test::RecordingTerminalEngine* engine_ = nullptr;
    std::shared_ptr<TerminalSession> session_;
    std::shared_ptr<AgentSession> agent_;
    std::unique_ptr<Gtk::Window> window_;
    AgentChatView* view_ = nullptr;
};

TEST_F(AgentChatTest, EmptyChatIntroducesItselfAndSendsOnlyRealText) {
    EXPECT_EQ(view_->hostLabel().get_text(), "on this computer");
    EXPECT_EQ(view_->placeholder().get_text(), "What should I do on this computer?");
    EXPECT_TRUE(view_->emptyState().get_visible());
    // A local tab's introduction speaks of this computer, not of a host or its connection.
    std::string intro;
    for (auto* label : test::descendants<Gtk::Label>(const_cast<Gtk::Box&>(view_->emptyState())))
        if (!label->get_ancestor(GTK_TYPE_BUTTON)) intro += label->get_text() + "\n";
    EXPECT_NE(intro.find("what you want done on this computer"), std::string::npos) << intro;
    EXPECT_EQ(intro.find("host"), std::string::npos) << intro;
    EXPECT_EQ(intro.find("connection"), std::string::npos) << intro;
    EXPECT_FALSE(view_->clearButton().get_sensitive());
    EXPECT_FALSE(view_->footerShown());
    EXPECT_TRUE(view_->input().has_focus());
    ASSERT_FALSE(view_->suggestionButtons().empty());

    // Blanks leave Send disabled; Return empties the field and nothing is sent.
    test::pressKeys("space");
    ASSERT_TRUE(waitUntil([&] { return input() == " "; }));
    type(" \t ");
    EXPECT_FALSE(view_->sendButton().get_sensitive());
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return input().empty(); }));
    EXPECT_TRUE(agent_->transcript().empty());
    // Line breaks count for Send; the session trims them away and sends nothing.
    type("\n\n");
    EXPECT_TRUE(view_->sendButton().get_sensitive());
    press(view_->sendButton());
    EXPECT_EQ(input(), "");
    EXPECT_TRUE(agent_->transcript().empty());

    // A suggestion is sent as it stands and leaves the field alone.
    service_.enqueue(textReply("Done."));
    type("draft");
    auto suggestion = agent_->suggestions().front();
    press(*view_->suggestionButtons().front());
    ASSERT_TRUE(
        waitUntil([&] { return agent_->transcript().size() == 2 && !agent_->isRunning(); }));
    EXPECT_EQ(agent_->transcript()[0].text, suggestion);
    EXPECT_EQ(input(), "draft");
    EXPECT_FALSE(view_->emptyState().get_visible());
    EXPECT_TRUE(view_->clearButton().get_sensitive());
}

TEST_F(AgentChatTest, ModeMenuChangesOnlyThisConversation) {
    EXPECT_EQ(view_->modeTitle().get_text(), "Auto-run read-only");
    // The introduction promises nothing that the mode does not keep: read-only commands run
    // unasked.
    for (auto* label : widgetsBelow<Gtk::Label>(*view_))
        EXPECT_EQ(label->get_text().raw().find("before it runs"), std::string::npos)
            << label->get_text();
    view_->activate_action("agent.mode", Glib::Variant<Glib::ustring>::create("autoRun"));
    EXPECT_EQ(agent_->mode(), AgentPermissionMode::autoRun);
    EXPECT_EQ(view_->modeTitle().get_text(), "Auto-run everything");
    EXPECT_EQ(view_->modeMenu().get_tooltip_text(),
              "The agent works unattended. Only catastrophic commands stop for approval.");
    EXPECT_EQ(settings_.agentDefaultMode(), AgentPermissionMode::autoReadOnly);
    agent_->setMode(AgentPermissionMode::ask);
    EXPECT_EQ(view_->modeTitle().get_text(), "Ask every time");
    EXPECT_EQ(test::accessibleLabelMismatch(view_->modeMenu(), "Permissions: Ask every time"), "");
}

// A screen reader hears a name of ours for every picture of the panel (how each command ended,
// the buttons' symbols), or skips it as decoration.
TEST_F(AgentChatTest, EveryPictureHasANameOrIsSkipped) {
    agent_->setMode(AgentPermissionMode::autoRun);
    service_.enqueue(commandReply("true"));
    service_.enqueue(commandReply("false"));
    service_.enqueue(textReply("One worked, one did not."));
    agent_->send("try both");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    ASSERT_TRUE(test::waitForLayout());
    std::vector<std::string> symbols;
    for (auto* row : widgetsBelow<ToolRunRow>(*view_)) {
        symbols.push_back(row->stateSymbolName());
        EXPECT_TRUE(test::namedOrHidden(row->stateSymbol()));
    }
    EXPECT_EQ(symbols, (std::vector<std::string>{"checkmark.circle.fill", "xmark.circle.fill"}));
    int pictures = 0;
    for (auto* image : widgetsBelow<Gtk::Image>(*view_)) {
        ++pictures;
        EXPECT_TRUE(test::namedOrHidden(*image)) << image->get_icon_name();
    }
    for (auto* spinner : widgetsBelow<Gtk::Spinner>(*view_))
        EXPECT_TRUE(test::namedOrHidden(*spinner));
    EXPECT_GT(pictures, 5);
}

// A screen reader names each row of the transcript (who spoke, a command and how it went, a
// failure) and every control of the panel and of the approval sheet.
TEST_F(AgentChatTest, TranscriptRowsAndTheSheetHaveNames) {
    agent_->setMode(AgentPermissionMode::autoRun);
    service_.enqueue(commandReply("true"));
    service_.enqueue(FakeAIService::Reply::json("{}", 500));
    agent_->send("try it");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    ASSERT_TRUE(test::waitForLayout());
    std::vector<std::string> rows;
    for (auto* cell : widgetsBelow<TranscriptCell>(*view_)) {
        auto* row = cell->get_parent();
        for (const char* name : {"You", "true", "Error"})
            if (test::accessibleLabelMismatch(*row, name).empty()) rows.push_back(name);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"You", "true", "Error"}));
    for (auto* cell : widgetsBelow<TranscriptCell>(*view_)) {
        if (test::accessibleLabelMismatch(*cell->get_parent(), "true").empty()) {
            EXPECT_EQ(test::accessibleDescriptionMismatch(*cell->get_parent(), "Succeeded"), "");
        }
    }
    EXPECT_EQ(test::unnamedControls(*window_), std::vector<std::string>{});

    agent_->setMode(AgentPermissionMode::ask);
    service_.enqueue(commandReply("ls -la"));
    service_.enqueue(textReply("Stopped."));
    agent_->send("look around");
    ASSERT_TRUE(waitUntil([&] { return view_->sheet() && view_->sheet()->get_mapped(); }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(test::unnamedControls(*view_->sheet()), std::vector<std::string>{});
}

// The sheet comes up on the frame while the session waits; Stop answers it with Deny.
TEST_F(AgentChatTest, StopWhileTheSheetIsUpDeniesTheCommand) {
    agent_->setMode(AgentPermissionMode::ask);
    service_.enqueue(commandReply("ls -la"));
    service_.enqueue(textReply("Stopped."));
    type("look around");
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return view_->sheet() && view_->sheet()->get_mapped(); }));
    EXPECT_EQ(view_->sheet()->get_transient_for(), window_.get());
    EXPECT_EQ(view_->sheet()->request(), agent_->pendingApproval());
    EXPECT_TRUE(view_->stopButton().get_visible());
    EXPECT_FALSE(view_->sendButton().get_visible());
    EXPECT_TRUE(view_->runningRow().get_visible());
    EXPECT_EQ(view_->stopButton().get_tooltip_text(), "Stop the agent");

    auto run = agent_->transcript().back().run;
    ASSERT_TRUE(run);
    press(view_->stopButton());
    ASSERT_TRUE(waitUntil([&] { return !view_->sheet() && !agent_->isRunning(); }));
    EXPECT_EQ(agent_->pendingApproval(), nullptr);
    EXPECT_EQ(run->state().kind(), Kind::denied);
    EXPECT_EQ(run->output(), "Denied.");
    EXPECT_TRUE(view_->sendButton().get_visible());
    EXPECT_FALSE(view_->runningRow().get_visible());
}

// The words the agent sends with a command are on screen while the sheet asks about it.
TEST_F(AgentChatTest, TheAgentsWordsBeforeACommandShowWhileTheSheetAsks) {
    agent_->setMode(AgentPermissionMode::ask);
    service_.enqueue(reply(
        {JSONValue::object({{"type", "text"}, {"text", "I will look around first."}}),
         JSONValue::object(
             {{"type", "tool_use"},
              {"id", "toolu_1"},
              {"name", "run_command"},
              {"input", JSONValue::object({{"command", "ls"}, {"explanation", "List it"}})}})},
        "tool_use"));
    service_.enqueue(textReply("Done."));
    agent_->send("look around");
    ASSERT_TRUE(waitUntil([&] { return view_->sheet() && view_->sheet()->get_mapped(); }));
    Gtk::TextView* words = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        for (auto* text : widgetsBelow<Gtk::TextView>(*view_))
            if (text->get_buffer()->get_text().raw() == "I will look around first.") words = text;
        return words && words->get_mapped() && words->get_height() > 0;
    })) << "the words are laid out at no height";
}

// A click on Send leaves the keyboard in the field: what is typed while the agent works waits
// there for the next turn, and its Space does not reach Stop.
TEST_F(AgentChatTest, AfterSendTheKeyboardStaysInTheField) {
    auto held = textReply("Done.");
    held.held = true;
    service_.enqueue(held);
    type("look around");
    auto& send = view_->sendButton();
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(test::clickWidget(send, send.get_width() / 2.0, send.get_height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return agent_->isRunning(); }));
    EXPECT_TRUE(view_->stopButton().get_visible());
    EXPECT_TRUE(view_->input().has_focus());
    test::typeText("next words");
    EXPECT_TRUE(waitUntil([&] { return input() == "next words"; })) << input();
    // Return cannot start a second turn; the text stays for when this one ends.
    test::pressKeys("Return");
    EXPECT_EQ(input(), "next words");
    EXPECT_TRUE(agent_->isRunning());

    service_.releaseHeldReplies();
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    EXPECT_EQ(agent_->transcript().size(), 2u);
    EXPECT_EQ(agent_->transcript()[0].text, "look around");
    EXPECT_TRUE(view_->input().has_focus());
    EXPECT_EQ(input(), "next words");
    test::parkPointer();
}

// After the sheet the keyboard comes back to the panel, and the newest entry is in view.
TEST_F(AgentChatTest, ApprovingInTheSheetRunsTheEditedCommand) {
    agent_->setMode(AgentPermissionMode::ask);
    service_.enqueue(commandReply("echo one"));
    std::string longReply = "Ran it.";
    for (int line = 0; line < 80; ++line) longReply += "\nline " + std::to_string(line);
    service_.enqueue(textReply(longReply));
    agent_->send("say something");
    ASSERT_TRUE(waitUntil([&] { return view_->sheet() && view_->sheet()->get_mapped(); }));
    ASSERT_TRUE(test::focusWindow(*view_->sheet()));
    ASSERT_TRUE(waitUntil([&] { return view_->sheet()->commandSeen(); }));
    view_->sheet()->editor().get_buffer()->set_text("echo two");
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    EXPECT_EQ(view_->sheet(), nullptr);
    auto run = agent_->transcript().at(1).run;
    ASSERT_TRUE(run);
    EXPECT_EQ(run->command(), "echo two");
    EXPECT_EQ(run->state(), ToolRun::State::finished(0));

    ASSERT_TRUE(waitUntil([&] { return view_->input().has_focus(); }));
    test::pressKeys("x");
    EXPECT_TRUE(waitUntil([&] { return input() == "x"; }));
    auto adjustment = view_->transcriptArea().get_vadjustment();
    // The rows' heights settle over the frames after the run's output came.
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }))
        << adjustment->get_upper() << " in a page of " << adjustment->get_page_size();
    EXPECT_TRUE(waitUntil([&] {
        return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
    }));
}

// Output that holds a secret comes up in a sheet on the frame, whatever the mode; Return sends
// it with the secrets replaced, and that is all the service gets of it.
TEST_F(AgentChatTest, OutputWithASecretIsAskedAboutAndReturnSendsItRedacted) {
    agent_->setMode(AgentPermissionMode::autoRun);
    service_.enqueue(commandReply("printf 'DB_HOST=db1\\nDB_PASSWORD=%s%s\\n' hunter 22"));
    service_.enqueue(textReply("Done."));
    agent_->send("show the settings");
    ASSERT_TRUE(
        waitUntil([&] { return view_->releaseSheet() && view_->releaseSheet()->get_mapped(); }));
    EXPECT_EQ(view_->releaseSheet()->get_transient_for(), window_.get());
    EXPECT_EQ(view_->releaseSheet()->release(), agent_->pendingRelease());
    EXPECT_EQ(view_->sheet(), nullptr);
    ASSERT_TRUE(test::focusWindow(*view_->releaseSheet()));
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    EXPECT_EQ(view_->releaseSheet(), nullptr);
    EXPECT_EQ(agent_->pendingRelease(), nullptr);
    ASSERT_EQ(service_.requests().size(), 2u);
    const auto& sent = service_.requests()[1].body;
    EXPECT_EQ(sent.find("hunter22"), std::string::npos);
    EXPECT_NE(sent.find("DB_HOST=db1\\nDB_PASSWORD=[redacted password]"), std::string::npos)
        << sent;
    // The user still sees the whole output in the transcript.
    EXPECT_NE(agent_->transcript().at(1).run->output().find("hunter22"), std::string::npos);
}

// With a number before each line, as nl prints it, the sheet's preview still shows every
// secret replaced, and Return sends exactly what it shows.
TEST_F(AgentChatTest, TheSheetPreviewsWhatSendRedactedSends) {
    agent_->setMode(AgentPermissionMode::ask);
    const std::string secrets[] = {"AKIAQ7JX2KD4RBW5MZ3N", "Tq3vX9mB2kLp7Wz4Hc8Nd1Rf6Gy0Js5Ua2Ek",
                                   "Wq7pLm3xRt9v"};
    const auto file = dir_ / "deploy.txt";
    test::writeFile(file, "[default]\naws_access_key_id = " + secrets[0] +
                              "\naws_secret_access_key = " + secrets[1] +
                              "+Vh/\nmachine git.example.com login deploy password " + secrets[2] +
                              "\n");
    service_.enqueue(commandReply("nl " + file.string()));
    service_.enqueue(textReply("Done."));
    agent_->send("show the deploy notes");
    ASSERT_TRUE(waitUntil([&] { return view_->sheet() && view_->sheet()->get_mapped(); }));
    ASSERT_TRUE(test::focusWindow(*view_->sheet()));
    test::pressKeys("Return");
    ASSERT_TRUE(
        waitUntil([&] { return view_->releaseSheet() && view_->releaseSheet()->get_mapped(); }));
    const std::string preview = view_->releaseSheet()->preview().get_text();
    for (const auto& secret : secrets)
        EXPECT_EQ(preview.find(secret), std::string::npos) << preview;
    ASSERT_TRUE(test::focusWindow(*view_->releaseSheet()));
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    ASSERT_EQ(service_.requests().size(), 2u);
    const auto messages = *JSONValue::parse(service_.requests()[1].body).member("messages");
    const auto& result = messages.arrayValue()->back().member("content")->arrayValue()->at(0);
    EXPECT_EQ(visibleContentsText(*result.member("content")->stringValue()), preview);
    for (const auto& secret : secrets)
        EXPECT_EQ(service_.requests()[1].body.find(secret), std::string::npos);
}

TEST_F(AgentChatTest, FooterFollowsUsageAndStaysWithRateLimitsAfterClear) {
    service_.enqueue(textReply("Hello.", {{"anthropic-ratelimit-input-tokens-limit", "10000"},
                                          {"anthropic-ratelimit-input-tokens-remaining", "4500"}}));
    agent_->send("hi");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning() && view_->footerShown(); }));
    EXPECT_TRUE(view_->footer().summary().get_text().raw().starts_with("1.2K in \u00b7 56 out"));
    EXPECT_EQ(view_->footer().quota().get_text(), "4.5K input tokens left");

    press(view_->clearButton());
    EXPECT_TRUE(agent_->transcript().empty());
    EXPECT_TRUE(view_->emptyState().get_visible());
    EXPECT_TRUE(view_->footerShown());
    EXPECT_EQ(view_->footer().summary().get_text(), "0 in \u00b7 0 out");
}

// The text on the clipboard, once it has been read.
std::string clipboardText(Gtk::Widget& widget) {
    std::optional<std::string> text;
    auto clipboard = widget.get_clipboard();
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result).raw();
        } catch (const Glib::Error&) {
            text = "";
        }
    });
    waitUntil([&] { return text.has_value(); });
    return text.value_or("");
}

MessageRow* lastMessage(Gtk::Widget& root) {
    auto rows = widgetsBelow<MessageRow>(root);
    MessageRow* last = nullptr;
    for (auto* row : rows)
        if (row->get_mapped() && (!last || row->shownText().size() > 0)) last = row;
    return last;
}

// The Copy button and a selection copied with the keyboard both give a message's exact text:
// a long word and a URL stay whole, and the breaks that lay out a very long paragraph are not
// part of it.
TEST_F(AgentChatTest, CopyingAMessageGivesItsExactText) {
    std::string text = "Add this key:\nssh-ed25519 " + std::string(400, 'A') +
                       " admin@web-1\nthen open https://example.com/a/b?c=d&e=f#g to check.\n";
    while (text.size() < 6000) text += "The service restarted cleanly. ";
    service_.enqueue(textReply(text));
    agent_->send("how do I add my key?");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    MessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* each : widgetsBelow<MessageRow>(view_->transcriptList()))
            if (each->get_mapped() && each->shownText() == text) row = each;
        return row != nullptr;
    }));
    // Scrolled up until the message's head, with its Copy button, is in view.
    auto& copy = row->copyButton();
    ASSERT_TRUE(waitUntil([&] {
        view_->transcriptArea().get_vadjustment()->set_value(0);
        test::waitForLayout();
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(GTK_WIDGET(copy.gobj()),
                                         GTK_WIDGET(view_->transcriptArea().gobj()), &bounds) &&
               bounds.origin.y >= 0;
    }));
    ASSERT_TRUE(test::clickWidget(copy, copy.get_width() / 2.0, copy.get_height() / 2.0));
    EXPECT_EQ(clipboardText(*view_), text);
    // Copying leaves the keyboard where it was.
    EXPECT_TRUE(view_->input().has_focus());

    row->get_clipboard()->set_text("");
    row->text().grab_focus();
    test::pressKeys("ctrl+a");
    test::pressKeys("ctrl+c");
    EXPECT_EQ(clipboardText(*view_), text);
    test::parkPointer();
}

// Page Up and Down and Ctrl+Home and End scroll the transcript; Tab leaves it for the input by
// way of the message's Copy button, and Shift+Tab comes back in at the lowest entry in view.
TEST_F(AgentChatTest, KeysScrollTheTranscriptAndTabLeavesIt) {
    std::string longReply = "Here is the log.";
    for (int line = 0; line < 200; ++line) longReply += "\nline " + std::to_string(line);
    service_.enqueue(textReply(longReply));
    service_.enqueue(textReply("Anything else?"));
    for (const char* request : {"show the log", "thanks"}) {
        agent_->send(request);
        ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    }
    auto adjustment = view_->transcriptArea().get_vadjustment();
    const auto bottom = [&] { return adjustment->get_upper() - adjustment->get_page_size(); };
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(
        waitUntil([&] { return bottom() > 1000 && adjustment->get_value() >= bottom() - 1; }));
    // The rows stand where that scroll puts them.
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(view_->input().has_focus());

    // Into the transcript at the newest message, on to its Copy button, out to the input.
    test::pressKeys("shift+Tab");
    auto* row = lastMessage(view_->transcriptList());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->text().has_focus());
    EXPECT_EQ(row->shownText(), "Anything else?");
    test::pressKeys("Tab");
    EXPECT_TRUE(waitUntil([&] { return row->copyButton().has_focus(); }));
    test::pressKeys("Tab");
    EXPECT_TRUE(waitUntil([&] { return view_->input().has_focus(); }));
    test::pressKeys("shift+Tab");
    ASSERT_TRUE(waitUntil([&] { return row->text().has_focus(); }));

    const double end = adjustment->get_value();
    test::pressKeys("Page_Up");
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() < end - 100; }));
    test::pressKeys("Page_Up");
    const double higher = adjustment->get_value();
    test::pressKeys("Page_Down");
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() > higher + 100; }));
    test::pressKeys("ctrl+Home");
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() == 0; }));
    test::pressKeys("ctrl+End");
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() >= bottom() - 1; }));
    // The keyboard stayed in the transcript (on the list once its row scrolled away), and Tab
    // takes it out to the input.
    auto* focus = window_->get_focus();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == &view_->transcriptList() || focus->is_ancestor(view_->transcriptList()));
    test::pressKeys("Tab");
    if (row->copyButton().has_focus()) test::pressKeys("Tab");
    EXPECT_TRUE(waitUntil([&] { return view_->input().has_focus(); }));
    test::typeText("ok");
    EXPECT_TRUE(waitUntil([&] { return input() == "ok"; }));

    // Shift+Tab from the transcript goes to the header, not to the entry above.
    test::pressKeys("shift+Tab");
    ASSERT_TRUE(waitUntil([&] { return row->text().has_focus(); }));
    test::pressKeys("shift+Tab");
    EXPECT_TRUE(waitUntil([&] { return view_->clearButton().has_focus(); }));
}

// The message that has the keyboard shows it all round, as the transcript draws it on screen,
// also at the bottom of a transcript that fills its area; so does its Copy button.
TEST_F(AgentChatTest, TheFocusedMessageShowsItsFocusRing) {
    std::string longReply = "Here is the log.";
    for (int line = 0; line < 100; ++line) longReply += "\nline " + std::to_string(line);
    service_.enqueue(textReply(longReply));
    service_.enqueue(textReply("All services are up."));
    for (const char* request : {"show the log", "check the services"}) {
        agent_->send(request);
        ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    }
    auto adjustment = view_->transcriptArea().get_vadjustment();
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(waitUntil([&] {
        return adjustment->get_upper() > adjustment->get_page_size() &&
               adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
    }));
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(view_->input().has_focus());
    test::pressKeys("shift+Tab");
    auto* row = lastMessage(view_->transcriptList());
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return row->text().has_focus(); }));
    ASSERT_TRUE(waitUntil([&] { return window_->get_focus_visible(); }));
    EXPECT_TRUE(test::focusRingShowsAround(view_->transcriptArea(), row->text()));
    test::pressKeys("Tab");
    ASSERT_TRUE(waitUntil([&] { return row->copyButton().has_focus(); }));
    EXPECT_TRUE(test::focusRingShowsAround(view_->transcriptArea(), row->copyButton()));
}

// Sending while reading further up brings the transcript to its end, where the new message
// and what comes of it (here a failure) show.
TEST_F(AgentChatTest, SendBringsTheTranscriptToItsEnd) {
    std::string longReply = "Here is the log.";
    for (int line = 0; line < 200; ++line) longReply += "\nline " + std::to_string(line);
    service_.enqueue(textReply(longReply));
    agent_->send("show the log");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    auto adjustment = view_->transcriptArea().get_vadjustment();
    const auto atEnd = [&] {
        return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
    };
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(waitUntil([&] { return adjustment->get_upper() > 1000 && atEnd(); }));

    for (const bool byReturn : {true, false}) {
        // Read from the top, as a person who scrolled up.
        adjustment->set_value(0);
        ASSERT_TRUE(test::waitForLayout());
        ASSERT_FALSE(atEnd());
        service_.enqueue(FakeAIService::Reply::json(R"({"error":{"message":"overloaded"}})", 500));
        view_->input().grab_focus();
        test::typeText(byReturn ? "again" : "once more");
        if (byReturn) {
            test::pressKeys("Return");
        } else {
            auto& send = view_->sendButton();
            ASSERT_TRUE(test::clickWidget(send, send.get_width() / 2.0, send.get_height() / 2.0));
        }
        ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
        ASSERT_EQ(agent_->transcript().back().kind, AgentEvent::Kind::failure);
        ASSERT_TRUE(test::waitForLayout());
        EXPECT_TRUE(waitUntil(atEnd)) << (byReturn ? "Return" : "Send");
    }
}

// Whether the text's last character lies inside what the view shows, and the view inside
// the transcript: nothing of it is cut off at the side or below.
std::string cutOff(TranscriptText& text, Gtk::Widget& area) {
    Gdk::Rectangle shown;
    text.get_visible_rect(shown);
    Gdk::Rectangle last;
    text.get_iter_location(text.get_buffer()->end(), last);
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(text.gobj()), GTK_WIDGET(area.gobj()), &bounds))
        return "not laid out";
    std::string why;
    if (bounds.origin.x + bounds.size.width > area.get_width() + 1)
        why += "wider than the transcript; ";
    // The middle of the last line: a line's rectangle may reach a pixel past a view whose
    // height is rounded from fractional lines.
    if (last.get_x() > shown.get_x() + shown.get_width() ||
        last.get_y() + last.get_height() / 2 > shown.get_y() + shown.get_height())
        why += "its end lies outside the view (" + std::to_string(last.get_x()) + "," +
               std::to_string(last.get_y()) + "+" + std::to_string(last.get_height()) + " in " +
               std::to_string(shown.get_width()) + "x" + std::to_string(shown.get_height()) +
               " from " + std::to_string(shown.get_y()) + "); ";
    return why;
}

// A failure's message and the agent's reply wrap at any width: every word of them is on
// screen, none past the transcript's edge or below the row.
TEST_F(AgentChatTest, MessagesWrapAtEveryWidth) {
    const std::string reason =
        "Quorvel couldn’t connect to the AI service at “127.0.0.1:9”: nothing answered there. "
        "Check that this computer is online and that no firewall blocks the connection, then "
        "try again.";
    service_.enqueue(
        FakeAIService::Reply::json(R"({"error":{"message":")" + reason + R"("}})", 500));
    agent_->send("hello");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    ASSERT_EQ(agent_->transcript().back().kind, AgentEvent::Kind::failure);
    service_.enqueue(textReply(reason));
    agent_->send("hello again");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    auto shownTexts = [&] {
        std::vector<TranscriptText*> texts;
        for (auto* line : widgetsBelow<EventLine>(view_->transcriptList()))
            if (line->get_mapped()) texts.push_back(&const_cast<TranscriptText&>(line->text()));
        for (auto* row : widgetsBelow<MessageRow>(view_->transcriptList()))
            if (row->get_mapped() && row->shownText() == reason) texts.push_back(&row->text());
        return texts;
    };
    for (int width : {800, 560, 420}) {
        SCOPED_TRACE(width);
        window_->set_default_size(width, 600);
        ASSERT_TRUE(waitUntil([&] {
            return std::abs(window_->get_width() - width) < 20 && shownTexts().size() == 2;
        }));
        ASSERT_TRUE(test::waitForLayout());
        for (auto* text : shownTexts()) {
            EXPECT_NE(text->shownText().find("try again."), std::string::npos);
            EXPECT_TRUE(waitUntil([&] { return cutOff(*text, view_->transcriptArea()).empty(); }))
                << cutOff(*text, view_->transcriptArea()) << text->get_width() << " x "
                << text->get_height() << " in " << view_->transcriptArea().get_width();
        }
    }
}

// A long reply is one row whose text lays itself out a screenful at a time; the list makes
// widgets for the rows in view only, so a step costs the same however long the conversation.
TEST_F(AgentChatTest, LongRepliesAndLongConversationsStayOneRowEach) {
    std::string sentences;
    while (sentences.size() < 32 * 1024) sentences += "The service restarted cleanly. ";
    const std::string blob(200 * 1024, 'x');
    service_.enqueue(textReply(sentences));
    service_.enqueue(textReply(blob));
    service_.enqueue(listHostsReply(300));
    service_.enqueue(textReply("All listed."));
    for (const char* request : {"explain", "dump", "list"}) {
        agent_->send(request);
        ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    }
    ASSERT_EQ(agent_->transcript().size(), 3u + 2u + 301u);
    ASSERT_TRUE(test::waitForLayout());

    // Labels hold only the program's words and a tool run's bounded texts.
    std::size_t longest = 0;
    for (auto* label : widgetsBelow<Gtk::Label>(*view_))
        longest = std::max(longest, label->get_text().bytes());
    EXPECT_LE(longest, TranscriptLimits::kOutputBytes + 3);
    EXPECT_EQ(view_->transcriptItems()->get_n_items(), agent_->transcript().size());
    // The rows near the view have widgets; the others are items only.
    EXPECT_LT(widgetsBelow<ToolRunRow>(*view_).size(), 300u);
    // The newest entry is at the bottom, in view.
    auto adjustment = view_->transcriptArea().get_vadjustment();
    EXPECT_TRUE(waitUntil([&] {
        return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
    }));
    bool newestShown = false;
    for (auto* row : widgetsBelow<MessageRow>(view_->transcriptList()))
        newestShown = newestShown || (row->shownText() == "All listed." && row->get_mapped());
    EXPECT_TRUE(newestShown);
}

// The list keeps cells for many entries around the view; those away from it hold no row but
// keep their height, and their rows come back with their text as they scroll into view.
TEST_F(AgentChatTest, CellsAwayFromTheViewHoldNoRow) {
    service_.enqueue(listHostsReply(80));
    service_.enqueue(textReply("All listed."));
    agent_->send("list them");
    ASSERT_TRUE(waitUntil([&] { return !agent_->isRunning(); }));
    auto adjustment = view_->transcriptArea().get_vadjustment();
    const auto bottom = [&] { return adjustment->get_upper() - adjustment->get_page_size(); };
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(waitUntil([&] { return adjustment->get_value() >= bottom() - 1; }));
    ASSERT_TRUE(test::waitForLayout());

    const auto cells = [&] { return widgetsBelow<TranscriptCell>(view_->transcriptList()); };
    const auto shown = [&](const std::string& text) {
        for (auto* row : widgetsBelow<MessageRow>(view_->transcriptList()))
            if (row->shownText() == text && row->get_mapped()) return true;
        return false;
    };
    EXPECT_TRUE(shown("All listed."));
    std::size_t empty = 0;
    for (auto* cell : cells()) {
        if (cell->get_mapped()) {
            EXPECT_TRUE(cell->row());
        }
        if (!cell->row()) {
            ++empty;
            int width = 0;
            int height = 0;
            cell->get_size_request(width, height);
            EXPECT_GT(height, 0);
        }
    }
    EXPECT_GT(empty, cells().size() / 2);

    // Back to the top and down again: each end shows its entries, the upper ones left behind.
    const double height = adjustment->get_upper();
    test::pressKeys("shift+Tab");
    test::pressKeys("ctrl+Home");
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() == 0 && shown("list them"); }));
    test::pressKeys("ctrl+End");
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_value() >= bottom() - 1; }));
    EXPECT_TRUE(waitUntil([&] { return shown("All listed."); }));
    EXPECT_NEAR(adjustment->get_upper(), height, height / 20);  // no row lost its height
}

}  // namespace
}  // namespace quorvel
