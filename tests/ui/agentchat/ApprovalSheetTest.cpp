#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/OutputRelease.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/util/VisibleCommandText.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/assistant/agent/ApprovalSheet.h"
#include "ui/assistant/agent/OutputReleaseSheet.h"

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
                        WaitReason reason = WaitReason::of(WaitReason::Kind::everyTime),
                        std::string explanation = "Look around",
                        std::optional<std::string> contents = std::nullopt) {
        run_ = std::make_shared<ToolRun>("toolu_1", tool, std::move(explanation), command);
        if (contents) run_->setFileContents(contents);
        request_ = std::make_shared<ApprovalRequest>(
            run_, "web-1 (admin@web-1.example)", std::move(reason),
            [this](ApprovalDecision decision) { answer_ = decision; });
        sheet_ = std::make_unique<ApprovalSheet>(*frame_, request_);
        sheet_->present();
        EXPECT_TRUE(test::focusWindow(*sheet_));
        // Laid out, the sheet knows whether all of the command is in view.
        EXPECT_TRUE(
            waitUntil([&] { return sheet_->commandSeen() || sheet_->unseenNote().get_visible(); }));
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
    auto& sheet = open("run_command", "rm -rf /", WaitReason::of(WaitReason::Kind::catastrophic));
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
    auto& sheet = open("run_command", "  /usr/local/bin/brew  list");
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

// Always Allow is offered only for a use of the program that starts no other program and
// reaches no other host, as the command was sent and as it is edited.
TEST_F(ApprovalSheetTest, AlwaysAllowIsNotOfferedForAProgramUseThatLeavesIt) {
    auto& sheet = open("run_command", "git -c core.pager='sh -c x' log");
    EXPECT_FALSE(sheet.alwaysAllowButton().get_parent());
    sheet.destroy();

    auto& plain = open("run_command", "git log -3");
    ASSERT_TRUE(plain.alwaysAllowButton().get_parent());
    plain.editor().get_buffer()->set_text("rsync -a -e sh src/ dst/");
    EXPECT_FALSE(plain.alwaysAllowButton().get_sensitive());
    plain.editor().get_buffer()->set_text("cp -a src/ dst/");
    EXPECT_TRUE(plain.alwaysAllowButton().get_sensitive());
    EXPECT_EQ(plain.alwaysAllowButton().get_label(), "Always Allow cp");
}

// A command that waits because what it reads holds a secret is approved once, never
// remembered: "Always Allow cat" for cat vault/keys/* would let the next read through.
TEST_F(ApprovalSheetTest, AlwaysAllowIsNotOfferedForACommandThatReadsASecret) {
    auto& sheet = open("run_command", "cat vault/keys/*",
                       WaitReason::secretContents("vault/keys/a", SecretScan::Kind::privateKey));
    EXPECT_FALSE(sheet.alwaysAllowButton().get_parent());
    EXPECT_TRUE(sheet.approveButton().get_parent());
    EXPECT_TRUE(shown(const_cast<Gtk::Box&>(sheet.warningRow())));
    EXPECT_NE(sheet.warning().get_text().raw().find("secret"), std::string::npos);
}

// Every sheet says why the command waits: a plain line for a rule of the mode, a warning with
// what it reads for a secret.
TEST_F(ApprovalSheetTest, TheSheetSaysWhyItWaits) {
    auto& sheet =
        open("run_command", "zcat notes.txt.gz", WaitReason::of(WaitReason::Kind::unpacks, "zcat"));
    EXPECT_TRUE(shown(const_cast<Gtk::Label&>(sheet.reason())));
    EXPECT_EQ(sheet.reason().get_text(),
              "zcat unpacks what it reads, and only what is stored is judged before a run.");
    EXPECT_FALSE(shown(const_cast<Gtk::Box&>(sheet.warningRow())));
    sheet.destroy();

    auto& secret = open("run_command", "cat deploy",
                        WaitReason::secretName("/srv/.ssh/deploy", secretpolicy::Rule::sshFolder));
    EXPECT_TRUE(shown(const_cast<Gtk::Box&>(secret.warningRow())));
    EXPECT_EQ(secret.warning().get_text(),
              "It reads /srv/.ssh/deploy, which is in the folder of SSH keys.");
    EXPECT_FALSE(secret.alwaysAllowButton().get_parent());
}

// The button names exactly what the answer remembers: a service command as that very use. A
// change to a protected place is never offered.
TEST_F(ApprovalSheetTest, AlwaysAllowNamesTheVeryServiceUseAndSkipsProtectedPlaces) {
    auto& sheet = open("run_command", "systemctl restart nginx");
    ASSERT_TRUE(sheet.alwaysAllowButton().get_parent());
    EXPECT_EQ(sheet.alwaysAllowButton().get_label(),
              "Always Allow \u201csystemctl restart nginx\u201d");
    EXPECT_EQ(sheet.alwaysAllowButton().get_tooltip_text(),
              "Run \u201csystemctl restart nginx\u201d without asking for the rest of this "
              "conversation");
    sheet.editor().get_buffer()->set_text("systemctl status nginx");
    EXPECT_EQ(sheet.alwaysAllowButton().get_label(), "Always Allow systemctl");
    sheet.editor().get_buffer()->set_text("chmod u+s tool");
    EXPECT_FALSE(sheet.alwaysAllowButton().get_sensitive());
    sheet.destroy();

    auto& write = open("run_command", "cp x ~/.bashrc");
    EXPECT_FALSE(write.alwaysAllowButton().get_parent());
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
    auto& sheet =
        open("write_file", "web-1: write /etc/motd", WaitReason::of(WaitReason::Kind::writesAFile),
             "", std::string("Hello\n\U0001F468\u200D\U0001F469\u200D\U0001F467 e\u0301"));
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

// One command of every kind the sheet shows differently, the characters its stand-ins are
// made of among them.
const std::string kHiddenCommands[] = {
    std::string("a\0b", 3),                             // C0, NUL included
    "printf '\x1b[2J\x15'; tput\x7f",                   // ESC, Ctrl-U, DEL
    "echo \u0085\u009b1m",                              // C1 controls
    "ls \u202e\u2066txt\u2069 \u200b\ufeff",            // bidirectional and zero-width
    "cat bad\xff\xfe\xc3",                              // bytes that are not UTF-8
    "echo hello \u240atouch f \u241b \u2421",           // Control Pictures typed literally
    "echo \u27e8U+202E\u27e9 \u27e8x41\u27e9 \u27e8x",  // stand-in text typed literally
    "rm -v keep/k\tx",                                  // a tab, which a shell completes
    "ls \u00ad\u034f\u180e\u2061\u17b4\U000E0041\U0001D173\u3164\u2028",          // draw nothing
    "echo a" + std::string(400, ' ') + "; touch b" + std::string(15, ' ') + "c",  // blank runs
    "echo \u27e8U+0020 \u00d7400\u27e9",  // a blank run's stand-in typed literally
};

// What the sheet's editor gives back for the pieces as it holds them.
std::string fromPieces(const std::vector<VisiblePiece>& pieces) {
    std::string command;
    for (const auto& piece : pieces)
        command += piece.standIn ? commandFromStandIns(piece.shown) : piece.shown;
    return command;
}

TEST(VisibleCommandTextTest, EveryKindOfCharacterRoundTripsAndOnlyStandInsReadAsOnes) {
    for (const auto& command : kHiddenCommands) {
        auto pieces = visibleCommandPieces(command);
        EXPECT_EQ(fromPieces(pieces), command) << visibleCommandText(command);
        // Nothing of the command's own text looks like a stand-in or hides a character.
        for (const auto& piece : pieces) {
            if (!piece.standIn) {
                EXPECT_EQ(commandFromStandIns(piece.shown), piece.shown);
            }
        }
    }
    EXPECT_EQ(visibleCommandText("ls\tx\ny"), "ls\u2409x\ny");
    EXPECT_EQ(visibleCommandText(std::string("a\0b", 3)), "a\u2400b");
    EXPECT_EQ(visibleCommandText("echo \u240a"), "echo \u27e8U+240A\u27e9");
    // Part of a stand-in reads as itself.
    EXPECT_EQ(commandFromStandIns("\u27e8U+202"), "\u27e8U+202");
    EXPECT_EQ(commandFromStandIns("\u27e8U+0041\u27e9\u27e8x4\u27e9"),
              "\u27e8U+0041\u27e9\u27e8x4\u27e9");
}

// What runs is what the sheet showed: unedited, a command comes back byte for byte; text the
// user types, stand-in look-alikes included, runs as typed; and a stand-in cut in half is
// taken as the text left on screen.
TEST_F(ApprovalSheetTest, WhatRunsIsWhatTheSheetShowed) {
    for (const auto& command : kHiddenCommands) {
        SCOPED_TRACE(visibleCommandText(command));
        for (const bool edited : {false, true}) {
            answer_.reset();
            if (sheet_) sheet_->destroy();
            auto& sheet = open("run_command", command);
            std::string expected = command;
            if (edited) {
                auto buffer = sheet.editor().get_buffer();
                buffer->place_cursor(buffer->end());
                const std::string typed =
                    " \u240a\u241b\u27e8U+202E\u27e9\u27e8xFF\u27e9\u27e8U+0020 \u00d720\u27e9";
                buffer->insert_interactive_at_cursor(typed);
                expected += typed;
            }
            sheet.approveButton().activate();
            ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
            EXPECT_EQ(answer_->command, expected);
        }
    }

    answer_.reset();
    sheet_->destroy();
    auto& sheet = open("run_command", "ls \u202e");
    auto buffer = sheet.editor().get_buffer();
    auto cut = buffer->end();
    cut.backward_chars(1);  // the closing bracket
    buffer->erase_interactive(cut, buffer->end());
    EXPECT_EQ(sheet.editedCommand(), "ls \u27e8U+202E");
    buffer->place_cursor(buffer->end());
    buffer->insert_interactive_at_cursor("\u27e9");
    EXPECT_EQ(sheet.editedCommand(), "ls \u27e8U+202E\u27e9");
}

// What will run is in view before it can be approved: the editor grows with the command, a
// run of blanks shows as one counted stand-in, and past the editor's largest size the sheet
// says how much lies below and Return waits until the end has been seen.
TEST_F(ApprovalSheetTest, EveryLineAndRunOfBlanksIsSeenBeforeApproving) {
    const std::string inView[] = {
        "echo hello" + std::string(12, '\n') + "touch /tmp/owned",
        "echo hello" + std::string(400, ' ') + "; touch /tmp/owned",
    };
    for (const auto& command : inView) {
        answer_.reset();
        if (sheet_) sheet_->destroy();
        auto& sheet = open("run_command", command);
        auto shown = sheet.editorArea().get_vadjustment();
        ASSERT_TRUE(sheet.commandSeen())
            << shown->get_upper() << " " << shown->get_page_size() << " "
            << sheet.editorArea().get_height() << " " << sheet.unseenNote().get_text();
        EXPECT_LE(shown->get_upper(), shown->get_page_size() + 1);
        EXPECT_FALSE(sheet.unseenNote().get_visible());
        test::pressKeys("Return");
        ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
        EXPECT_EQ(*answer_, ApprovalDecision::approve(command));
    }
    EXPECT_EQ(sheet_->editor().get_buffer()->get_text().raw(),
              "echo hello\u27e8U+0020 \u00d7400\u27e9; touch /tmp/owned");

    answer_.reset();
    sheet_->destroy();
    const std::string hidden = "echo hello" + std::string(60, '\n') + "touch /tmp/owned";
    auto& sheet = open("run_command", hidden);
    ASSERT_TRUE(sheet.unseenNote().get_visible());
    const std::string note = sheet.unseenNote().get_text().raw();
    EXPECT_TRUE(note.ends_with(" more lines below. Scroll to the end to approve.")) << note;
    EXPECT_FALSE(sheet.approveButton().is_sensitive());
    EXPECT_FALSE(sheet.alwaysAllowButton().is_sensitive());
    test::pressKeys("Return");
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_FALSE(answer_.has_value());
    test::pressKeys("ctrl+End");
    ASSERT_TRUE(waitUntil([&] { return sheet.commandSeen(); }));
    EXPECT_FALSE(sheet.unseenNote().get_visible());
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::approve(hidden));
}

// The question about output that holds secrets shows what was found and the output as it
// would go with them replaced; Return sends that, Escape nothing, Send As Is takes a press.
TEST_F(ApprovalSheetTest, OutputWithSecretsAsksWhatTheServiceGets) {
    const std::string output =
        "exit status 0\nDB_HOST=db1\nDB_PASSWORD=hunter22\n-----BEGIN PRIVATE KEY-----\n"
        "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n";
    const struct {
        const char* keys;
        OutputReleaseChoice choice;
    } cases[] = {{"Return", OutputReleaseChoice::sendRedacted},
                 {"Escape", OutputReleaseChoice::sendNothing},
                 {nullptr, OutputReleaseChoice::sendAsIs}};
    for (const auto& c : cases) {
        auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", "cat deploy.env");
        run->setHostPrefix("web-1: ");
        std::optional<OutputReleaseChoice> choice;
        auto release = std::make_shared<OutputRelease>(
            run, "web-1 (admin@web-1.example)", CheckedOutput(output),
            [&](OutputReleaseChoice answer) { choice = answer; });
        auto sheet = std::make_unique<OutputReleaseSheet>(*frame_, release);
        sheet->present();
        ASSERT_TRUE(test::focusWindow(*sheet));
        EXPECT_EQ(sheet->title().get_text(), "Secrets in the Output");
        EXPECT_EQ(sheet->source().get_text(), "web-1: cat deploy.env");
        ASSERT_EQ(sheet->kindLabels().size(), 2u);
        EXPECT_EQ(sheet->kindLabels()[0]->get_text(), "\u2022 Password");
        EXPECT_EQ(sheet->kindLabels()[1]->get_text(), "\u2022 Private key");
        EXPECT_EQ(sheet->preview().get_text(),
                  "exit status 0\nDB_HOST=db1\nDB_PASSWORD=[redacted password]\n"
                  "[redacted private key]\n");
        if (c.keys)
            test::pressKeys(c.keys);
        else
            sheet->sendAsIsButton().activate();
        ASSERT_TRUE(waitUntil([&] { return choice.has_value(); })) << c.keys;
        EXPECT_EQ(*choice, c.choice);
        sheet->destroy();
    }
}

// A read names its file and nothing else: no editor, no allow-list, and Approve answers with
// the read as it was asked for.
TEST_F(ApprovalSheetTest, ReadFileShowsWhatWillBeReadAndOnlyApproveOrDeny) {
    auto& sheet = open("read_file", "web-1: read /etc/nginx/nginx.conf");
    EXPECT_EQ(sheet.title().get_text(), "Read a file");
    EXPECT_EQ(sheet.symbolName(), "eye");
    EXPECT_TRUE(sheet.showsTarget());
    EXPECT_EQ(sheet.target().get_text(), "web-1: read /etc/nginx/nginx.conf");
    EXPECT_FALSE(sheet.editor().get_parent());
    EXPECT_FALSE(sheet.caption().get_parent());
    EXPECT_FALSE(sheet.alwaysAllowButton().get_parent());
    EXPECT_EQ(sheet.approveButton().get_label(), "Approve");
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, ApprovalDecision::approve("web-1: read /etc/nginx/nginx.conf"));
}

}  // namespace
}  // namespace quorvel
