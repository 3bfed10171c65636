#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "FilesFixture.h"
#include "core/files/DragCopies.h"
#include "core/store/SSHHost.h"
#include "core/tab/Tab.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "platform/UserFolders.h"
#include "support/HostProgram.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/WaitLimit.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/TestHomeTerminalView.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserPanes.h"
#include "ui/files/FileDragSource.h"
#include "ui/files/FileInfoPanel.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

// An ssh tab on the test server whose browser has listed the remote home folder.
class RemoteFileBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        auto host = std::make_shared<SSHHost>("Test server", server_.host(), server_.user(),
                                              server_.port(), "", nullptr);
        controller_ = &windows_.openTab(host);
        ASSERT_TRUE(waitUntil([&] {
            return model().path() == fs::canonical(server_.home()).string();
        })) << model().errorMessage().value_or("")
            << " " << controller_->session().terminalView().screenText();
    }

    FileBrowserModel& model() { return test::browserOf(*controller_).model(); }
    FileListView& table() { return test::browserOf(*controller_).table(); }
    TerminalSession& session() { return controller_->session(); }
    // Runs command in the tab's shell on the host.
    void typeInShell(const std::string& command) {
        session().terminalView().typeText(command + "\r");
    }
    // Replaces the host's login shell in the tab by a bash with the shell integration, which
    // reports its folder as file://$HOSTNAME/... at every prompt.
    void startIntegratedShell() {
        const auto startup = server_.scratch() / "integrated-bashrc";
        std::ofstream(startup) << "PS1='ready> '\n" << ShellIntegration::snippet() << "\n";
        typeInShell("exec bash --rcfile '" + startup.string() + "' -i");
        ASSERT_TRUE(waitUntil([&] { return session().reportedCwd().has_value(); }))
            << session().terminalView().screenText();
    }
    // The browser shows folder, listed without an error.
    bool showsListed(const std::string& folder) {
        return waitUntil([&] {
            return model().path() == folder && !model().isLoading() && !model().errorMessage();
        });
    }

    test::SshdFixture& server_ = test::SshdFixture::shared();
    WindowManager windows_{test::sharedContext(), test::sharedDelegate().application(),
                           test::testHomeTerminals()};
    TerminalWindowController* controller_ = nullptr;
};

// A host whose ls shows a name as "z?z" while its shell names no such item: nothing acts on
// the row, each action says why, so no other item is reached in its place.
TEST_F(RemoteFileBrowser, ARowNoHostToolCouldNameRefusesEveryAction) {
    const auto folder = server_.scratch() / "unnamed";
    fs::create_directories(folder);
    test::HostProgram ls(server_, "ls",
                         "case \"$*\" in -lA) echo 'total 0'; echo '-rw-r--r--    1 root     "
                         "root             3 Mar  3 09:00 z?z'; exit 0 ;; esac\n"
                         "exit 1\n");
    model().load(folder.string(), false);
    ASSERT_TRUE(
        waitUntil([&] { return test::rowNamed(table(), "z?z") >= 0 || model().errorMessage(); }));
    ASSERT_FALSE(model().errorMessage()) << *model().errorMessage();
    const auto entry = model().entries().front();
    EXPECT_TRUE(entry.nameUncertain);
    const std::string refused =
        "Quorvel can\u2019t tell the exact name of \u201Cz?z\u201D: the host\u2019s ls shows "
        "some of its characters as \u201C?\u201D, and no other name there fits it.";
    const std::vector<std::function<void()>> actions = {
        [&] { model().download({entry}); }, [&] { model().editOutside(entry); },
        [&] { model().open(entry); }, [&] { model().copyPaths({entry}); },
        [&] { model().preview(entry, [](auto, auto) { ADD_FAILURE() << "previewed"; }); }};
    for (const auto& action : actions) {
        model().setStatus("");
        action();
        EXPECT_EQ(model().statusMessage(), refused);
    }
    EXPECT_FALSE(model().transferRunning());
}

TEST_F(RemoteFileBrowser, DropUploadsIntoTheShownFolderAndDownloadNeverOverwrites) {
    test::TempDir local;
    const std::string name = "report [draft].txt";
    std::ofstream(local / name) << "fresh copy";
    fs::remove(server_.home() / name);

    ASSERT_TRUE(table().acceptDrop({local / name}));
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), name) >= 0; }))
        << model().statusMessage().value_or("");
    EXPECT_EQ(test::readFile(server_.home() / name), "fresh copy");
    ASSERT_TRUE(waitUntil([&] { return model().statusMessage() == "Uploaded " + name; }));

    const int row = test::rowNamed(table(), name);
    EXPECT_EQ(test::labels(table().openContextMenu(row)),
              (std::vector<std::string>{"Preview", "Edit in Terminal", "Open in Editor", "-",
                                        "Insert Path in Terminal", "Copy Path", "-",
                                        "Download \u201C" + name + "\u201D", "-", "Properties", "-",
                                        "Refresh"}));

    const auto downloads = UserFolders::downloads();
    ASSERT_TRUE(downloads);
    std::ofstream(*downloads / name) << "already here";
    table().activateMenuAction("download");
    ASSERT_TRUE(waitUntil([&] {
        return model().statusMessage() == "Downloaded " + name + " to Downloads";
    })) << model().statusMessage().value_or("");
    EXPECT_EQ(test::readFile(*downloads / name), "already here");
    EXPECT_EQ(test::readFile(*downloads / "report [draft] (1).txt"), "fresh copy");
    for (const auto& item : fs::directory_iterator(*downloads))
        EXPECT_FALSE(item.path().filename().string().starts_with(".quorvel-download"));
    fs::remove(server_.home() / name);
    fs::remove_all(*downloads);
}

// What arrived of an upload into the test server's home folder: its hidden folder's bytes,
// or (the old way) those under the file's own name.
bool arrivingIn(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return true;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (!item.path().filename().string().starts_with(".quorvel-upload-")) continue;
        for (const auto& inner : fs::recursive_directory_iterator(item.path(), error))
            if (inner.is_regular_file(error) && fs::file_size(inner.path(), error) > 0 && !error)
                return true;
    }
    return false;
}

bool hiddenUploadsIn(const fs::path& folder) {
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().starts_with(".quorvel-upload-")) return true;
    return false;
}

// Drops a big file on the table and waits until the host is receiving it.
class CutDrop : public RemoteFileBrowser {
  protected:
    void dropBigFile() {
        // The removal's own limit is for a host that no longer answers, not a loaded machine.
        model().uploads().setRemovalLimit(test::kWaitLimit);
        { std::ofstream out(local_ / name_, std::ios::binary); }
        fs::resize_file(local_ / name_, 512LL << 20);
        ASSERT_TRUE(table().acceptDrop({local_ / name_}));
        ASSERT_TRUE(waitUntil([&] { return arrivingIn(server_.home(), name_); }))
            << model().statusMessage().value_or("");
    }

    test::TempDir local_;
    std::string name_ = "big-" + local_.path().filename().string();
};

// The old fault: a big file dropped on the table and cut by the loss of the tab's connection
// left part of it under its name.
TEST_F(CutDrop, ALostConnectionLeavesNothingOnTheHostAndSaysSo) {
    dropBigFile();
    const auto master = controller_->session().terminalView().childProcessID();
    ASSERT_TRUE(master);
    ::kill(*master, SIGKILL);
    ASSERT_TRUE(waitUntil(
        [&] { return model().statusMessage().value_or("").starts_with("Upload failed: "); }));
    EXPECT_TRUE(model().statusMessage()->ends_with(" Nothing of it was left on the host."))
        << *model().statusMessage();
    EXPECT_FALSE(hiddenUploadsIn(server_.home()));
    EXPECT_FALSE(fs::exists(server_.home() / name_));
}

// The old fault: closing the tab cut the upload silently and left part of it under its name.
TEST_F(CutDrop, AClosedTabLeavesNothingOnTheHost) {
    dropBigFile();
    auto browser = model().shared_from_this();
    controller_->tab().close();
    EXPECT_FALSE(browser->transferRunning());
    ASSERT_TRUE(waitUntil([&] { return !hiddenUploadsIn(server_.home()); }));
    EXPECT_FALSE(fs::exists(server_.home() / name_));
}

TEST_F(RemoteFileBrowser, FailedDownloadSaysWhyAndLeavesNothing) {
    FileEntry missing;
    missing.directoryPath = server_.home().string();
    missing.name = "no-such-file";
    model().download({missing});
    ASSERT_TRUE(waitUntil([&] {
        return model().statusMessage().value_or("").starts_with("Download failed: ");
    })) << model().statusMessage().value_or("");
    const auto downloads = UserFolders::downloads();
    ASSERT_TRUE(downloads);
    EXPECT_TRUE(fs::is_empty(*downloads));
}

struct Written {
    bool done = false;
    bool ok = false;
    std::string error;
};

// What a drop target gets when it reads the drag as a uri-list.
Written readDrag(GdkContentProvider* provider, GOutputStream* out) {
    Written written;
    gdk_content_provider_write_mime_type_async(
        provider, "text/uri-list", out, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* state = static_cast<Written*>(data);
            GError* error = nullptr;
            state->ok = gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source),
                                                                    result, &error);
            if (error) state->error = error->message;
            g_clear_error(&error);
            state->done = true;
        },
        &written);
    waitUntil([&] { return written.done; });
    return written;
}

std::vector<fs::path> dragFolders() {
    std::vector<fs::path> found;
    if (const auto root = DragCopies::root())
        for (const auto& item : fs::directory_iterator(*root)) found.push_back(item.path());
    return found;
}

TEST_F(RemoteFileBrowser, DraggedRowIsFetchedWhenTheDropTargetReadsIt) {
    std::ofstream(server_.home() / "drag-me.txt") << "dragged content";
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), "drag-me.txt") >= 0; }));
    const auto before = dragFolders();
    auto* provider = FileDragSource::contentFor(
        {model().draggedFile(table().rows()[test::rowNamed(table(), "drag-me.txt")])});
    EXPECT_EQ(dragFolders(), before);

    GOutputStream* out = g_memory_output_stream_new_resizable();
    const auto written = readDrag(provider, out);
    ASSERT_TRUE(written.done);
    ASSERT_TRUE(written.ok) << written.error;
    g_output_stream_close(out, nullptr, nullptr);
    const std::string uris(
        static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(out))),
        g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(out)));
    gchar* local = g_filename_from_uri(uris.substr(0, uris.find('\r')).c_str(), nullptr, nullptr);
    ASSERT_NE(local, nullptr) << uris;
    const fs::path copy(local);
    g_free(local);
    EXPECT_EQ(test::readFile(copy), "dragged content");
    // On disk, in the cache folder, not in the RAM-backed runtime folder.
    ASSERT_TRUE(DragCopies::root());
    EXPECT_EQ(copy.parent_path().parent_path(), *DragCopies::root());
    EXPECT_EQ(fs::status(copy.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    g_object_unref(out);
    g_object_unref(provider);
    // The drag is over, but the receiver may still be copying from it.
    EXPECT_TRUE(fs::exists(copy));

    // A copy that fails leaves nothing behind and tells the drop target why.
    FileEntry missing = table().rows()[test::rowNamed(table(), "drag-me.txt")];
    missing.name = "gone.txt";
    auto* failing = FileDragSource::contentFor({model().draggedFile(missing)});
    const auto withCopy = dragFolders();
    GOutputStream* none = g_memory_output_stream_new_resizable();
    const auto refused = readDrag(failing, none);
    EXPECT_TRUE(refused.done);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(dragFolders(), withCopy);
    g_object_unref(none);
    g_object_unref(failing);
    fs::remove(server_.home() / "drag-me.txt");
}

// A terminal that takes no rows of a host as paths, as the tab of another host does.
class RefusingHandler : public TerminalEventHandler {
  public:
    void terminalResized(int, int) override {}
    void terminalTitleChanged(const std::string&) override {}
    void terminalDirectoryChanged(const std::optional<std::string>&) override {}
    void terminalProcessEnded(std::optional<std::int32_t>) override {}
};

// Drags the row named name with the pointer onto the middle of the tab's terminal. Without a
// window manager the window sits at the screen's origin.
bool dragRowOntoTerminal(TerminalWindowController& controller, FileListView& table,
                         const std::string& name) {
    FileCellText* row = nullptr;
    for (auto* cell : test::cellsWithText(table, name))
        if (cell->get_width() > 0) row = cell;
    auto* view = dynamic_cast<QuorvelTerminalView*>(&controller.session().terminalView());
    if (!row || !view) return false;
    auto& terminal = view->widget();
    auto* native = terminal.get_native();
    graphene_point_t middle{terminal.get_width() / 2.0f, terminal.get_height() / 2.0f};
    graphene_point_t at{};
    if (!native ||
        !gtk_widget_compute_point(terminal.gobj(), GTK_WIDGET(native->gobj()), &middle, &at))
        return false;
    double dx = 0;
    double dy = 0;
    gtk_native_get_surface_transform(native->gobj(), &dx, &dy);
    return test::dragWidgetToScreen(*row, row->get_width() / 2.0, row->get_height() / 2.0,
                                    static_cast<int>(at.x + dx), static_cast<int>(at.y + dy));
}

// A row dropped on its own tab's terminal is typed as its path on the host, as a local tab
// types a file of this computer: nothing is fetched, copied back or asked.
TEST_F(RemoteFileBrowser, ARowDroppedOnItsOwnTerminalTypesItsPath) {
    fs::create_directories(server_.home() / "drop folder");
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), "drop folder") >= 0; }));
    ASSERT_TRUE(test::waitForLayout());
    int questions = 0;
    auto asked = controller_->session().signal_alert_requested().connect(
        [&](const AlertText&, const AlertCompletion&) { ++questions; });
    const auto before = dragFolders();

    ASSERT_TRUE(dragRowOntoTerminal(*controller_, table(), "drop folder"));
    const auto typed = "'" + *model().path() + "/drop folder' ";
    EXPECT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, typed); }))
        << controller_->session().terminalView().screenText();
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(controller_->session().uploadStatus());
    EXPECT_EQ(dragFolders(), before);
    asked.disconnect();
    fs::remove(server_.home() / "drop folder");
}

// A terminal that leaves the rows gets the files themselves, fetched from the host, as
// before: an ssh tab that knows no folder then asks where they go.
TEST_F(RemoteFileBrowser, RowsATerminalLeavesAreFetchedAsFiles) {
    std::ofstream(server_.home() / "drop-me.txt") << "dropped";
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), "drop-me.txt") >= 0; }));
    ASSERT_TRUE(test::waitForLayout());
    auto refusing = std::make_shared<RefusingHandler>();
    auto& terminal = controller_->session().terminalView();
    terminal.setEventHandler(refusing);
    int questions = 0;
    auto asked = controller_->session().signal_alert_requested().connect(
        [&](const AlertText&, const AlertCompletion&) { ++questions; });
    const auto before = dragFolders();

    ASSERT_TRUE(dragRowOntoTerminal(*controller_, table(), "drop-me.txt"));
    EXPECT_TRUE(waitUntil([&] { return questions == 1; }));
    EXPECT_NE(dragFolders(), before);
    terminal.setEventHandler(controller_->session().weak_from_this());
    asked.disconnect();
    fs::remove(server_.home() / "drop-me.txt");
}

// The shell reports its folder, which the browser shows already: the hint about shell
// integration goes all the same.
TEST_F(RemoteFileBrowser, TheShellIntegrationHintGoesOnceTheShellReportsItsFolder) {
    auto& view = test::browserOf(*controller_);
    ASSERT_FALSE(controller_->session().currentDirectory());
    ASSERT_TRUE(waitUntil([&] { return !model().statusMessage(); }));
    EXPECT_EQ(view.statusText(),
              "Directory sync needs shell integration: Main Menu \u2192 Shell \u2192 Install Shell "
              "Integration on Host\u2026");
    // Read whole in the pane of a default window and of a small one.
    auto& frame = *windows_.keyFrame();
    for (int width : {0, 800}) {
        if (width > 0) frame.set_default_size(width, 600);
        ASSERT_TRUE(waitUntil([&] { return width == 0 || frame.get_width() <= width; }));
        ASSERT_TRUE(test::waitForLayout());
        Gtk::Label* hint = nullptr;
        for (auto* label : test::descendants<Gtk::Label>(view))
            if (label->get_text().raw() == view.statusText()) hint = label;
        ASSERT_NE(hint, nullptr);
        EXPECT_GT(hint->get_width(), 0);
        EXPECT_FALSE(pango_layout_is_ellipsized(hint->get_layout()->gobj()))
            << hint->get_width() << " px at a window of " << frame.get_width();
    }
    controller_->session().terminalDirectoryChanged(*model().path());
    const auto count = model().entries().size();
    EXPECT_EQ(view.statusText(), std::to_string(count) + (count == 1 ? " item" : " items"));
}

// The old fault: a host whose ls never ends grew the program without bound, also with the
// browser hidden. The listing stops at its bound and says so; hiding the browser ends a
// listing on its way, on the host too, and showing it again lists once more.
TEST_F(RemoteFileBrowser, AnEndlessListingStopsAtItsBoundAndHidingTheBrowserEndsIt) {
    auto& view = test::browserOf(*controller_);
    {
        test::HostProgram endless(
            server_, "ls",
            test::HostProgram::lsBody(
                "while :; do echo '-rw-r--r-- 1 u g 1 20240303090000+0000 f'; done\n"));
        model().setListingBounds({.maxEntries = 300, .timeLimit = std::chrono::minutes(5)});
        model().refresh(false);
        ASSERT_TRUE(waitUntil([&] { return model().errorMessage().has_value(); }, 60.0));
        EXPECT_EQ(*model().errorMessage(),
                  "The listing was stopped after 300 items: the folder holds more than the "
                  "browser shows.");
        EXPECT_EQ(model().entries().size(), 300u);
        EXPECT_TRUE(waitUntil([&] { return endless.ranAndEnded(); }, 30.0));
    }
    {
        test::HostProgram silent(server_, "ls", test::HostProgram::lsBody("exec sleep 100000\n"));
        model().refresh(false);
        ASSERT_TRUE(waitUntil([&] { return silent.ran(); }, 30.0));
        ASSERT_TRUE(model().isLoading());
        view.set_visible(false);
        EXPECT_FALSE(model().isLoading());
        EXPECT_TRUE(waitUntil([&] { return silent.ranAndEnded(); }, 30.0))
            << "the hidden browser's listing goes on on the host";
    }
    view.set_visible(true);
    ASSERT_TRUE(waitUntil([&] { return !model().isLoading() && !model().errorMessage(); }, 30.0))
        << model().errorMessage().value_or("");
    EXPECT_EQ(model().path(), fs::canonical(server_.home()).string());
}

// A stalled host ends the listing at its time limit with a message and Retry.
TEST_F(RemoteFileBrowser, AListingTheHostNeverAnswersEndsWithAMessage) {
    test::HostProgram silent(server_, "ls", test::HostProgram::lsBody("exec sleep 100000\n"));
    model().setListingBounds({.maxEntries = 1000, .timeLimit = std::chrono::seconds(2)});
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return model().errorMessage().has_value(); }, 60.0));
    EXPECT_EQ(*model().errorMessage(), "The host did not finish the listing within 2 seconds.");
    EXPECT_FALSE(model().isLoading());
    EXPECT_TRUE(waitUntil([&] { return silent.ranAndEnded(); }, 30.0));
}

// A folder the shell went into whose listing timed out: the header names it (not the folder
// the shell left), Retry lists it (not that one), and the shell reporting it again, as after
// `cd .. && cd endless` on one line, lists it again.
TEST_F(RemoteFileBrowser, AFolderWhoseListingTimedOutIsNamedRetriedAndFollowedAgain) {
    startIntegratedShell();
    const auto parent = fs::canonical(server_.scratch()) / "stuck";
    const auto endless = parent / "endless";
    fs::remove_all(parent);
    fs::create_directories(endless);
    std::ofstream(endless / "inside.txt") << "x";
    auto& view = test::browserOf(*controller_);
    typeInShell("cd '" + parent.string() + "'");
    ASSERT_TRUE(showsListed(parent.string())) << model().errorMessage().value_or("");
    model().setListingBounds({.maxEntries = 1000, .timeLimit = std::chrono::seconds(2)});
    const auto listsInside = [&] {
        return showsListed(endless.string()) && test::rowNamed(table(), "inside.txt") >= 0;
    };
    const std::string timedOut = "The host did not finish the listing within 2 seconds.";
    const std::string stalls =
        "case \"$PWD\" in */endless) exec sleep 100000 ;; esac\nexec /bin/ls \"$@\"\n";
    {
        test::HostProgram stalling(server_, "ls", test::HostProgram::lsBody(stalls));
        typeInShell("cd endless");
        ASSERT_TRUE(waitUntil([&] { return model().errorMessage() == timedOut; }))
            << model().errorMessage().value_or("") << " " << model().path().value_or("");
        EXPECT_EQ(model().path(), endless.string());
        EXPECT_EQ(view.titleText(), "endless");
        EXPECT_TRUE(model().entries().empty());
    }
    Gtk::Button* retry = nullptr;
    for (auto* button : test::descendants<Gtk::Button>(view))
        if (button->get_label() == "Retry") retry = button;
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(test::clickWidget(*retry, retry->get_width() / 2.0, retry->get_height() / 2.0));
    EXPECT_TRUE(listsInside()) << model().errorMessage().value_or("");

    {
        test::HostProgram stalling(server_, "ls", test::HostProgram::lsBody(stalls));
        typeInShell("cd ..");
        ASSERT_TRUE(showsListed(parent.string())) << model().errorMessage().value_or("");
        typeInShell("cd endless");
        ASSERT_TRUE(waitUntil([&] { return model().errorMessage() == timedOut; }));
    }
    typeInShell("cd .. && cd endless");
    EXPECT_TRUE(listsInside()) << model().errorMessage().value_or("");
}

// A file written while the listing of its folder runs, a listing that read the folder before:
// the browser lists the folder once more, so File Info shows the size the file has now (the
// old fault kept the old one, and a write into the home folder named "" refreshed nothing).
TEST_F(RemoteFileBrowser, FileInfoShowsTheSizeAFileHasAfterItChanged) {
    const auto home = fs::canonical(server_.home());
    const std::string name = "sized-" + server_.tag() + ".txt";
    std::ofstream(home / name) << "x";
    const auto sizeShown = [&]() -> std::string {
        auto* info = controller_->rootView().fileBrowserPanes().info();
        if (!info) return "";
        for (const auto& section : info->shownSections())
            for (const auto& row : section.rows)
                if (row.label == "Size") return row.value;
        return "";
    };
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), name) >= 0; }));
    model().setSelection({(home / name).string()});
    controller_->uiState().setShowFileInfo(true);
    ASSERT_TRUE(waitUntil([&] { return sizeShown() == "1 byte"; })) << sizeShown();

    const auto gate = server_.scratch() / "listing-gate";
    const auto listed = server_.scratch() / "listed-before";
    // The first listing reads the folder, then waits for the test before it answers.
    test::HostProgram held(
        server_, "ls",
        test::HostProgram::lsBody("if [ -p '" + gate.string() + "' ]; then /bin/ls \"$@\" > '" +
                                  listed.string() + ".out'; touch '" + listed.string() +
                                  "'; read x < '" + gate.string() + "'; rm -f '" + gate.string() +
                                  "'; exec cat '" + listed.string() +
                                  ".out'; fi\n"
                                  "exec /bin/ls \"$@\"\n"));
    for (const std::string& written : {home.string(), std::string()}) {
        SCOPED_TRACE("written into \"" + written + "\"");
        fs::remove(listed);
        ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
        model().refresh(false);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(listed); }));
        const std::string contents(written.empty() ? 5000 : 3000, 'y');
        std::ofstream(home / name) << contents;
        model().directoryChanged(written);
        std::ofstream(gate) << "go\n";
        const std::string expected =
            written.empty() ? "5.0 kB (5000 bytes)" : "3.0 kB (3000 bytes)";
        EXPECT_TRUE(waitUntil([&] { return sizeShown() == expected; })) << sizeShown();
    }
    fs::remove(home / name);
}

// A host whose start-up file prints a directory report naming another machine: the tab
// does not take that name for its host's, so the browser lists neither that folder nor
// stops following the real shell (the old fault: the first report named the host).
class ForgedFirstReport : public RemoteFileBrowser {
  protected:
    void SetUp() override {
        std::ofstream(profile_) << "printf '\\033]7;file://evilhost/etc\\007'\n";
        RemoteFileBrowser::SetUp();
    }
    void TearDown() override { fs::remove(profile_); }

    fs::path profile_ = server_.home() / ".profile";
};

TEST_F(ForgedFirstReport, TheBrowserFollowsOnlyTheHostsOwnShell) {
    startIntegratedShell();
    const auto folder = fs::canonical(server_.scratch()) / "followed";
    fs::create_directories(folder);
    typeInShell("cd '" + folder.string() + "'");
    EXPECT_TRUE(showsListed(folder.string()))
        << model().path().value_or("") << " " << session().reportedCwd().value_or("");
    EXPECT_EQ(session().reportedCwd(), folder.string());
}

// fish reads no $'…': the cd into a folder whose name holds a line break is typed in fish's
// own escapes, and the shell goes into that very folder, not into "nl" beside it.
TEST(RemoteFileBrowserInFish, OpeningAFolderTakesTheShellIntoThatFolder) {
    auto& server = test::SshdFixture::shared();
    const auto account = server.shellAccount("fish");
    ASSERT_TRUE(account) << "fish is not installed";
    const auto conf = account->homeHere / ".config" / "fish" / "conf.d";
    fs::create_directories(conf);
    std::ofstream(conf / "quorvel.fish") << ShellIntegration::fishSnippet() << "\n";
    fs::create_directories(account->homeHere / "nl");
    const auto folder = account->homeHere / "nl\ndir";
    fs::create_directories(folder);
    WindowManager windows{test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals()};
    auto host =
        std::make_shared<SSHHost>("Fish", server.host(), account->user, server.port(), "", nullptr);
    auto& controller = windows.openTab(host);
    auto& session = controller.session();
    auto& model = test::browserOf(controller).model();
    ASSERT_TRUE(waitUntil([&] {
        return model.path() == account->home && !model.isLoading() &&
               session.shellLine() == ShellPromptTracker::Line::freshPrompt;
    })) << model.errorMessage().value_or("")
        << " " << session.terminalView().screenText();
    const auto row = test::rowNamed(test::browserOf(controller).table(), "nl\ndir");
    ASSERT_GE(row, 0);
    model.open(test::browserOf(controller).table().rows()[static_cast<std::size_t>(row)]);
    EXPECT_TRUE(waitUntil([&] { return session.reportedCwd() == folder.string(); }))
        << session.reportedCwd().value_or("") << "\n"
        << model.statusMessage().value_or("") << "\n"
        << session.terminalView().screenText();
    fs::remove_all(conf);
}

// An ssh tab whose connection fails shows why instead of waiting for good, and connects
// once the session is restarted against a host that answers.
TEST(RemoteFileBrowserConnection, AFailedSessionEndsTheWaitWithItsReason) {
    auto& server = test::SshdFixture::shared();
    WindowManager windows{test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals()};
    auto host = std::make_shared<SSHHost>("Closed", server.host(), server.user(),
                                          test::SshdFixture::freePort(), "", nullptr);
    auto& controller = windows.openTab(host);
    auto& view = test::browserOf(controller);
    ASSERT_TRUE(waitUntil([&] { return view.model().errorMessage().has_value(); }))
        << view.overlayText();
    EXPECT_EQ(*view.model().errorMessage(),
              "Could not connect to \u201CClosed\u201D. Session ended with exit code 255.");
    EXPECT_FALSE(view.model().isConnecting());
    EXPECT_EQ(view.overlayText(), "");

    // Retry checks again, and the session is still over.
    view.model().refresh(false);
    EXPECT_TRUE(view.model().errorMessage().has_value());
    EXPECT_FALSE(view.model().isConnecting());

    host->setPort(server.port());
    controller.session().restart();
    ASSERT_TRUE(waitUntil([&] {
        return view.model().path() == fs::canonical(server.home()).string();
    })) << view.model().errorMessage().value_or("")
        << " " << controller.session().terminalView().screenText();
    EXPECT_FALSE(view.model().errorMessage());
}

}  // namespace
}  // namespace quorvel
