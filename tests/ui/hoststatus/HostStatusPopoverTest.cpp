// The host-status popover of a tab, on a real display, reading this computer and the test
// sshd.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/inscription.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/spinner.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/hosttools/HostInfoPopover.h"
#include "ui/hosttools/HostInfoView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;
using State = HostInfoView::State;

template <class Visit>
void forEachDescendant(Gtk::Widget& root, const Visit& visit) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        visit(*child);
        forEachDescendant(*child, visit);
    }
}

// What a person sees of a widget: the texts of its mapped labels and inscriptions, in order,
// buttons included.
std::vector<std::string> shownTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    auto take = [&](Gtk::Widget& widget) {
        if (!widget.get_mapped()) return;
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
            texts.push_back(label->get_text());
        else if (auto* figure = dynamic_cast<Gtk::Inscription*>(&widget))
            texts.push_back(figure->get_text());
    };
    take(root);
    forEachDescendant(root, take);
    return texts;
}

bool spinning(Gtk::Widget& root) {
    bool any = false;
    forEachDescendant(root, [&](Gtk::Widget& widget) {
        if (auto* spinner = dynamic_cast<Gtk::Spinner*>(&widget);
            spinner && spinner->get_spinning())
            any = true;
    });
    return any;
}

// The texts of the row with this label, or nothing when the row is not shown.
std::vector<std::string> row(HostInfoView& panel, const std::string& name) {
    std::vector<std::string> texts;
    forEachDescendant(panel, [&](Gtk::Widget& widget) {
        auto* grid = dynamic_cast<Gtk::Grid*>(&widget);
        if (!grid) return;
        for (int r = 0; grid->get_child_at(0, r); ++r) {
            auto* label = dynamic_cast<Gtk::Label*>(grid->get_child_at(0, r));
            if (label && label->get_text().raw() == name && label->get_mapped())
                texts = shownTexts(*grid->get_child_at(1, r));
        }
    });
    return texts;
}

std::string rowText(HostInfoView& panel, const std::string& name) {
    auto texts = row(panel, name);
    return texts.empty() ? "(no row)" : texts.front();
}

Gtk::MenuButton& hostInfoButton(TerminalFrameWindow& frame) {
    Gtk::MenuButton* found = nullptr;
    forEachDescendant(frame, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::MenuButton*>(&widget);
        // Its tooltip goes while its panel is open: the panel is what names it.
        if (button && dynamic_cast<HostInfoPopover*>(button->get_popover())) found = button;
    });
    if (!found) throw std::runtime_error("no host status button");
    return *found;
}

HostInfoPopover& popoverOf(TerminalFrameWindow& frame) {
    return dynamic_cast<HostInfoPopover&>(*hostInfoButton(frame).get_popover());
}

// As a click on the button does.
HostInfoView& openPanel(TerminalFrameWindow& frame) {
    auto& button = hostInfoButton(frame);
    EXPECT_TRUE(button.is_sensitive());
    button.popup();
    auto& popover = popoverOf(frame);
    EXPECT_TRUE(waitUntil([&] { return popover.panel() && popover.panel()->get_mapped(); }));
    return *popover.panel();
}

TerminalFrameWindow& frameOf(TerminalWindowController& controller) {
    return dynamic_cast<TerminalFrameWindow&>(*controller.rootView().get_root());
}

// The rows are on screen, not only chosen.
bool showsRows(HostInfoView& panel) {
    return panel.state() == State::showing && !row(panel, "OS").empty();
}

bool showsRetry(HostInfoView& panel) {
    bool found = false;
    forEachDescendant(panel, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        if (button && button->get_mapped() && button->get_label() == "Retry") found = true;
    });
    return found;
}

void clickRetry(HostInfoView& panel) {
    forEachDescendant(panel, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        if (button && button->get_label() == "Retry") button->activate();
    });
}

// Set when the widget's object is finalised.
std::shared_ptr<bool> watchFinalised(Gtk::Widget& widget) {
    auto gone = std::make_shared<bool>(false);
    auto* flag = new std::shared_ptr<bool>(gone);
    g_object_weak_ref(
        G_OBJECT(widget.gobj()),
        [](gpointer data, GObject*) {
            auto* held = static_cast<std::shared_ptr<bool>*>(data);
            **held = true;
            delete held;
        },
        flag);
    return gone;
}

TEST(HostStatusPopover, LocalTabReadsThisComputerAndClosingEndsThePanel) {
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto& frame = frameOf(windows.openTab(nullptr));
    frame.present();

    auto& panel = openPanel(frame);
    // The button's tooltip would cover the panel's title while the pointer rests on it.
    EXPECT_FALSE(hostInfoButton(frame).get_has_tooltip());
    auto texts = shownTexts(panel);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Local");
    EXPECT_EQ(texts[1], "This computer");
    EXPECT_EQ(panel.state(), State::loading);
    EXPECT_EQ(texts.back(), "Reading host status…");

    EXPECT_TRUE(spinning(panel));
    ASSERT_TRUE(waitUntil([&] { return showsRows(panel); }));
    // Nothing turns once the figures show: the waiting page's spinner is off screen.
    EXPECT_FALSE(spinning(panel));
    for (const char* name : {"OS", "Updates", "Uptime", "Disk", "Memory", "CPU"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(row(panel, name).size(), 1u);
        EXPECT_NE(rowText(panel, name), "–");
    }
    EXPECT_TRUE(rowText(panel, "CPU").ends_with(" %"));
    EXPECT_EQ(test::unnamedControls(panel), std::vector<std::string>{});
    EXPECT_NE(rowText(panel, "Memory").find(" used"), std::string::npos);

    // Closing takes the panel, and with it its reading of the host; the keyboard goes back
    // to the terminal.
    auto finalised = watchFinalised(panel);
    popoverOf(frame).popdown();
    EXPECT_TRUE(waitUntil([&] { return *finalised; }));
    EXPECT_EQ(popoverOf(frame).panel(), nullptr);
    EXPECT_TRUE(hostInfoButton(frame).get_has_tooltip());
    auto* focus = frame.get_focus();
    EXPECT_TRUE(focus && QuorvelTerminalView::fromWidget(focus->gobj()));

    // Opening again starts over; selecting another tab closes it.
    auto& again = openPanel(frame);
    EXPECT_EQ(again.state(), State::loading);
    windows.openTab(nullptr);
    EXPECT_TRUE(waitUntil([&] { return popoverOf(frame).panel() == nullptr; }));
}

// Typed keys belong to the shell: the popover keeps what it has a use for (moving to its
// button, Escape) and hands anything else to the terminal, closing, so no key is lost.
TEST(HostStatusPopover, KeysTypedWhileOpenReachTheTerminal) {
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto& controller = windows.openTab(nullptr);
    auto& frame = frameOf(controller);
    ASSERT_TRUE(test::focusWindow(frame));
    auto& terminal = controller.session().terminalView();
    // The shell's prompt is on screen.
    ASSERT_TRUE(waitUntil(
        [&] { return terminal.screenText().find_first_not_of(" \n") != std::string::npos; }));
    auto& popover = popoverOf(frame);
    auto open = [&] {
        test::pressKeys("ctrl+shift+h");
        return waitUntil([&] { return popover.panel() && popover.panel()->get_mapped(); });
    };
    ASSERT_TRUE(open());
    test::pressKeys("Tab");
    test::pressKeys("shift+Tab");
    EXPECT_TRUE(popover.get_visible()) << "moving the keyboard inside keeps it open";

    test::typeText("echo handed-over");
    ASSERT_TRUE(waitUntil([&] {
        return terminal.screenText().find("echo handed-over") != std::string::npos;
    })) << terminal.screenText();
    EXPECT_FALSE(popover.get_visible());
    auto* focus = frame.get_focus();
    EXPECT_TRUE(focus && QuorvelTerminalView::fromWidget(focus->gobj()));

    ASSERT_TRUE(open());
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return !popover.get_visible(); }));
    test::typeText(" again");
    EXPECT_TRUE(waitUntil([&] {
        return terminal.screenText().find("echo handed-over again") != std::string::npos;
    })) << terminal.screenText();
    controller.session().terminalView().typeText("\x15");
}

TEST(HostStatusPopover, SshTabShowsLiveFiguresFromAFullPassThenQuickPasses) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(),
                                          server.port(), "", nullptr);
    auto& controller = windows.openTab(host);
    auto& frame = frameOf(controller);
    frame.present();
    const auto socket = controller.session().muxSocketPath();
    ASSERT_TRUE(socket);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_socket(*socket); }));

    auto& panel = openPanel(frame);
    int passes = 0;
    panel.monitor().signal_changed().connect([&] { ++passes; });
    const auto texts = shownTexts(panel);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Test server");
    EXPECT_EQ(texts[1], server.user() + "@127.0.0.1:" + std::to_string(server.port()));

    ASSERT_TRUE(waitUntil([&] { return showsRows(panel); }));
    const std::string os = rowText(panel, "OS");
    const std::string updates = rowText(panel, "Updates");
    EXPECT_NE(os, "–");
    EXPECT_TRUE(updates == "Up to date" || updates.ends_with(" available")) << updates;

    // A quick pass has no update check: the row keeps what the full pass found.
    ASSERT_TRUE(waitUntil([&] { return passes >= 2; }));
    EXPECT_EQ(panel.state(), State::showing);
    EXPECT_EQ(rowText(panel, "Updates"), updates);
    EXPECT_EQ(rowText(panel, "OS"), os);
    EXPECT_TRUE(rowText(panel, "CPU").ends_with(" %"));
    popoverOf(frame).popdown();
}

// A host that refuses the first connection and accepts once a marker file exists: ssh reads
// its config at every run. Each call gets a new name, since ssh takes the first value it
// reads and an earlier run's entries stay in the config.
std::string flakyHostAlias(test::SshdFixture& server, const std::filesystem::path& marker,
                           int closedPort) {
    static int made = 0;
    const std::string alias = "quorvel-test-flaky-" + std::to_string(++made);
    std::ofstream config(server.home() / ".ssh" / "config", std::ios::app);
    config << "Match originalhost " << alias << " exec \"test -e " << marker.string() << "\"\n"
           << "  Port " << server.port() << "\n"
           << "Host " << alias << "\n"
           << "  HostName 127.0.0.1\n"
           << "  User " << server.user() << "\n"
           << "  Port " << closedPort << "\n";
    return alias;
}

int closedPort() {
    // Port 1 (tcpmux) is privileged and served by nothing on a test machine.
    return 1;
}

TEST(HostStatusPopover, FailedFullPassShowsTheReasonAndRetryReadsAgain) {
    auto& server = test::SshdFixture::shared();
    test::TempDir dir;
    const auto marker = dir / "host-is-up";
    const auto alias = flakyHostAlias(server, marker, closedPort());
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto host = std::make_shared<SSHHost>("Flaky", alias, std::nullopt, 22, "", nullptr);
    auto& frame = frameOf(windows.openTab(host));
    frame.present();

    auto& panel = openPanel(frame);
    ASSERT_TRUE(waitUntil([&] { return showsRetry(panel); }));
    const auto texts = shownTexts(panel);
    EXPECT_EQ(texts, (std::vector<std::string>{"Flaky", alias,
                                               "ssh: connect to host 127.0.0.1 port 1: "
                                               "Connection refused",
                                               "Retry"}));

    // The message stays while the new full pass runs.
    std::ofstream(marker) << "";
    clickRetry(panel);
    ASSERT_TRUE(waitUntil([&] { return panel.monitor().attempt() == 1; }));
    EXPECT_EQ(panel.state(), State::failed);
    EXPECT_TRUE(showsRetry(panel));
    ASSERT_TRUE(waitUntil([&] { return showsRows(panel); }));
    EXPECT_NE(rowText(panel, "OS"), "–");
    popoverOf(frame).popdown();
}

}  // namespace
}  // namespace quorvel
