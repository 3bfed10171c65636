#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/files/PrivateTempFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Polls pred until it holds or the time is up (a cap for a loaded machine, not a wait).
bool eventually(const std::function<bool()>& pred, double seconds = 120.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

std::string xdotool(const std::vector<std::string>& arguments) {
    std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    g_spawn_sync(nullptr, argv.data(), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                 nullptr, nullptr, &out, nullptr, nullptr, nullptr);
    std::string result = out ? out : "";
    g_free(out);
    return result;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program started as a user would, in a home of the test's (data, cache and runtime
// folders inside it); its standard error is kept.
class Program {
  public:
    explicit Program(const fs::path& home) {
        gchar** env = g_get_environ();
        env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_RUNTIME_DIR", (home / "run").c_str(), TRUE);
        const gchar* argv[] = {QUORVEL_BINARY, nullptr};
        int errorPipe = -1;
        spawned_ = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), env,
                                            G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                            nullptr, nullptr, &errorPipe, nullptr);
        g_strfreev(env);
        errorPipe_ = errorPipe;
    }
    ~Program() {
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
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        exitStatus_ = status;
        return false;
    }
    std::optional<int> exitStatus() { return running() ? std::nullopt : exitStatus_; }
    // Its windows on the display, as X window ids.
    std::string windows() const {
        return xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid_)});
    }
    std::string standardError() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(errorPipe_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

  private:
    GPid pid_ = 0;
    bool spawned_ = false;
    int errorPipe_ = -1;
    std::optional<int> exitStatus_;
};

class StartTest : public ::testing::Test {
  protected:
    StartTest() {
        for (const char* folder : {"data", "config", "cache", "run"})
            fs::create_directories(home / folder);
        fs::permissions(home / "run", fs::perms::owner_all);
    }
    test::TempDir home;
};

// Launched from the desktop nobody reads standard error: the reason shows in a window of its
// own, which stays until it is answered, and the program then ends as failed.
class StoreThatWontOpen : public StartTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoreThatWontOpen, ShowsTheReasonInAWindowUntilAnswered) {
    const auto store = home / "data" / "Quorvel" / "Quorvel.store";
    const std::string kind = GetParam();
    if (kind == "folder") {
        fs::create_directories(store / "inside");
    } else {
        fs::create_directories(store.parent_path());
        std::ofstream(store, std::ios::binary) << "not a store\n" << std::string(5000, 'x');
    }
    const auto before = kind == "folder" ? std::string() : contentOf(store);

    Program program(home.path());
    ASSERT_TRUE(program.spawned());
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = program.windows();
        return !window.empty() || !program.running();
    }));
    ASSERT_FALSE(window.empty()) << "no window; standard error: " << program.standardError();
    window = window.substr(0, window.find('\n'));
    EXPECT_EQ(xdotool({"getwindowname", window}), "Quorvel\n");
    EXPECT_TRUE(program.running()) << "it waits for the user";

    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(eventually([&] { return !program.running(); }, 60.0));
    const auto status = *program.exitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_EQ(program.standardError().rfind("Could not open the Quorvel data store: ", 0), 0u);
    if (kind == "folder")
        EXPECT_TRUE(fs::is_directory(store / "inside"));
    else
        EXPECT_EQ(contentOf(store), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreThatWontOpen, ::testing::Values("folder", "garbage"));

// What a run killed half-way left goes when the program starts again: its private folders
// (an edit copy handed to Unsent Edits first) and a store it was making with its journal.
// What a run that still lives holds (here this test's own) stays.
TEST_F(StartTest, WhatAKilledRunLeftGoesAtTheNextStart) {
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", (home / "run").string());
    environment.set("XDG_CACHE_HOME", (home / "cache").string());
    const pid_t killed = ::fork();
    if (killed == 0) {
        const auto edit = PrivateTempFolder::makeSubfolder("edit", "db1.example");
        if (!edit) ::_exit(1);
        std::ofstream(*edit / "notes.txt") << "unsent change";
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto leftRuns = [&] {
        std::vector<fs::path> runs;
        for (const auto& entry : fs::directory_iterator(home / "run" / "Quorvel"))
            runs.push_back(entry.path());
        return runs;
    };
    const auto killedRun = leftRuns();
    ASSERT_EQ(killedRun.size(), 1u);
    const auto live = PrivateTempFolder::makeSubfolder("preview");
    ASSERT_TRUE(live);
    const auto storeFolder = home / "data" / "Quorvel";
    fs::create_directories(storeFolder);
    std::ofstream(storeFolder / "Quorvel.store.creating-5a1e") << "half a store";
    std::ofstream(storeFolder / "Quorvel.store.creating-5a1e-journal") << "its journal";

    Program program(home.path());
    ASSERT_TRUE(program.spawned());
    const auto unsent = home / "cache" / "Quorvel" / "Unsent Edits" / "notes (db1.example).txt";
    ASSERT_TRUE(eventually([&] {
        return !fs::exists(killedRun.front()) && fs::exists(unsent) && !program.windows().empty();
    })) << program.standardError();
    EXPECT_EQ(contentOf(unsent), "unsent change");
    EXPECT_TRUE(fs::exists(*live));
    EXPECT_FALSE(fs::exists(storeFolder / "Quorvel.store.creating-5a1e"));
    EXPECT_FALSE(fs::exists(storeFolder / "Quorvel.store.creating-5a1e-journal"));
    EXPECT_TRUE(fs::exists(storeFolder / "Quorvel.store"));
    PrivateTempFolder::removeAll();
}

}  // namespace
}  // namespace quorvel
