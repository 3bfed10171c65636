#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/assistant/agent/AgentEvent.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/assistant/agent/TranscriptLimits.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/assistant/agent/TranscriptRows.h"
#include "ui/assistant/agent/UsageFooter.h"
#include "ui/assistant/agent/UsageFooterText.h"

namespace quorvel {
namespace {

using State = ToolRun::State;

using test::accessibleLabelMismatch;

TEST(ToolRunRowTest, SymbolFollowsTheRunState) {
    test::sharedDelegate();
    struct Case {
        State state;
        std::string symbol;
        const char* styleClass;
    } cases[] = {
        {State::finished(0), "checkmark.circle.fill", "success"},
        {State::finished(1), "xmark.circle.fill", "error"},
        {State::finished(127), "xmark.circle.fill", "error"},
        {State::failed("timed out"), "exclamationmark.triangle.fill", "error"},
        {State::awaitingApproval(), "hand.raised.fill", "warning"},
        {State::denied(), "nosign", "dim-label"},
        {State::typedIntoTerminal(), "keyboard", "accent"},
    };
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", "ls");
    ToolRunRow row(run);
    for (const auto& c : cases) {
        run->setState(c.state);
        EXPECT_EQ(row.stateSymbolName(), c.symbol);
        EXPECT_TRUE(row.stateSymbol().has_css_class(c.styleClass)) << c.symbol;
        EXPECT_FALSE(row.spinner().get_visible());
    }
    run->setState(State::running());
    EXPECT_TRUE(row.spinner().get_visible());
    EXPECT_FALSE(row.stateSymbol().get_visible());
    // The failure's own message is never shown by the row.
    run->setState(State::failed("ssh: connect refused"));
    EXPECT_EQ(row.command().get_text(), "ls");
}

// A screen reader names how a command ended, not the icon's type.
TEST(ToolRunRowTest, StateSymbolsAndTheSpinnerHaveNames) {
    test::sharedDelegate();
    const struct {
        State state;
        const char* name;
    } cases[] = {
        {State::finished(0), "Succeeded"},
        {State::finished(127), "Failed with exit status 127"},
        {State::failed("timed out"), "Could not run"},
        {State::awaitingApproval(), "Waiting for approval"},
        {State::denied(), "Denied"},
        {State::typedIntoTerminal(), "Typed into the terminal"},
    };
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", "ls");
    ToolRunRow row(run);
    for (const auto& c : cases) {
        run->setState(c.state);
        EXPECT_EQ(accessibleLabelMismatch(row.stateSymbol(), c.name), "") << c.name;
    }
    EXPECT_EQ(accessibleLabelMismatch(row.spinner(), "Running"), "");

    MessageRow message("Agent", "sparkles", "hi", "accent");
    EXPECT_EQ(accessibleLabelMismatch(message.copyButton(), "Copy message"), "");
}

// A turning spinner only draws again: a style animation would lay the window out every frame,
// and on X11 each layout asks the X server for the work area.
TEST(ToolRunRowTest, ARunsSpinnerTurnsWithoutLayingTheWindowOut) {
    test::sharedDelegate();
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", "sleep 5");
    run->setState(State::running());
    Gtk::Window window;
    auto* row = Gtk::make_managed<ToolRunRow>(run);
    window.set_child(*row);
    window.present();
    ASSERT_TRUE(test::waitUntil([&] { return window.get_mapped(); }));
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(row->spinner().get_spinning());

    int layouts = 0;
    int paints = 0;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    const auto count = +[](GdkFrameClock*, gpointer counter) { ++*static_cast<int*>(counter); };
    const gulong onLayout = g_signal_connect(clock, "layout", G_CALLBACK(count), &layouts);
    const gulong onPaint = g_signal_connect(clock, "paint", G_CALLBACK(count), &paints);
    EXPECT_TRUE(test::waitUntil([&] { return paints >= 6; }));
    g_signal_handler_disconnect(clock, onLayout);
    g_signal_handler_disconnect(clock, onPaint);
    EXPECT_EQ(layouts, 0);

    run->setState(State::finished(0));
    EXPECT_FALSE(row->spinner().get_spinning());
    window.destroy();
}

TEST(ToolRunRowTest, OutputIsDisclosedOnDemandAndTheCommandFollowsTheRun) {
    test::sharedDelegate();
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", "echo one\necho two\nx");
    ToolRunRow row(run);
    EXPECT_FALSE(row.explanation().get_visible());  // an empty explanation leaves no row
    EXPECT_FALSE(row.disclosure().get_visible());
    EXPECT_FALSE(row.outputArea());
    EXPECT_EQ(row.command().get_lines(), 2);

    run->setHostPrefix("web-1: ");
    run->setCommand("uptime");
    EXPECT_EQ(row.command().get_text(), "web-1: uptime");
    run->setOutput("load average: 0.1");
    ASSERT_TRUE(row.disclosure().get_visible());
    EXPECT_EQ(row.disclosure().get_label(), "Output");
    g_signal_emit_by_name(row.disclosure().gobj(), "clicked");
    EXPECT_TRUE(row.expanded());
    ASSERT_TRUE(row.outputArea());
    EXPECT_EQ(row.disclosure().get_label(), "Hide");
    EXPECT_EQ(row.command().get_lines(), -1);
    EXPECT_LE(row.outputArea()->get_max_content_height(), ToolRunRow::kOutputHeightPoints);
    g_signal_emit_by_name(row.disclosure().gobj(), "clicked");
    EXPECT_FALSE(row.outputArea());  // collapsed, the row drops the area and its text

    ToolRunRow explained(std::make_shared<ToolRun>("toolu_2", "read_file", "Why", "read f"));
    EXPECT_TRUE(explained.explanation().get_visible());
    EXPECT_EQ(explained.explanation().get_margin_start(), 8 + 24);
}

// A collapsed row shows two lines of a command and counts the lines it leaves out; blanks that
// would push the rest of a line out of sight show counted.
TEST(ToolRunRowTest, ACollapsedRowSaysHowMuchOfTheCommandItLeavesOut) {
    test::sharedDelegate();
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "",
                                         "echo hello" + std::string(12, '\n') + "touch /tmp/x");
    ToolRunRow row(run);
    EXPECT_EQ(row.command().get_text(), "echo hello\n");
    ASSERT_TRUE(row.moreLines());
    EXPECT_EQ(row.moreLines()->get_text(), "11 more lines");
    run->setOutput("hello");
    g_signal_emit_by_name(row.disclosure().gobj(), "clicked");
    EXPECT_FALSE(row.moreLines());  // disclosed, every line is shown
    EXPECT_EQ(row.command().get_text().raw(), run->command());
    g_signal_emit_by_name(row.disclosure().gobj(), "clicked");
    EXPECT_TRUE(row.moreLines());

    run->setCommand("echo hello" + std::string(400, ' ') + "; touch /tmp/x");
    EXPECT_FALSE(row.moreLines());
    EXPECT_EQ(row.command().get_text(), "echo hello\u27e8U+0020 \u00d7400\u27e9; touch /tmp/x");
}

// A recycled cell shows whichever item it is given, with only the row that item needs; a
// disclosed output stays disclosed when its row scrolls away and back, and a collapsed row keeps
// no copy of the output.
TEST(TranscriptCellTest, CellsAreRecycledAndTheDisclosureStaysWithTheItem) {
    test::sharedDelegate();
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", "ls");
    run->setOutput("a\nb");
    const std::vector<AgentEvent> events{AgentEvent::user("hi"), AgentEvent::tool(run),
                                         AgentEvent::assistant("done")};
    auto message = TranscriptItem::create(0, nullptr);
    auto tool = TranscriptItem::create(1, run);
    auto reply = TranscriptItem::create(2, nullptr);
    const auto rowsOf = [](const Gtk::Widget& cell) {
        std::vector<const Gtk::Widget*> rows;
        for (auto* each = cell.get_first_child(); each; each = each->get_next_sibling())
            rows.push_back(each);
        return rows;
    };

    TranscriptCell cell;
    cell.bind(*tool, events);
    auto* row = dynamic_cast<ToolRunRow*>(cell.row());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->outputArea());
    g_signal_emit_by_name(row->disclosure().gobj(), "clicked");
    ASSERT_TRUE(row->outputArea());
    EXPECT_EQ(row->outputArea()->text().get_text(), "a\nb");
    cell.unbind(*tool);
    EXPECT_TRUE(tool->expanded);
    EXPECT_FALSE(row->outputArea());

    cell.bind(*message, events);
    auto* text = dynamic_cast<MessageRow*>(cell.row());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->shownText(), "hi");
    EXPECT_EQ(rowsOf(cell), std::vector<const Gtk::Widget*>{text});
    run->setOutput("changed");
    cell.unbind(*message);
    cell.bind(*reply, events);
    EXPECT_EQ(cell.row(), text);  // the same kind is shown in the same row
    EXPECT_EQ(text->shownText(), "done");
    cell.unbind(*reply);
    cell.bind(*tool, events);
    row = dynamic_cast<ToolRunRow*>(cell.row());
    ASSERT_TRUE(row);
    EXPECT_EQ(rowsOf(cell), std::vector<const Gtk::Widget*>{row});
    EXPECT_TRUE(row->expanded());
    ASSERT_TRUE(row->outputArea());
    EXPECT_EQ(row->outputArea()->text().get_text(), "changed");
}

// Text from the model is shown in part in a row's header and output area, never laid out whole.
TEST(ToolRunRowTest, LongCommandsAndOutputsAreShownInPart) {
    test::sharedDelegate();
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", std::string(100000, 'w'),
                                         std::string(200 * 1024, 'c'));
    run->setOutput(std::string(200 * 1024, 'o'));
    ToolRunRow row(run, true);
    const auto ellipsis = std::string("\u2026").size();
    EXPECT_EQ(row.command().get_text().bytes(), TranscriptLimits::kCommandBytes + ellipsis);
    EXPECT_EQ(row.explanation().get_text().bytes(), TranscriptLimits::kExplanationBytes + ellipsis);
    ASSERT_TRUE(row.outputArea());
    EXPECT_EQ(row.outputArea()->text().get_text().bytes(),
              TranscriptLimits::kOutputBytes + ellipsis);
    EXPECT_TRUE(row.command().get_text().raw().ends_with("\u2026"));
}

TEST(MessageRowTest, TextIsShownLiterallyAndNoticesDifferFromFailures) {
    test::sharedDelegate();
    MessageRow message("Agent", "sparkles", "**bold** `code` <b>x</b>", "accent");
    EXPECT_EQ(message.shownText(), "**bold** `code` <b>x</b>");
    EXPECT_FALSE(message.text().get_editable());
    EXPECT_TRUE(message.text().get_can_target());

    EventLine notice("The agent stopped after 40 steps.", false);
    EventLine failure("Claude API error (500): boom", true);
    EXPECT_EQ(failure.shownText(), "Claude API error (500): boom");
    EXPECT_FALSE(notice.selectable());
    EXPECT_FALSE(notice.text().get_focusable());
    EXPECT_TRUE(notice.text().has_css_class("dim-label"));
    EXPECT_TRUE(failure.selectable());
    EXPECT_TRUE(failure.text().has_css_class("error"));
}

TEST(UsageFooterTest, TextsFollowUsageCostAndTheTightestWindow) {
    const Moment now = momentNow();
    RateLimitWindow window{"input-tokens", 10000, 4500, now + std::chrono::seconds(90)};

    auto plain = UsageFooterText::make({1234, 56, 0, 0}, std::nullopt, std::nullopt, now);
    EXPECT_EQ(plain.summary, "1.2K in \u00b7 56 out");
    EXPECT_FALSE(plain.quota);
    EXPECT_EQ(plain.explanation,
              "Tokens used in this conversation. The API does not expose your account credit "
              "balance.");

    auto priced = UsageFooterText::make({1234, 56, 0, 0}, 0.004, window, now);
    EXPECT_EQ(priced.summary, "1.2K in \u00b7 56 out \u00b7 \u2248 <$0.01");
    EXPECT_EQ(priced.quota, "4.5K input tokens left");
    EXPECT_EQ(priced.resets, "\u00b7 resets in 1m");
    EXPECT_EQ(priced.explanation,
              "Tokens used in this conversation. The cost is an estimate from published rates "
              "(as of 2026-06-24), not a billed amount. Remaining quota is what the API reported "
              "on the last response. The API does not expose your account credit balance.");

    window.resetsAt = now - std::chrono::seconds(5);
    EXPECT_EQ(UsageFooterText::make({}, std::nullopt, window, now).resets, "\u00b7 resets in 0s");
    window.resetsAt.reset();
    auto cleared = UsageFooterText::make({}, std::nullopt, window, now);
    EXPECT_EQ(cleared.summary, "0 in \u00b7 0 out");
    EXPECT_FALSE(cleared.resets);

    for (auto [count, text] : {std::pair{999, "999"}, std::pair{1000, "1.0K"},
                               std::pair{999999, "1000.0K"}, std::pair{1000000, "1.00M"}})
        EXPECT_EQ(UsageFooterText::make({count, 0, 0, 0}, std::nullopt, std::nullopt, now).summary,
                  std::string(text) + " in \u00b7 0 out");

    EXPECT_FALSE(usageFooterShown({}, RateLimitSnapshot{}));
    EXPECT_TRUE(usageFooterShown({0, 0, 0, 3}, RateLimitSnapshot{}));
    EXPECT_TRUE(usageFooterShown({}, RateLimitSnapshot({window}, now, std::nullopt)));

    test::sharedDelegate();
    UsageFooter footer;
    footer.show(priced);
    EXPECT_EQ(footer.summary().get_text().raw(), priced.summary);
    EXPECT_TRUE(footer.quota().get_visible());
    EXPECT_EQ(footer.get_tooltip_text().raw(), priced.explanation);
    footer.show(plain);
    EXPECT_FALSE(footer.quota().get_visible());
    EXPECT_FALSE(footer.resets().get_visible());

    // In a narrow panel every part is read whole, on more lines.
    footer.show(priced);
    Gtk::Window narrow;
    narrow.set_default_size(160, -1);
    narrow.set_child(footer);
    narrow.present();
    auto whole = [](const Gtk::Label& label) {
        auto layout = const_cast<Gtk::Label&>(label).get_layout();
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        return !layout->is_ellipsized() && width <= label.get_width() &&
               height <= label.get_height();
    };
    ASSERT_TRUE(test::waitUntil([&] { return footer.get_width() > 0; }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_LE(narrow.get_width(), 200);
    for (auto* label : {&footer.summary(), &footer.quota(), &footer.resets()})
        EXPECT_TRUE(whole(*label)) << label->get_text() << " in " << label->get_width();
    narrow.unset_child();
    narrow.destroy();
}

}  // namespace
}  // namespace quorvel
