// The program's own end, with its application's main loop run to its end: a binary of its own,
// as that leaves no application for any other test.
#include <giomm/application.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "base/Task.h"
#include "core/files/FileBrowserModel.h"
#include "core/files/RemoteEndpoint.h"
#include "core/files/StagedUpload.h"
#include "core/files/UploadsInFlight.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/FakeNotifications.h"
#include "support/HostProgram.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

bool hiddenUploadsIn(const fs::path& folder) {
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().starts_with(".quorvel-upload-")) return true;
    return false;
}

// The old fault: Quit, or closing the window's only tab, while the host put an upload in
// place ended the program at once and told the user that what arrived was removed from the
// host, while the host finished and the new items stood whole. The program now closes its
// windows and ends once the uploads have ended, and says what is true, as closing any tab
// does.
TEST(ProgramEnd, SaysWhatIsTrueOnTheHostOfAnUploadBeingPutInPlace) {
    enum class End { quit, closeTheOnlyTab };
    struct Case {
        const char* what;
        End end;
        // Items the host has, which the upload replaces (a name without a dot is a folder),
        // and new ones.
        std::vector<std::string> replaced;
        std::vector<std::string> added;
        // The host holds just after the mv whose last argument matches this.
        std::string moment;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"Quit while a replaced folder is aside", End::quit, {"proj"}, {}, "*/old-0", "proj"},
        {"the only tab closed while the first of two replaced items is aside",
         End::closeTheOnlyTab,
         {"site", "notes.txt"},
         {},
         "*/old-0",
         "2 items"},
        {"Quit just after a new file's last rename",
         End::quit,
         {},
         {"fresh.txt"},
         "fresh.txt",
         "fresh.txt"},
    };
    auto& server = test::SshdFixture::shared();
    const auto home = fs::canonical(server.home());
    test::FakeNotifications notices;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        test::TempDir local;
        std::vector<fs::path> dropped;
        for (const auto& name : each.replaced) {
            fs::remove_all(home / name);
            if (name.find('.') == std::string::npos) {
                fs::create_directories(home / name);
                test::writeFile(home / name / "old.txt", "old");
                fs::create_directories(local / name);
                test::writeFile(local / name / "new.txt", "new");
            } else {
                test::writeFile(home / name, "old");
                test::writeFile(local / name, "new");
            }
            dropped.push_back(local / name);
        }
        for (const auto& name : each.added) {
            fs::remove_all(home / name);
            test::writeFile(local / name, "new");
            dropped.push_back(local / name);
        }
        const auto marker = server.scratch() / "mv-held";
        const auto release = server.scratch() / "mv-release";
        fs::remove(marker);
        fs::remove(release);
        test::HostProgram mv(server, "mv",
                             test::HostProgram::heldBody("mv", each.moment, marker, release));
        const auto toldBefore = notices.received().size();

        AppDelegate delegate(test::sharedContext(), true, test::testHomeTerminals());
        auto application = delegate.application();
        // The host goes on once the program's windows are gone, past the point where a program
        // that ended at once had ended.
        auto windowsGone = application->signal_window_removed().connect([&](Gtk::Window*) {
            if (application->get_windows().empty()) test::writeFile(release, "");
        });
        // A cap for a failing run.
        auto cap = Glib::signal_timeout().connect_seconds(
            [&] {
                ADD_FAILURE() << "the program did not end";
                application->quit();
                return false;
            },
            static_cast<unsigned>(test::kWaitLimit.count()));
        Glib::signal_idle().connect_once([&] {
            auto& windows = delegate.windowManager();
            ASSERT_EQ(windows.controllers().size(), 1u);
            auto* first = windows.controllers().front();
            auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(),
                                                  server.port(), "", nullptr);
            auto& ssh = windows.openWindow(host);
            auto& browser = *ssh.rootView().fileBrowserView();
            ASSERT_TRUE(waitUntil([&] { return browser.model().path() == home.string(); }))
                << ssh.session().terminalView().screenText();
            // The ssh tab becomes the only one of the only window.
            test::frameOf(*first)->close();
            ASSERT_TRUE(waitUntil([&] { return windows.controllers().size() == 1; }));

            ASSERT_TRUE(browser.table().acceptDrop(dropped));
            for (const auto& name : each.replaced) {
                AdwMessageDialog* question = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    return (question = test::findAlert("Replace \u201C" + name + "\u201D?"));
                })) << browser.statusText();
                test::answerAlert(question, "0");
            }
            ASSERT_TRUE(waitUntil([&] { return fs::exists(marker); })) << browser.statusText();

            AdwMessageDialog* question = nullptr;
            if (each.end == End::quit) {
                application->activate_action("quit");
                ASSERT_TRUE(
                    waitUntil([&] { return (question = test::findAlert("Quit Quorvel?")); }));
                test::answerAlert(question, "quit");
            } else {
                auto& frame = *test::frameOf(ssh);
                ASSERT_TRUE(test::focusWindow(frame));
                test::pressKeys("ctrl+shift+w");
                ASSERT_TRUE(
                    waitUntil([&] { return (question = test::findAlert("Close Window?")); }));
                test::answerAlert(question, "close");
            }
        });
        char name[] = "quorvel";
        char* argv[] = {name, nullptr};
        delegate.run(1, argv);
        cap.disconnect();
        windowsGone.disconnect();
        test::writeFile(release, "");

        EXPECT_TRUE(notices.waitFor([&](const auto& received) {
            return received.size() > toldBefore;
        })) << "nothing was told";
        const auto told = notices.received();
        ASSERT_GT(told.size(), toldBefore);
        EXPECT_EQ(std::vector(told.begin() + static_cast<long>(toldBefore), told.end()),
                  (std::vector<test::FakeNotifications::Notice>{
                      {"Upload Stopped",
                       "The tab closed while the upload of " + each.label +
                           " to \u201CTest server\u201D was being put in place. It arrived "
                           "whole."}}));
        // Every item stands whole under its name, the old ones gone.
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& item : dropped) {
                const auto name = item.filename().string();
                const bool folder = fs::is_directory(item);
                if (test::readFile(folder ? home / name / "new.txt" : home / name) != "new" ||
                    (folder && fs::exists(home / name / "old.txt")))
                    return false;
            }
            return true;
        }));
        EXPECT_TRUE(waitUntil([&] { return !hiddenUploadsIn(home); }));
        for (const auto& item : dropped) fs::remove_all(home / item.filename());
    }
}

// An end that does not wait for the closed tabs' uploads (the application told to quit at
// once) says by the step each had reached what goes on: a placing under way is finished by the
// host, which the old text said was removed.
TEST(ProgramEnd, AnEndThatDoesNotWaitSaysTheHostFinishesAPlacing) {
    auto& server = test::SshdFixture::shared();
    const auto folder = server.scratch() / "not-waited";
    fs::remove_all(folder);
    fs::create_directories(folder / "box");
    test::writeFile(folder / "box" / "old.txt", "old");
    test::TempDir local;
    fs::create_directories(local / "box");
    test::writeFile(local / "box" / "new.txt", "new");
    const auto marker = server.scratch() / "mv-held";
    const auto release = server.scratch() / "mv-release";
    fs::remove(marker);
    fs::remove(release);
    test::HostProgram mv(server, "mv",
                         test::HostProgram::heldBody("mv", "*/old-0", marker, release));
    std::vector<std::string> told;
    auto uploads =
        std::make_shared<UploadsInFlight>([&](const std::string& title, const std::string& body) {
            told.push_back(title + "\n" + body);
        });
    auto application =
        Gio::Application::create("com.dravo.quorvel.EndTest", Gio::Application::Flags::NON_UNIQUE);
    application->signal_activate().connect([&] {
        // The test's own run keeps it going, not a window.
        application->hold();
        auto progress = std::make_shared<StagedUpload::Progress>();
        const RemoteEndpoint to{
            server.user(), server.host(), server.port(), {"-o", "BatchMode=yes"}};
        const StagedUpload::Place where{folder.string(), StagedUpload::stagingName()};
        uploads->add(
            uploads->reserve(),
            {runInBackground<bool>(
                 [to, from = local / "box", where, progress](const CancellationToken& token) {
                     StagedUpload::upload(to, {{from, "box", StagedUpload::Replaces::anything}},
                                          where, token, progress);
                     return true;
                 },
                 [](bool) {}),
             progress, "box", "Test server"});
        ASSERT_TRUE(waitUntil([&] { return fs::exists(marker); }));
        UploadsInFlight::close(uploads, {});
        application->quit();
    });
    application->run(0, nullptr);
    EXPECT_EQ(told,
              std::vector<std::string>{
                  "Upload Stopped\nQuorvel quit while the upload of box to \u201CTest "
                  "server\u201D was being put in place. The host finishes putting it in place "
                  "by itself; Quorvel can\u2019t tell whether it arrived."});
    test::writeFile(release, "");
    EXPECT_TRUE(waitUntil([&] {
        return test::readFile(folder / "box" / "new.txt") == "new" &&
               !fs::exists(folder / "box" / "old.txt") && !hiddenUploadsIn(folder);
    }));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quorvel
