#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/terminal/TerminalSession.h"
#include "support/ProcessFacts.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::openDescriptors;
using test::readFile;
using test::statFields;
using test::waitUntil;

TEST(TerminalSpawn, LoginShellLeadsASessionOnItsPtyWithOnlyTheTerminalOpen) {
    test::sharedDelegate();
    test::TempDir dir;
    // Open without close-on-exec, as a careless library would leave one.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    const auto marker = dir / "ready";
    QuorvelTerminalView view({});
    // The shell reports, then waits on its terminal so that it can be looked at alive. The
    // report is renamed into place by another program: by then the shell has closed the file
    // it wrote through.
    view.launchChild("/bin/bash",
                     {"--noprofile", "-c",
                      "echo >'" + marker.string() + ".new'; mv '" + marker.string() + ".new' '" +
                          marker.string() + "'; read"},
                     {"TERM=xterm-256color", "HOME=" + dir.path().string()}, "-bash",
                     dir.path().string());
    ::close(stray);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(marker); }));
    ASSERT_TRUE(view.childProcessID());
    const int pid = *view.childProcessID();
    const auto proc = "/proc/" + std::to_string(pid);

    EXPECT_EQ(test::readFile(proc + "/cmdline").substr(0, 6), std::string("-bash\0", 6));
    EXPECT_EQ(openDescriptors(pid), (std::set<std::string>{"0", "1", "2"}));
    struct stat terminal {};
    ASSERT_EQ(::stat((proc + "/fd/0").c_str(), &terminal), 0);
    EXPECT_TRUE(S_ISCHR(terminal.st_mode));
    for (const char* fd : {"/fd/1", "/fd/2"})
        EXPECT_EQ(std::filesystem::read_symlink(proc + fd),
                  std::filesystem::read_symlink(proc + "/fd/0"));
    const auto fields = statFields(pid);
    ASSERT_GT(fields.size(), 5u);
    EXPECT_EQ(fields[3], std::to_string(pid)) << "the shell leads its own session";
    EXPECT_EQ(fields[4], std::to_string(terminal.st_rdev)) << "the pty is its controlling terminal";
    EXPECT_EQ(fields[5], std::to_string(pid)) << "its group is in the foreground";

    const auto environment = test::readFile(proc + "/environ");
    EXPECT_NE(environment.find(std::string("VTE_VERSION=", 12)), std::string::npos);
    EXPECT_NE(environment.find("PWD=" + dir.path().string() + '\0'), std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), dir.path());
    view.endChild();
    EXPECT_TRUE(waitUntil([&] { return !view.childProcessID(); }));
}

// The shell of a new frame is started before the frame is shown, on the grid the frame's
// size gives it, so the first layout need not resize it.
TEST(TerminalSpawn, NewWindowStartsItsShellBeforeLayoutOnTheFinalGrid) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          QuorvelTerminalView::factory());
    auto& controller = windows.openWindow(nullptr);
    auto& session = controller.session();
    EXPECT_TRUE(session.started());
    EXPECT_TRUE(session.terminalView().childProcessID());
    auto& view = dynamic_cast<QuorvelTerminalView&>(session.terminalView());
    const auto startGrid = view.gridSize();
    ASSERT_TRUE(waitUntil([&] { return view.widget().get_mapped() && session.viewInWindow(); }));
    EXPECT_EQ(view.gridSize(), startGrid);
    windows.closeAll();
}

}  // namespace
}  // namespace quorvel
