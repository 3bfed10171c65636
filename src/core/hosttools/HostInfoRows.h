#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/hosttools/HostInfo.h"

namespace quorvel {

// The texts of a host-status panel's rows for one snapshot; "–" stands for a missing value.
struct HostInfoRows {
    // A value with a small bar under it; no bar without a fraction.
    struct Meter {
        std::string text;
        std::optional<double> fraction;  // 0 to 1, not clamped
        bool operator==(const Meter&) const = default;
    };
    enum class UpdateTone { none, upToDate, available };

    static constexpr const char* kMissing = "–";
    static constexpr std::size_t kShownInterfaces = 6;

    std::string os;
    std::string updates;
    UpdateTone updateTone = UpdateTone::none;
    std::string uptime;
    Meter disk;
    Meter memory;
    Meter cpu;
    // The first six; the Network row is left out when there are none.
    std::vector<HostInfo::Interface> interfaces;
    // "+ N more" when there are more than six.
    std::optional<std::string> moreInterfaces;
    // Why figures are missing, where the host said.
    std::optional<std::string> note;

    // updates is the panel's own: quick passes leave it as the last full pass set it.
    static HostInfoRows from(const HostInfo& info, const HostInfo::UpdateCheck& updates);
    // Days, hours and minutes, the largest two that are not zero, abbreviated ("3d 4h").
    // Absent for a negative or unreadable duration.
    static std::optional<std::string> uptimeText(double seconds);
};

}  // namespace quorvel
