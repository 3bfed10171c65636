#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One host-status snapshot, read from the sectioned output of the status script.
struct HostInfo {
    struct Interface {
        std::string name;
        std::vector<std::string> addresses;
        bool operator==(const Interface&) const = default;
    };

    // Pending updates: a count, no check made (a quick pass), or a check that gave no number.
    struct UpdateCheck {
        enum class Kind { count, notChecked, unknown };
        Kind kind = Kind::notChecked;
        std::int64_t pending = 0;  // meaningful for count only

        static UpdateCheck counted(std::int64_t n) { return {Kind::count, n}; }
        static UpdateCheck notChecked() { return {}; }
        static UpdateCheck unknown() { return {Kind::unknown, 0}; }
        bool operator==(const UpdateCheck&) const = default;
    };

    using Lines = std::vector<std::string_view>;

    std::optional<std::string> osName;
    UpdateCheck updates;
    std::optional<double> uptimeSeconds;
    std::optional<std::int64_t> diskTotalBytes;
    std::optional<std::int64_t> diskFreeBytes;
    std::optional<std::int64_t> memoryTotalBytes;
    std::optional<std::int64_t> memoryUsedBytes;
    std::optional<double> cpuBusyPercent;
    std::vector<Interface> interfaces;
    // A Linux host without /proc, where its uptime, memory and CPU figures live.
    bool procMissing = false;

    bool operator==(const HostInfo&) const = default;

    // Never fails: a section that is missing or not in the expected form leaves its fields
    // absent. A product that does not fit in 64 bits leaves its field absent too.
    static HostInfo parse(std::string_view output);

    static void parseLinuxMemory(const Lines& lines, HostInfo& info);
    static void parseMacMemory(const Lines& lines, HostInfo& info);
    static std::optional<double> parseLinuxCPU(const Lines& lines);
    static std::optional<double> parseMacCPU(const Lines& lines);
    static std::vector<Interface> parseLinuxInterfaces(const Lines& lines);
    static std::vector<Interface> parseMacInterfaces(const Lines& lines);
};

}  // namespace quorvel
