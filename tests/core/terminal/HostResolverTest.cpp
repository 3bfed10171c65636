#include <glibmm.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/terminal/HostResolver.h"

using namespace quorvel;

TEST(HostResolverTest, LocalNamesAndLiterals) {
    // localhost resolves to itself: no canonical name worth showing, the IPv4 address first.
    auto local = HostResolver::resolveBlocking("localhost");
    EXPECT_EQ(local.ip, "127.0.0.1");
    EXPECT_EQ(local.canonical, std::nullopt);
    EXPECT_EQ(HostResolver::resolveBlocking("LOCALHOST").canonical, std::nullopt);

    // A literal is its own address; its reverse name (if any) never ends in a dot.
    auto v4 = HostResolver::resolveBlocking("127.0.0.1");
    EXPECT_EQ(v4.ip, "127.0.0.1");
    if (v4.canonical) {
        EXPECT_NE(v4.canonical->back(), '.');
    }
    auto v6 = HostResolver::reverseResolve("::1");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->ip, "::1");

    EXPECT_EQ(HostResolver::reverseResolve("db1"), std::nullopt);
    EXPECT_EQ(HostResolver::resolveBlocking("no-such-host.invalid"), HostResolver::Resolution{});
}

TEST(HostResolverTest, ResolveDeliversOnTheMainThread) {
    std::optional<HostResolver::Resolution> result;
    auto task = HostResolver::resolve("127.0.0.1", [&](HostResolver::Resolution r) { result = r; });
    auto context = Glib::MainContext::get_default();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < deadline) context->iteration(false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ip, "127.0.0.1");
}
