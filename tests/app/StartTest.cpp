/*
 * Starts the real program the way a user would and checks how it behaves at start. Program runs
 * the binary with HOME and the XDG folders inside a temporary home, reaps it itself and keeps its
 * standard error. It uses xdotool to find and answer its windows. One parameterised test gives it
 * a store it cannot open and expects a window that blocks until Return, followed by a failed exit.
 * Another test leaves what a killed run would leave and expects the next start to clear it.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/files/PrivateTempFolder.h"
#include "platform/FileDescriptor.h"
#include "support/ProcessFacts.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Runs xdotool, found through PATH, with the given arguments and returns its standard output. Its
// exit status is ignored, and the result is empty when it cannot be started.
std::string xdotool(const std::vector<std::string>& arguments) {
    // The casts only satisfy g_spawn_sync's non-const argv. The strings are not written.
    std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    g_spawn_sync(nullptr, argv.data(), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                 nullptr, nullptr, &out, nullptr, nullptr, nullptr);
    // out stays null when the spawn fails, so that case becomes an empty string.
    std::string result = out ? out : "";
    g_free(out);
    return result;
}

// Reads the whole file as bytes. A missing file gives an empty string.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program started as a user would, in a home of the test's (data, cache and runtime
// folders inside it); its standard error is kept.
class Program {
  public:
    // Copies this process's environment and points HOME and every XDG folder into the given home,
    // so nothing outside it is touched.
    explicit Program(const fs::path& home) {
        gchar** env = g_get_environ();
        env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_RUNTIME_DIR", (home / "run").c_str(), TRUE);
        const gchar* argv[] = {QUORVEL_BINARY, nullptr};
        int errorPipe = -1;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid here. Only standard error
        // is piped.
        spawned_ = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), env,
                                            G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                            nullptr, nullptr, &errorPipe, nullptr);
        g_strfreev(env);
        errorPipe_ = errorPipe;
        // Kept as text for xdotool's --pid argument.
        pidText_ = std::to_string(pid_);
    }
    ~Program() {
        // Once running() has reaped the child, its pid may already belong to another process, so
        // it is neither signalled nor waited for again.
        if (!exitStatus_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (errorPipe_ >= 0) ::close(errorPipe_);
    }

    bool spawned() const { return spawned_; }
    bool running() {
        if (exitStatus_) return false;
        int status = 0;
        // waitpid returns 0 while the child runs and -1 on error. Both count as running. Only a
        // return of the pid itself records the status.
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        // The status is cached because a second waitpid on a reaped child would no longer report
        // it.
        exitStatus_ = status;
        return false;
    }
    // Empty while the program runs. Otherwise the status reaped by running().
    std::optional<int> exitStatus() { return running() ? std::nullopt : exitStatus_; }
    // Waits until it has ended.
    bool ends() { return test::processesEnd({pid_}, test::kWaitLimit) && !running(); }
    // The first of its windows once one shows on the display (xdotool waits for it), or
    // nothing when it ends first.
    std::string awaitWindow() {
        // --sync makes xdotool wait until a visible window of this pid exists and then print its
        // id.
        const gchar* argv[] = {"xdotool", "search",         "--sync", "--onlyvisible",
                               "--pid",   pidText_.c_str(), nullptr};
        GPid search = 0;
        int found = -1;
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<gchar**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &search, nullptr, &found, nullptr, nullptr))
            return {};
        FileDescriptor output(found);
        // A pidfd becomes readable when the program ends, so the poll below wakes for whichever
        // comes first, a window or the end.
        FileDescriptor ending(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        std::array<pollfd, 2> watches{{{output.get(), POLLIN, 0}, {ending.get(), POLLIN, 0}}};
        std::string window;
        // The wait limit is taken as seconds and turned into poll's milliseconds. A timeout or the
        // program ending first leaves window empty.
        if (::poll(watches.data(), watches.size(),
                   static_cast<int>(test::kWaitLimit.count() * 1000)) > 0 &&
            (watches[0].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            for (ssize_t n; (n = ::read(output.get(), buffer, sizeof buffer)) > 0;)
                window.append(buffer, static_cast<std::size_t>(n));
        }
        ::kill(search, SIGKILL);  // still waiting when the program ended first
        ::waitpid(search, nullptr, 0);
        // Only the first id is kept. For example "4194305\n4194310\n" gives "4194305". Without a
        // newline, find returns npos and the whole text stays.
        return window.substr(0, window.find('\n'));
    }
    // Reads until end of file, so it returns only after the program has closed its standard error,
    // normally when it has ended.
    std::string standardError() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(errorPipe_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

  private:
    GPid pid_ = 0;
    std::string pidText_;
    bool spawned_ = false;
    int errorPipe_ = -1;
    // Set once, the first time running() sees the child end.
    std::optional<int> exitStatus_;
};

class StartTest : public ::testing::Test {
  protected:
    // The four folders that Program points the XDG variables to must exist before the program
    // starts.
    StartTest() {
        for (const char* folder : {"data", "config", "cache", "run"})
            fs::create_directories(home / folder);
        // The XDG base directory specification requires the runtime folder to be accessible to its
        // owner only.
        fs::permissions(home / "run", fs::perms::owner_all);
    }
    test::TempDir home;
};

// Launched from the desktop nobody reads standard error: the reason shows in a window of its
// own, which stays until it is answered, and the program then ends as failed.
class StoreThatWontOpen : public StartTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoreThatWontOpen, ShowsTheReasonInAWindowUntilAnswered) {
    // The place where the program looks for its store inside the test home's data folder.
    const auto store = home / "data" / "Quorvel" / "Quorvel.store";
    const std::string kind = GetParam();
    // The folder case puts a directory in place of the store file and puts something inside it.
    // The other case writes a file that is not a store.
    if (kind == "folder") {
        fs::create_directories(store / "inside");
    } else {
        fs::create_directories(store.parent_path());
        std::ofstream(store, std::ios::binary) << "not a store\n" << std::string(5000, 'x');
    }
    // The garbage file's bytes are kept so the test can show the failed open left them unchanged.
    const auto before = kind == "folder" ? std::string() : contentOf(store);

    Program program(home.path());
    ASSERT_TRUE(program.spawned());
    const std::string window = program.awaitWindow();
    ASSERT_FALSE(window.empty()) << "no window; standard error: " << program.standardError();
    // xdotool ends its output with a newline, so the expected title includes one.
    EXPECT_EQ(xdotool({"getwindowname", window}), "Quorvel\n");
    EXPECT_TRUE(program.running()) << "it waits for the user";

    // The window must have focus for the key press to reach it and answer it.
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(program.ends());
    const auto status = *program.exitStatus();
    // The program must have ended normally with a non-zero status, not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    // rfind(text, 0) == 0 is a starts-with test: the message must begin standard error.
    EXPECT_EQ(program.standardError().rfind("Could not open the Quorvel data store: ", 0), 0u);
    if (kind == "folder")
        EXPECT_TRUE(fs::is_directory(store / "inside"));
    else
        EXPECT_EQ(contentOf(store), before);
}

// Runs the test once with "folder" and once with "garbage" as GetParam().
INSTANTIATE_TEST_SUITE_P(Kinds, StoreThatWontOpen, ::testing::Values("folder", "garbage"));

// What a run killed half-way left goes when the program starts again: its private folders
// (an edit copy handed to Unsent Edits first) and a store it was making with its journal.
// What a run that still lives holds (here this test's own) stays.
TEST_F(StartTest, WhatAKilledRunLeftGoesAtTheNextStart) {
    // Points this process, and the child forked from it, at the test home, so PrivateTempFolder
    // creates its folders there.
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", (home / "run").string());
    environment.set("XDG_CACHE_HOME", (home / "cache").string());
    // The child makes an edit folder and leaves with _exit, without any cleanup, just as a run
    // that was killed would leave it behind.
    const pid_t killed = ::fork();
    if (killed == 0) {
        const auto edit = PrivateTempFolder::makeSubfolder("edit", "db1.example");
        // Exit status 1 tells the parent that the folder could not be made, which fails the
        // assertion below.
        if (!edit) ::_exit(1);
        std::ofstream(*edit / "notes.txt") << "unsent change";
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Lists what the runs left under the runtime folder's Quorvel folder.
    const auto leftRuns = [&] {
        std::vector<fs::path> runs;
        for (const auto& entry : fs::directory_iterator(home / "run" / "Quorvel"))
            runs.push_back(entry.path());
        return runs;
    };
    const auto killedRun = leftRuns();
    // Exactly one entry, the dead child's folder, must exist before this process makes its own.
    ASSERT_EQ(killedRun.size(), 1u);
    // A folder of this still-running test process, which the start must leave alone.
    const auto live = PrivateTempFolder::makeSubfolder("preview");
    ASSERT_TRUE(live);
    const auto storeFolder = home / "data" / "Quorvel";
    fs::create_directories(storeFolder);
    // A half-made store and its journal, as an interrupted creation would leave them.
    std::ofstream(storeFolder / "Quorvel.store.creating-5a1e") << "half a store";
    std::ofstream(storeFolder / "Quorvel.store.creating-5a1e-journal") << "its journal";

    Program program(home.path());
    ASSERT_TRUE(program.spawned());
    // The edit copy notes.txt from host db1.example is expected under the name "notes
    // (db1.example).txt".
    const auto unsent = home / "cache" / "Quorvel" / "Unsent Edits" / "notes (db1.example).txt";
    ASSERT_FALSE(program.awaitWindow().empty()) << program.standardError();
    // Waits for the tree to change until the dead run's folder is gone and the edit copy has been
    // handed over.
    ASSERT_TRUE(test::TreeWatch(home.path()).waitUntil([&] {
        return !fs::exists(killedRun.front()) && fs::exists(unsent);
    }));
    EXPECT_EQ(contentOf(unsent), "unsent change");
    EXPECT_TRUE(fs::exists(*live));
    EXPECT_FALSE(fs::exists(storeFolder / "Quorvel.store.creating-5a1e"));
    EXPECT_FALSE(fs::exists(storeFolder / "Quorvel.store.creating-5a1e-journal"));
    // The half-made files are removed, and the program then makes a real store of its own.
    EXPECT_TRUE(fs::exists(storeFolder / "Quorvel.store"));
    // Removes this process's own private folders, the live one included.
    PrivateTempFolder::removeAll();
}

}  // namespace
}  // namespace quorvel
