#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/ToolRun.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/assistant/agent/ApprovalSheet.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {
namespace {

using test::waitUntil;

// One sheet on a window of its own, for a request whose answer the test keeps.
class ApprovalSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::sharedDelegate();
        frame_ = std::make_unique<Gtk::Window>();
        frame_->set_default_size(700, 500);
        frame_->present();
    }
    void TearDown() override {
        if (sheet_) sheet_->destroy();
        frame_->destroy();
    }

    ApprovalSheet& open(const std::string& tool, const std::string& command,
                        bool catastrophic = false, std::string explanation = "Look around",
                        std::optional<std::string> contents = std::nullopt) {
        run_ = std::make_shared<ToolRun>("toolu_1", tool, std::move(explanation), command);
        if (contents) run_->setFileContents(contents);
        request_ = std::make_shared<ApprovalRequest>(
            run_, "web-1 (admin@web-1.example)", catastrophic,
            [this](ApprovalDecision decision) { answer_ = decision; });
        sheet_ = std::make_unique<ApprovalSheet>(*frame_, request_);
        sheet_->present();
        EXPECT_TRUE(test::focusWindow(*sheet_));
        return *sheet_;
    }

    bool shown(Gtk::Widget& widget) { return widget.get_parent() && widget.is_visible(); }

    std::unique_ptr<Gtk::Window> frame_;
    std::shared_ptr<ToolRun> run_;
    std::shared_ptr<ApprovalRequest> request_;
    std::unique_ptr<ApprovalSheet> sheet_;
    std::optional<ApprovalDecision> answer_;
};

TEST_F(ApprovalSheetTest, CatastrophicCommandWarnsOffersNoAlwaysAllowAndReturnDenies) {
    auto& sheet = open("run_command", "rm -rf /", true);
    EXPECT_EQ(sheet.symbolName(), "exclamationmark.triangle.fill");
    EXPECT_TRUE(sheet.symbol().has_css_class("error"));
    EXPECT_EQ(sheet.title().get_text(), "Run a command");
    EXPECT_TRUE(shown(const_cast<Gtk::Box&>(sheet.warningRow())));
    EXPECT_EQ(sheet.warning().get_text(), "This command can destroy data or take the host down.");
    EXPECT_FALSE(sheet.alwaysAllowButton().get_parent());
    EXPECT_EQ(sheet.approveButton().get_label(), "Approve");

    // The keyboard starts on Deny, so a stray Return refuses the command.
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(answer_->kind, ApprovalDecision::Kind::deny);
}

TEST_F(ApprovalSheetTest, CommandEditorAnswersWithTheEditedTextAndNamesWhatItAllows) {
    auto& sheet = open("run_command", "  /usr/local/bin/brew  update");
    EXPECT_EQ(sheet.symbolName(), "terminal");
    EXPECT_EQ(sheet.caption().get_text(), "Edit the command if you want it run differently.");
    ASSERT_TRUE(sheet.alwaysAllowButton().get_parent());
    EXPECT_EQ(sheet.alwaysAllowButton().get_label(), "Always Allow brew");
    EXPECT_EQ(sheet.alwaysAllowButton().get_tooltip_text(),
              "Run brew without asking for the rest of this conversation");

    // The button follows the editor: it names what the answer adds to the allow-list.
    sheet.editor().get_buffer()->set_text("git log | grep fix");
    EXPECT_EQ(sheet.alwaysAllowButton().get_label(), "Always Allow git, grep");
    sheet.editor().get_buffer()->set_text("sh -c 'rm x'");
    EXPECT_FALSE(sheet.alwaysAllowButton().get_sensitive());

    sheet.editor().get_buffer()->set_text("cat notes");
    sheet.alwaysAllowButton().activate();
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::alwaysAllow("cat notes"));
}

TEST_F(ApprovalSheetTest, ReturnInTheEditorApprovesAndEscapeDenies) {
    open("run_command", "ls -la");
    test::pressKeys("End");
    test::pressKeys("shift+Return");
    test::pressKeys("p");
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::approve("ls -la\np"));

    answer_.reset();
    sheet_->destroy();
    open("run_command", "ls");
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(answer_->kind, ApprovalDecision::Kind::deny);
}

TEST_F(ApprovalSheetTest, ClearedEditorApprovesAnEmptyCommand) {
    auto& sheet = open("run_command", "ls");
    sheet.editor().get_buffer()->set_text("");
    sheet.approveButton().activate();
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::approve(""));
}

// Control characters in a command never reach the screen raw, and an unedited command goes
// back exactly as it came.
TEST_F(ApprovalSheetTest, ControlCharactersAreShownVisiblyAndKeptOnApprove) {
    const std::string command = "printf 'x\x1b]0;pwned\x07' \u202e#txt";
    auto& sheet = open("run_command", command);
    auto shownText = sheet.editor().get_buffer()->get_text().raw();
    EXPECT_EQ(shownText.find('\x1b'), std::string::npos);
    EXPECT_EQ(shownText.find('\x07'), std::string::npos);
    EXPECT_NE(shownText.find("\u241b]0;pwned\u2407"), std::string::npos);
    EXPECT_NE(shownText.find("\u27e8U+202E\u27e9"), std::string::npos);
    sheet.approveButton().activate();
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::approve(command));
}

TEST_F(ApprovalSheetTest, WriteFileShowsThePreviewAndApprovesTheUnchangedCommand) {
    auto& sheet = open("write_file", "web-1: write /etc/motd", false, "",
                       std::string("Hello\n\U0001F468\u200D\U0001F469\u200D\U0001F467 e\u0301"));
    EXPECT_EQ(sheet.symbolName(), "square.and.pencil");
    EXPECT_EQ(sheet.title().get_text(), "Write a file");
    EXPECT_TRUE(sheet.showsPreview());
    EXPECT_EQ(sheet.characterCount().get_text(), "9 characters");
    EXPECT_FALSE(sheet.editor().get_parent());
    EXPECT_FALSE(sheet.caption().get_parent());
    EXPECT_FALSE(sheet.alwaysAllowButton().get_parent());
    EXPECT_FALSE(sheet.explanation().get_parent());  // an empty explanation leaves no row
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::approve("web-1: write /etc/motd"));
}

TEST_F(ApprovalSheetTest, RunInTerminalExplainsItselfAndOffersNoAlwaysAllow) {
    auto& sheet = open("run_in_terminal", "htop");
    EXPECT_EQ(sheet.symbolName(), "keyboard");
    EXPECT_EQ(sheet.title().get_text(), "Run in your terminal session");
    EXPECT_EQ(sheet.caption().get_text(),
              "This is typed into your terminal session and run there — you will see its "
              "output.");
    EXPECT_EQ(sheet.approveButton().get_label(), "Run in Terminal");
    EXPECT_FALSE(sheet.alwaysAllowButton().get_parent());
    EXPECT_EQ(sheet.explanation().get_text(), "Look around");
}

TEST(VisibleCommandTextTest, StandInsRoundTrip) {
    for (std::string command :
         {std::string("ls\tx\ny"), std::string("a\x01\x7f\x1b[2J"), std::string("\u200bls\u2066"),
          std::string("bad \xff\xfe bytes"), std::string("typed ⟨U+0041⟩ stays")}) {
        EXPECT_EQ(commandFromVisibleText(visibleCommandText(command)), command);
    }
    EXPECT_EQ(visibleCommandText("ls\tx\ny"), "ls\tx\ny");
    EXPECT_EQ(visibleCommandText(std::string("a\0b", 3)), "a\u2400b");
}

}  // namespace
}  // namespace quorvel
