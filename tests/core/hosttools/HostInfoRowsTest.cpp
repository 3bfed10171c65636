/*
 * Checks how HostInfoRows turns a HostInfo snapshot into display text: dashes for missing values,
 * an update row taken from a separately passed check, meters with rounded text and a fraction from
 * 0 to 1, uptime in days, hours and minutes, at most six network interfaces, and visible markers
 * for invisible characters in text the host reported. Each test fills a HostInfo by hand and reads
 * the fields of the rows built from it, so no host is contacted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hosttools/HostInfoRows.h"

using namespace quorvel;

namespace {

using Meter = HostInfoRows::Meter;
using Tone = HostInfoRows::UpdateTone;
using UpdateCheck = HostInfo::UpdateCheck;

// Passes the snapshot's own update check, so tests about the update row call HostInfoRows::from
// directly with another check.
HostInfoRows rowsOf(const HostInfo& info) { return HostInfoRows::from(info, info.updates); }

}  // namespace

TEST(HostInfoRowsTest, EmptySnapshotShowsDashes) {
    const auto rows = rowsOf(HostInfo());
    // Every text row of a default HostInfo falls back to the same dash, and no meter gets a
    // fraction.
    for (const auto& text :
         {rows.os, rows.updates, rows.uptime, rows.disk.text, rows.memory.text, rows.cpu.text})
        EXPECT_EQ(text, "–");
    EXPECT_EQ(rows.updateTone, Tone::none);
    EXPECT_FALSE(rows.disk.fraction || rows.memory.fraction || rows.cpu.fraction);
    EXPECT_TRUE(rows.interfaces.empty());
    EXPECT_FALSE(rows.moreInterfaces);
}

TEST(HostInfoRowsTest, UpdatesComeFromThePanelNotTheSnapshot) {
    struct Case {
        UpdateCheck check;
        std::string text;
        Tone tone;
    };
    const std::vector<Case> cases = {
        {UpdateCheck::counted(0), "Up to date", Tone::upToDate},
        {UpdateCheck::counted(3), "3 available", Tone::available},
        {UpdateCheck::notChecked(), "–", Tone::none},
        {UpdateCheck::unknown(), "–", Tone::none},
    };
    // The snapshot keeps its default check, so only the second argument of from decides the text
    // and tone, e.g. counted(3) gives "3 available".
    HostInfo quick;  // a quick pass never has the check
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto rows = HostInfoRows::from(quick, c.check);
        EXPECT_EQ(rows.updates, c.text);
        EXPECT_EQ(rows.updateTone, c.tone);
    }
}

TEST(HostInfoRowsTest, Meters) {
    HostInfo info;
    info.cpuBusyPercent = 12.5;
    info.diskTotalBytes = 500'000'000'000;
    info.diskFreeBytes = 125'000'000'000;
    info.memoryTotalBytes = 16LL << 30;
    info.memoryUsedBytes = 4LL << 30;
    const auto rows = rowsOf(info);
    // The text is rounded to a whole percent while the fraction keeps the exact value: 12.5 shows
    // "13 %" but 0.125.
    EXPECT_EQ(rows.cpu, (Meter{"13 %", 0.125}));
    // The disk fraction is the used share, (500 − 125) / 500 = 0.75, while the text shows free and
    // total in decimal gigabytes.
    EXPECT_EQ(rows.disk, (Meter{"125.0 GB free of 500.0 GB", 0.75}));
    // Memory uses binary units: 4 << 30 bytes reads as 4.0 GiB of 16.0 GiB, fraction 0.25.
    EXPECT_EQ(rows.memory, (Meter{"4.0 GiB of 16.0 GiB used", 0.25}));

    // Rounding edges: 0.4 rounds down to "0 %" and 99.5 rounds up to "100 %".
    for (auto [percent, text] : std::vector<std::pair<double, std::string>>{
             {0.4, "0 %"}, {99.5, "100 %"}, {0, "0 %"}, {100, "100 %"}}) {
        info.cpuBusyPercent = percent;
        EXPECT_EQ(rowsOf(info).cpu, (Meter{text, percent / 100}));
    }
}

TEST(HostInfoRowsTest, MetersNeedATotalAboveZeroAndTheOtherValue) {
    struct Case {
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> part;
    };
    // A total of zero or below, or either value absent, gives the dash and no fraction for both
    // disk and memory.
    for (const auto& c :
         std::vector<Case>{{0, 0}, {-5, 1}, {std::nullopt, 1}, {100, std::nullopt}}) {
        HostInfo info;
        info.diskTotalBytes = info.memoryTotalBytes = c.total;
        info.diskFreeBytes = info.memoryUsedBytes = c.part;
        const auto rows = rowsOf(info);
        EXPECT_EQ(rows.disk, (Meter{"–", std::nullopt}));
        EXPECT_EQ(rows.memory, (Meter{"–", std::nullopt}));
    }
    // Counts whose difference does not fit still show their text.
    HostInfo odd;
    // INT64_MAX minus -1000 does not fit in 64 bits, so no fraction is given, but the text still
    // names the free and total amounts.
    odd.diskTotalBytes = INT64_MAX;
    odd.diskFreeBytes = -1000;
    const auto rows = rowsOf(odd);
    EXPECT_FALSE(rows.disk.fraction);
    EXPECT_NE(rows.disk.text.find(" free of "), std::string::npos);
}

TEST(HostInfoRowsTest, Uptime) {
    struct Case {
        std::optional<double> seconds;
        std::string text;
    };
    // Minutes are truncated (59.9 s shows "0m"), zero units are left out ("1d 1m"), at most two
    // units appear (3d 4h 5m shows "3d 4h"), and negative seconds count as missing.
    const std::vector<Case> cases = {
        {std::nullopt, "–"},
        {0, "0m"},
        {59.9, "0m"},
        {3600, "1h"},
        {3 * 86400 + 4 * 3600 + 5 * 60, "3d 4h"},
        {86400 + 60, "1d 1m"},
        {7260.5, "2h 1m"},
        {-1, "–"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HostInfo info;
        info.uptimeSeconds = c.seconds;
        EXPECT_EQ(rowsOf(info).uptime, c.text);
    }
}

TEST(HostInfoRowsTest, NetworkShowsSixInterfacesAndCountsTheRest) {
    HostInfo info;
    // Six interfaces fit exactly, so all are shown and moreInterfaces stays empty.
    for (int i = 0; i < 6; ++i)
        info.interfaces.push_back({"eth" + std::to_string(i), {"10.0.0.1"}});
    auto rows = rowsOf(info);
    EXPECT_EQ(rows.interfaces, info.interfaces);
    EXPECT_FALSE(rows.moreInterfaces);

    // A seventh interface is cut: the first six stay in order and the rest are counted as "+ 1
    // more".
    info.interfaces.push_back({"wg0", {"10.8.0.1"}});
    rows = rowsOf(info);
    EXPECT_EQ(rows.interfaces.size(), 6u);
    EXPECT_EQ(rows.interfaces.back().name, "eth5");
    EXPECT_EQ(rows.moreInterfaces, "+ 1 more");
}

// A host cannot make a field read as something else: bidirectional controls and line
// breaks show as stand-ins.
TEST(HostInfoRowsTest, ReportedTextsShowInvisibleCharactersAsStandIns) {
    HostInfo info;
    // The control character and the newline in the OS name become visible markers; interface names
    // and each address get the same treatment, while plain text such as "fe80::1" is left as it
    // is.
    info.osName = "Debian \u202Egnp.exe\nx";
    info.interfaces.push_back({"eth\u20660", {"10.0.0.1\u202E", "fe80::1"}});
    auto rows = rowsOf(info);
    EXPECT_EQ(rows.os, "Debian \u27e8U+202E\u27e9gnp.exe\u240ax");
    EXPECT_EQ(rows.interfaces.front().name, "eth\u27e8U+2066\u27e90");
    EXPECT_EQ(rows.interfaces.front().addresses,
              (std::vector<std::string>{"10.0.0.1\u27e8U+202E\u27e9", "fe80::1"}));
}
