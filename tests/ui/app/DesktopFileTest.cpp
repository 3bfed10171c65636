#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/ui/MainLoopWait.h"

namespace quorvel {
namespace {

std::string desktopEntry(const std::string& key) {
    std::ifstream in(std::string(QUORVEL_TEST_SOURCE_DIR) +
                     "/../data/com.dravo.quorvel.desktop.in");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

std::string windowsOfClass(const std::string& windowClass) {
    const gchar* argv[] = {"xdotool", "search", "--classname", windowClass.c_str(), nullptr};
    gchar* out = nullptr;
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                 &out, nullptr, nullptr, nullptr);
    std::string result = out ? out : "";
    g_free(out);
    return result;
}

// The desktop matches a running window to its launcher through StartupWMClass.
TEST(DesktopFile, StartupWMClassIsTheClassOfTheProgramsWindows) {
    const auto windowClass = desktopEntry("StartupWMClass");
    ASSERT_FALSE(windowClass.empty());
    ASSERT_EQ(windowsOfClass(windowClass), "");

    // The program itself, with folders of its own.
    test::TempDir home;
    gchar** env = g_get_environ();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env = g_environ_setenv(env, name, home.path().c_str(), TRUE);
    // Nothing an earlier test preloaded for its own children (the ssh tests' nss_wrapper).
    for (const char* name : {"LD_PRELOAD", "NSS_WRAPPER_PASSWD", "NSS_WRAPPER_GROUP"})
        env = g_environ_unsetenv(env, name);
    const gchar* argv[] = {QUORVEL_BINARY, nullptr};
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &pid, nullptr));
    g_strfreev(env);
    // A cap, not a wait: a sanitizer build on a loaded machine takes long to show its window.
    EXPECT_TRUE(test::waitUntil([&] { return !windowsOfClass(windowClass).empty(); }));
    // Its shell gets the hangup of the terminal going away.
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace quorvel
