#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/PtySpawn.h"
#include "support/ProcessFacts.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using test::readFile;

std::vector<std::string> nulSeparated(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '\0');) parts.push_back(part);
    return parts;
}

// The controlling side of a fresh pty, as a terminal holds it.
FileDescriptor openPty() {
    FileDescriptor pty(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(pty.isOpen());
    EXPECT_EQ(::grantpt(pty.get()), 0);
    EXPECT_EQ(::unlockpt(pty.get()), 0);
    return pty;
}

// A child that only waits, so that what it was given can be read from /proc.
class RunningChild {
  public:
    explicit RunningChild(pid_t pid) : pid_(pid) {}
    ~RunningChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string proc() const { return "/proc/" + std::to_string(pid_); }
    // The spawn returns while exec is still laying out the new program's arguments.
    bool waitForExec() const {
        const auto until = std::chrono::steady_clock::now() + test::kWaitLimit;
        while (readFile(proc() + "/cmdline").empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The descriptors of the child once the dynamic loader has closed the files it reads
    // while the program starts (the cache, the libraries); one it was handed stays open and
    // shows after the wait.
    std::set<std::string> settledDescriptors() const {
        const std::set<std::string> standard{"0", "1", "2"};
        const auto until = std::chrono::steady_clock::now() + test::kWaitLimit;
        auto open = test::openDescriptors(pid_);
        while (open != standard && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            open = test::openDescriptors(pid_);
        }
        return open;
    }

  private:
    pid_t pid_;
};

TEST(PtySpawn, ChildLeadsASessionOnThePtyWithItsOwnArgvEnvironmentAndFolder) {
    test::TempDir dir;
    auto pty = openPty();
    // Open without close-on-exec, as a careless library would leave one.
    FileDescriptor stray(::open("/dev/null", O_RDONLY));
    ASSERT_GE(stray.get(), 3);
    const std::vector<std::string> environment{"TERM=xterm-256color", "ONLY=this"};
    const auto pid = PtySpawn::start(
        pty.get(), {"/bin/sleep", {"-waiting", "30"}, environment, dir.path().string()});
    ASSERT_TRUE(pid);
    RunningChild child(*pid);
    ASSERT_TRUE(child.waitForExec());

    EXPECT_EQ(nulSeparated(readFile(child.proc() + "/cmdline")),
              (std::vector<std::string>{"-waiting", "30"}));
    EXPECT_EQ(nulSeparated(readFile(child.proc() + "/environ")), environment);
    EXPECT_EQ(fs::read_symlink(child.proc() + "/cwd"), dir.path());
    EXPECT_EQ(child.settledDescriptors(), (std::set<std::string>{"0", "1", "2"}));

    struct stat terminal {};
    ASSERT_EQ(::stat(::ptsname(pty.get()), &terminal), 0);
    for (const char* fd : {"/fd/0", "/fd/1", "/fd/2"})
        EXPECT_EQ(fs::read_symlink(child.proc() + fd), ::ptsname(pty.get())) << fd;
    const auto fields = test::statFields(*pid);
    ASSERT_GT(fields.size(), 5u);
    EXPECT_EQ(fields[3], std::to_string(*pid)) << "the child leads its own session";
    EXPECT_EQ(fields[4], std::to_string(terminal.st_rdev)) << "the pty is its controlling terminal";
}

TEST(PtySpawn, AFailedStartGivesNoChild) {
    test::TempDir dir;
    auto pty = openPty();
    FileDescriptor notAPty(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const struct {
        const char* what;
        int fd;
        PtySpawn::Launch launch;
    } cases[] = {
        {"missing program", pty.get(), {(dir / "nothing").string(), {"nothing"}, {}, {}}},
        {"missing folder", pty.get(), {"/bin/true", {"true"}, {}, (dir / "gone").string()}},
        {"no pty", notAPty.get(), {"/bin/true", {"true"}, {}, {}}},
    };
    for (const auto& c : cases) EXPECT_FALSE(PtySpawn::start(c.fd, c.launch)) << c.what;
}

TEST(PtySpawn, ForcedVariablesReplaceTheirNamesAndPwdNamesTheFolder) {
    const std::vector<std::string> base{"PWD=/old", "TERM=xterm", "COLORTERM=no", "A=b=c"};
    EXPECT_EQ(
        PtySpawn::environment(base, {{"COLORTERM", "truecolor"}}, "/srv/here"),
        (std::vector<std::string>{"TERM=xterm", "A=b=c", "COLORTERM=truecolor", "PWD=/srv/here"}));
    // Without a folder the given PWD stays; a name is matched whole, not as a prefix.
    EXPECT_EQ(PtySpawn::environment(base, {{"TERM", "vt100"}, {"A", "1"}}, std::nullopt),
              (std::vector<std::string>{"PWD=/old", "COLORTERM=no", "TERM=vt100", "A=1"}));
    EXPECT_EQ(PtySpawn::environment({"TERMINAL=x"}, {{"TERM", "y"}}, std::nullopt),
              (std::vector<std::string>{"TERMINAL=x", "TERM=y"}));
}

}  // namespace
}  // namespace quorvel
