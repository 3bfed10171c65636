/*
 * Checks HostResolver's blocking lookup, reverse lookup, trailing-dot trimming and callback
 * lookup, using only names that need no outside DNS: localhost, loopback literals and a name under
 * the reserved .invalid domain. The callback test runs the GLib main loop until the result
 * arrives, then checks that it was delivered on the test's own thread.
 */
#include <glibmm.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/ssh/HostResolver.h"
#include "support/MainLoopUntil.h"

using namespace quorvel;

TEST(HostResolverTest, LocalNamesAndLiterals) {
    // localhost resolves to itself: no canonical name worth showing, the IPv4 address first.
    auto local = HostResolver::resolveBlocking("localhost");
    EXPECT_EQ(local.ip, "127.0.0.1");
    // A name that resolves only to itself has no canonical name, and the next line shows the
    // comparison ignores letter case.
    EXPECT_EQ(local.canonical, std::nullopt);
    EXPECT_EQ(HostResolver::resolveBlocking("LOCALHOST").canonical, std::nullopt);

    // A literal is its own address.
    auto v4 = HostResolver::resolveBlocking("127.0.0.1");
    EXPECT_EQ(v4.ip, "127.0.0.1");
    auto v6 = HostResolver::reverseResolve("::1");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->ip, "::1");

    // A plain name is not an address literal, so reverseResolve gives nothing for it.
    EXPECT_EQ(HostResolver::reverseResolve("db1"), std::nullopt);
    // A failed lookup gives an empty, default-constructed Resolution, not an error.
    EXPECT_EQ(HostResolver::resolveBlocking("no-such-host.invalid"), HostResolver::Resolution{});
}

TEST(HostResolverTest, NamesLoseOneTrailingDot) {
    EXPECT_EQ(HostResolver::withoutTrailingDot("db1.example.com."), "db1.example.com");
    EXPECT_EQ(HostResolver::withoutTrailingDot("db1.example.com"), "db1.example.com");
    // Only one dot comes off, so "a.." keeps its second dot.
    EXPECT_EQ(HostResolver::withoutTrailingDot("a.."), "a.");
    EXPECT_EQ(HostResolver::withoutTrailingDot("."), "");
    EXPECT_EQ(HostResolver::withoutTrailingDot(""), "");
}

TEST(HostResolverTest, ResolveDeliversOnTheMainThread) {
    std::optional<HostResolver::Resolution> result;
    std::optional<std::thread::id> deliveredOn;
    auto task = HostResolver::resolve("127.0.0.1", [&](HostResolver::Resolution r) {
        deliveredOn = std::this_thread::get_id();
        result = r;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(result->ip, "127.0.0.1");
}
