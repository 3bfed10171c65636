#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/ProcessRunner.h"
#include "platform/RunningInstance.h"
#include "platform/SpawnSetup.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

// Polls pred until it holds or the time is up.
bool eventually(const std::function<bool()>& pred,
                double seconds = std::chrono::duration<double>(test::kWaitLimit).count()) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

GDBusConnection* sessionBus() {
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

// The windows the running instance shows, as its application exports them on the bus.
int exportedWindowCount() {
    GVariant* reply = g_dbus_connection_call_sync(
        sessionBus(), RunningInstance::kApplicationID, "/com/dravo/quorvel/window",
        "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return -1;
    const char* xml = nullptr;
    g_variant_get(reply, "(&s)", &xml);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    int count = 0;
    for (auto** child = node ? node->nodes : nullptr; child && *child; ++child) ++count;
    if (node) g_dbus_node_info_unref(node);
    g_variant_unref(reply);
    return count;
}

// The program started as a user would, ended with the test.
class RunningProgram {
  public:
    RunningProgram() { pid_ = SpawnSetup().spawn(QUORVEL_BINARY, {}); }
    ~RunningProgram() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = 0;
};

TEST(SingleInstance, SecondLaunchOpensAWindowInTheRunningOneWithoutDisplayOrStore) {
    ASSERT_NE(sessionBus(), nullptr) << "the test runs on a private session bus";
    RunningProgram primary;
    ASSERT_TRUE(eventually([] { return exportedWindowCount() == 1; }))
        << "the first launch shows one window";

    // Neither a display nor a usable data folder: a second launch that started the toolkit
    // or opened the store would fail here instead of handing over.
    test::TempDir dir;
    std::ofstream(dir / "data") << "not a folder";
    CancellationToken token;
    auto second = ProcessRunner::run(
        "/usr/bin/env",
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_DATA_HOME=" + (dir / "data").string(),
         "/usr/bin/timeout", "30", QUORVEL_BINARY},
        token);
    EXPECT_EQ(second.status, 0) << second.standardError;
    EXPECT_TRUE(eventually([] { return exportedWindowCount() == 2; }))
        << "the running instance opens the second window";
    EXPECT_TRUE(primary.running());
}

}  // namespace
}  // namespace quorvel
