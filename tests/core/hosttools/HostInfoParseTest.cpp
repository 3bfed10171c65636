/*
 * Checks the parsing of what a host prints for a pass: parse splits the text into sections by
 * ===NAME=== marker lines, takes the PLATFORM section's first line to choose the Linux or the Mac
 * readers, and fills each field of HostInfo from its section. The per-platform readers for memory,
 * CPU and interfaces are also called directly on lists of lines. Whatever cannot be read stays an
 * empty optional, or for updates the notChecked or unknown state, instead of failing the parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hosttools/HostInfo.h"

using namespace quorvel;

namespace {

using Interface = HostInfo::Interface;
using UpdateCheck = HostInfo::UpdateCheck;

// Joins with newlines and adds none at the end; a final empty string in the list supplies one.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// Builds the readers' line list straight from the strings, for calling a reader without a whole
// parse.
HostInfo::Lines viewsOf(const std::vector<std::string>& lines) {
    return HostInfo::Lines(lines.begin(), lines.end());
}

}  // namespace

// What a Debian host prints for a full pass.
TEST(HostInfoParseTest, LinuxOutputFillsEveryField) {
    const auto info = HostInfo::parse(joined({
        "===PLATFORM===",
        "Linux",
        "===OS===",
        "Debian GNU/Linux 12 (bookworm)",
        "===UPDATES===",
        "12",
        "===UPTIME===",
        "86523.41",
        "===DISK===",
        "/dev/sda1        61611820  20125992  38324516      35% /",
        "===MEM===",
        "MemTotal:       16303428 kB",
        "MemAvailable:   10240000 kB",
        "===CPU===",
        "cpu  100 0 100 700 100 0 0 0 0 0",
        "cpu  200 0 200 900 100 0 0 0 0 0",
        "===NET===",
        "lo               UNKNOWN        127.0.0.1/8 ::1/128",
        "eth0             UP             10.0.0.5/24 fe80::a/64",
        "wlan0            UP             192.168.1.9/24 2001:db8::7/64",
        "===END===",
        "",
    }));
    EXPECT_EQ(info.osName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(info.updates, UpdateCheck::counted(12));
    EXPECT_EQ(info.uptimeSeconds, 86523.41);
    // Disk sizes are 1 KiB blocks: total from the second column and free from the fourth
    // (available), not the third (used).
    EXPECT_EQ(info.diskTotalBytes, 61611820LL * 1024);
    EXPECT_EQ(info.diskFreeBytes, 38324516LL * 1024);
    EXPECT_EQ(info.memoryTotalBytes, 16303428LL * 1024);
    // Used memory is total less available: (16303428 − 10240000) × 1024.
    EXPECT_EQ(info.memoryUsedBytes, (16303428LL - 10240000LL) * 1024);
    // 200 of 400 jiffies were not idle.
    ASSERT_TRUE(info.cpuBusyPercent);
    // Totals go from 1000 to 1400 jiffies and idle plus iowait from 800 to 1000, so 200 of the 400
    // were busy.
    EXPECT_DOUBLE_EQ(*info.cpuBusyPercent, 50.0);
    // lo is dropped, as is the link-local fe80 address; the /mask suffix is cut off.
    EXPECT_EQ(info.interfaces, (std::vector<Interface>{{"eth0", {"10.0.0.5"}},
                                                       {"wlan0", {"192.168.1.9", "2001:db8::7"}}}));
}

// What a Mac prints for a quick pass.
TEST(HostInfoParseTest, DarwinOutputUsesTheMacReaders) {
    // The platform line is trimmed, so " Darwin " picks the Mac readers.
    const auto info = HostInfo::parse(joined({
        "===PLATFORM===",
        " Darwin ",
        "===OS===",
        "macOS 26.1 (25B78)",
        "===UPTIME===",
        "3600",
        "===DISK===",
        "/dev/disk3s1s1 971350180 10668964 550232080     2%    /",
        "===MEM===",
        "hw.memsize: 17179869184",
        "Mach Virtual Memory Statistics: (page size of 16384 bytes)",
        "Pages free:                               12345.",
        "Pages active:                            100.",
        "Pages inactive:                          999.",
        "Pages wired down:                         50.",
        "Pages occupied by compressor:             10.",
        "===CPU===",
        "CPU usage: 10.0% user, 2.5% sys, 87.50% idle",
        "===NET===",
        "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384",
        "\tinet 127.0.0.1 netmask 0xff000000",
        "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500",
        "\tinet6 fe80::1%en0 prefixlen 64 secured scopeid 0x4",
        "\tinet 192.168.1.20 netmask 0xffffff00 broadcast 192.168.1.255",
        "\tinet6 2001:db8::1%en0 prefixlen 64 autoconf secured",
        "en1: flags=8822<BROADCAST,SMART,SIMPLEX,MULTICAST> mtu 1500",
        "\tinet 10.1.1.1 netmask 0xff000000",
        "===END===",
    }));
    // No UPDATES section, as in a quick pass, gives notChecked rather than unknown.
    EXPECT_EQ(info.updates, UpdateCheck::notChecked());
    EXPECT_EQ(info.uptimeSeconds, 3600.0);
    EXPECT_EQ(info.memoryTotalBytes, 17179869184LL);
    // Active, wired and compressor pages count as used: 100 + 50 + 10 = 160 pages of 16384 bytes;
    // free and inactive do not.
    EXPECT_EQ(info.memoryUsedBytes, 160LL * 16384);
    ASSERT_TRUE(info.cpuBusyPercent);
    // Busy is 100 less the idle share: 100 − 87.5.
    EXPECT_DOUBLE_EQ(*info.cpuBusyPercent, 12.5);
    // lo0 is dropped, en1 lacks UP in its flags, the fe80 address is dropped, and %en0 is cut off;
    // addresses keep the order printed.
    EXPECT_EQ(info.interfaces, (std::vector<Interface>{{"en0", {"192.168.1.20", "2001:db8::1"}}}));
}

TEST(HostInfoParseTest, EmptyOrUnreadableOutputLeavesEverythingAbsent) {
    // Each text gives a HostInfo equal to a default one: nothing, no markers, or a line only after
    // the end marker.
    for (const char* text : {"", "no markers at all\n", "===END===\nstray"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HostInfo::parse(text), HostInfo());
    }
}

TEST(HostInfoParseTest, SectionsAndMarkers) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::string> osName;
    };
    // In the Before case the OS section holds no lines, so the name stays absent.
    const std::vector<Case> cases = {
        // A marker with a trailing blank is a line of the section before it.
        {{"===OS===", "Alpine", "===OS=== "}, "Alpine"},
        {{"===NET===", "===OS=== ", "Alpine"}, std::nullopt},
        // A repeated marker starts its section over.
        {{"===OS===", "First", "===OS===", "Second"}, "Second"},
        // Lines after the end marker belong to nothing that is read.
        {{"===END===", "===OS===x", "Late"}, std::nullopt},
        {{"===END===", "Late"}, std::nullopt},
        // Leading blanks stay; an empty first line is passed over.
        {{"===OS===", "", "  Indented Linux"}, "  Indented Linux"},
        {{"Before", "===OS==="}, std::nullopt},
        // Six characters are no marker.
        {{"===OS===", "Kept", "======", "Also"}, "Kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.lines));
        EXPECT_EQ(HostInfo::parse(joined(c.lines)).osName, c.osName);
    }
    // Neither ===OS===x nor ====== is a marker, so no OS section begins.
    EXPECT_EQ(HostInfo::parse("===OS===x\n======\n").osName, std::nullopt);
}

TEST(HostInfoParseTest, Updates) {
    struct Case {
        std::string text;
        UpdateCheck expected;
    };
    // A count may carry a plus sign and surrounding blanks after an empty line; a question mark, a
    // missing line, a fraction or a number too large to read give unknown.
    const std::vector<Case> cases = {
        {"===UPDATES===\n3", UpdateCheck::counted(3)},
        {"===UPDATES===\n+3", UpdateCheck::counted(3)},
        {"===UPDATES===\n\n  0\t", UpdateCheck::counted(0)},
        {"===UPDATES===\n?", UpdateCheck::unknown()},
        {"===UPDATES===", UpdateCheck::unknown()},
        {"===UPDATES===\n3.5", UpdateCheck::unknown()},
        {"===UPDATES===\n99999999999999999999", UpdateCheck::unknown()},
        {"===OS===\nLinux", UpdateCheck::notChecked()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HostInfo::parse(c.text).updates, c.expected);
    }
}

TEST(HostInfoParseTest, PlatformSelectsTheReaders) {
    const std::string macCPU = "===CPU===\nCPU usage: 1% user, 0% sys, 75.0% idle";
    // Exactly Darwin after trimming blanks and tabs gives the Mac reader: 100 − 75.
    EXPECT_EQ(HostInfo::parse("===PLATFORM===\n\tDarwin \n" + macCPU).cpuBusyPercent, 25.0);
    // The match is exact and case-sensitive: anything else keeps the Linux readers, which find no
    // cpu sample in a Mac line.
    for (const char* platform : {"darwin", "Darwin OS", "", "Linux"}) {
        SCOPED_TRACE(platform);
        EXPECT_FALSE(HostInfo::parse("===PLATFORM===\n" + std::string(platform) + "\n" + macCPU)
                         .cpuBusyPercent);
    }
    // Only the first line decides.
    EXPECT_FALSE(HostInfo::parse("===PLATFORM===\n\nDarwin\n" + macCPU).cpuBusyPercent);
    // Without a PLATFORM section the Linux readers are used.
    EXPECT_FALSE(HostInfo::parse(macCPU).cpuBusyPercent);
}

TEST(HostInfoParseTest, UptimeAndDisk) {
    struct Case {
        std::string text;
        std::optional<double> uptime;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> available;
    };
    // 100 blocks × 1024 = 102400 total and 60 × 1024 = 61440 free; too few columns, a dash or 1e3
    // leave both absent, as do a trailing word and nan for uptime.
    const std::vector<Case> cases = {
        {"===UPTIME===\n 42.5 ", 42.5, {}, {}},
        {"===UPTIME===\n?", {}, {}, {}},
        {"===UPTIME===\n12 days", {}, {}, {}},
        {"===UPTIME===\nnan", {}, {}, {}},
        {"===DISK===\n\n/dev/x 100 40 60 40% /", {}, 102400, 61440},
        {"===DISK===\n/dev/x 100 40", {}, {}, {}},
        {"===DISK===\n/dev/x 100 40 - 40% /", {}, {}, {}},
        {"===DISK===\n/dev/x 1e3 40 60 40% /", {}, {}, {}},
        // Blocks that do not fit once counted in bytes leave both values out.
        {"===DISK===\n/dev/x 9223372036854775807 1 60 1% /", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto info = HostInfo::parse(c.text);
        EXPECT_EQ(info.uptimeSeconds, c.uptime);
        EXPECT_EQ(info.diskTotalBytes, c.total);
        EXPECT_EQ(info.diskFreeBytes, c.available);
    }
}

TEST(HostInfoParseTest, LinuxMemory) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> used;
    };
    // 1000 kB is 1024000 bytes and used is (1000 − 250) × 1024 = 768000; used needs a total, the
    // last MemTotal wins, and unreadable values leave their field absent.
    const std::vector<Case> cases = {
        {{"MemTotal: 1000 kB", "MemAvailable: 250 kB"}, 1024000, 768000},
        {{"MemAvailable: 250 kB"}, {}, {}},
        {{"MemTotal: 1000 kB"}, 1024000, {}},
        {{"MemTotal: 1000 kB", "MemTotal: 2000 kB", "MemAvailable: x kB"}, 2048000, {}},
        {{"MemTotal:", "MemTotal: lots"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.lines));
        HostInfo info;
        HostInfo::parseLinuxMemory(viewsOf(c.lines), info);
        EXPECT_EQ(info.memoryTotalBytes, c.total);
        EXPECT_EQ(info.memoryUsedBytes, c.used);
    }
}

TEST(HostInfoParseTest, MacMemory) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> used;
    };
    // Used counts active, wired and compressor pages only, so free and inactive pages alone leave
    // used absent rather than zero.
    const std::vector<Case> cases = {
        // Without a page size line, pages are 16 KiB.
        {{"hw.memsize: 8589934592", "Pages active: 10.", "Pages wired down: 5."},
         8589934592,
         15 * 16384},
        {{"Mach Virtual Memory Statistics: (page size of 4096 bytes)", "Pages active: 10."},
         {},
         10 * 4096},
        // No number after the name: the total is absent, the pages still count.
        {{"hw.memsize: ", "Pages occupied by compressor: 3."}, {}, 3 * 16384},
        {{"hw.memsize: 100", "Pages free: 50.", "Pages inactive: 50."}, 100, {}},
        {{"Pages active: many."}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.lines));
        HostInfo info;
        HostInfo::parseMacMemory(viewsOf(c.lines), info);
        EXPECT_EQ(info.memoryTotalBytes, c.total);
        EXPECT_EQ(info.memoryUsedBytes, c.used);
    }
}

TEST(HostInfoParseTest, LinuxCPU) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<double> busy;
    };
    // Exactly two cpu samples are needed: one or three give nothing, as does no change between
    // them. First case: total 100 to 200 and idle 80 to 160, so 20 of 100 busy. The word x or y is
    // passed over, leaving four numbers per line.
    const std::vector<Case> cases = {
        {{"cpu 10 0 10 80", "cpu 20 0 20 160"}, 20.0},
        // I/O wait counts as idle.
        {{"cpu 0 0 0 50 50", "cpu 0 0 100 100 100"}, 50.0},
        {{"cpu 10 0 10 80 0", "cpu 10 0 10 80 0"}, std::nullopt},
        {{"cpu 10 0 10 80"}, std::nullopt},
        {{"cpu 1 1 1 1", "cpu 2 2 2 2", "cpu 3 3 3 3"}, std::nullopt},
        // Per-core lines are not samples; neither are lines with fewer than four numbers.
        {{"cpu0 10 0 10 80", "cpu 10 0 10 80", "cpu 10 x 10 80", "cpu 20 0 20 160"}, 20.0},
        {{"cpu 10 x 0 10 80", "cpu 20 y 0 20 160"}, 20.0},
        {{"cpu 50 0 0 50", "cpu 40 0 0 70"}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.lines));
        auto busy = HostInfo::parseLinuxCPU(viewsOf(c.lines));
        ASSERT_EQ(busy.has_value(), c.busy.has_value());
        if (busy) {
            EXPECT_NEAR(*busy, *c.busy, 1e-9);
        }
    }
}

TEST(HostInfoParseTest, MacCPU) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<double> busy;
    };
    // Busy is 100 less the idle share from the first CPU usage line; no idle figure or an
    // unreadable one gives nothing, and 150% idle comes out as 0.
    const std::vector<Case> cases = {
        {{"CPU usage: 0.0% user, 0.0% sys, 100.0% idle"}, 0.0},
        {{"CPU usage: 50.0% user, 37.5% sys, 12.5% idle"}, 87.5},
        {{"Load Avg: 1.0", "CPU usage: 1% user, 2% sys, 90% idle", "CPU usage: 50% idle"}, 10.0},
        {{"CPU usage: 1% user"}, std::nullopt},
        {{"CPU usage: nothing% idle"}, std::nullopt},
        {{"CPU usage: 1.2.3% idle"}, std::nullopt},
        {{"CPU usage: 150% idle"}, 0.0},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.lines));
        EXPECT_EQ(HostInfo::parseMacCPU(viewsOf(c.lines)), c.busy);
    }
}

TEST(HostInfoParseTest, LinuxInterfaces) {
    const std::vector<std::string> lines = {
        "lo               UNKNOWN        127.0.0.1/8 ::1/128",
        "eth0             UP             10.0.0.5/24 fe80::a/64",
        "docker0          DOWN",
        "wg0              UNKNOWN        fe80::1/64",
        "br0              UP             172.17.0.1/16 2001:db8::2/64",
        "",
    };
    // lo, docker0 with no address, and wg0 with only a link-local address are dropped; the empty
    // line adds nothing.
    EXPECT_EQ(
        HostInfo::parseLinuxInterfaces(viewsOf(lines)),
        (std::vector<Interface>{{"eth0", {"10.0.0.5"}}, {"br0", {"172.17.0.1", "2001:db8::2"}}}));
}

TEST(HostInfoParseTest, MacInterfaces) {
    const std::vector<std::string> lines = {
        "\tinet 1.1.1.1 netmask 0xff000000",
        "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384",
        "\tinet 127.0.0.1 netmask 0xff000000",
        "\tinet6 fe80::1%lo0 prefixlen 64 scopeid 0x1",
        "en5: flags=8822<BROADCAST,SMART,SIMPLEX,MULTICAST> mtu 1500",
        "\tinet 10.9.9.9 netmask 0xff000000",
        "utun0: flags=8051<UP,POINTOPOINT,RUNNING,MULTICAST> mtu 1380",
        "\tinet6 fe80::2%utun0 prefixlen 64 scopeid 0x10",
        "bridge0: flags=8863<UP,BROADCAST> mtu 1500",
        "    inet6 2001:db8::1%bridge0 prefixlen 64",
        "stray line without colon",
        "\tinet 192.0.2.1",
        "\tether aa:bb:cc:dd:ee:ff",
        "\tinet",
    };
    EXPECT_EQ(HostInfo::parseMacInterfaces(viewsOf(lines)),
              (std::vector<Interface>{{"bridge0", {"2001:db8::1", "192.0.2.1"}}}));
}
