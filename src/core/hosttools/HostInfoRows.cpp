/*
 * Turns one HostInfo snapshot and the panel's update check into the strings and meters of a status
 * panel. Any figure that is absent or unusable becomes kMissing. Disk, memory and CPU each become
 * a Meter, whose fraction feeds a bar. Host-supplied names and addresses pass through
 * visibleLineText. from() is the only entry point: it calls the meter helpers and uptimeText one
 * after another, and nothing is kept between calls.
 */
#include "core/hosttools/HostInfoRows.h"

#include <cmath>
#include <cstdint>

#include "base/Translation.h"
#include "core/util/ByteCountFormat.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

using Meter = HostInfoRows::Meter;

// Missing text with no fraction, so the panel draws no bar for this row.
Meter missingMeter() { return {HostInfoRows::kMissing, std::nullopt}; }

Meter diskMeter(const HostInfo& info) {
    // A total of zero or below would divide by zero or give a meaningless fraction, so it shows as
    // missing, as an absent figure does.
    if (!info.diskTotalBytes || *info.diskTotalBytes <= 0 || !info.diskFreeBytes)
        return missingMeter();
    const std::int64_t total = *info.diskTotalBytes;
    const std::int64_t available = *info.diskFreeBytes;
    Meter meter{compose(_("%1 free of %2"),
                        {ByteCountFormat::file(available), ByteCountFormat::file(total)}),
                std::nullopt};
    // A free count far below zero would overflow; such a host gets no bar.
    std::int64_t used = 0;
    // Example: a total of 100 GB with 25 GB free gives used = 75 GB and a fraction of 0.75; when
    // the subtraction overflows, the text stays but the fraction stays empty.
    if (!__builtin_sub_overflow(total, available, &used))
        meter.fraction = static_cast<double>(used) / static_cast<double>(total);
    return meter;
}

Meter memoryMeter(const HostInfo& info) {
    // Same guard as the disk meter; used is not checked against the total, so the fraction can
    // exceed 1.
    if (!info.memoryTotalBytes || *info.memoryTotalBytes <= 0 || !info.memoryUsedBytes)
        return missingMeter();
    const std::int64_t total = *info.memoryTotalBytes;
    const std::int64_t used = *info.memoryUsedBytes;
    return {compose(_("%1 of %2 used"),
                    {ByteCountFormat::memory(used), ByteCountFormat::memory(total)}),
            static_cast<double>(used) / static_cast<double>(total)};
}

// The host's percentage passes straight through: 37.4 shows as 37 and gives a fraction of 0.374.
Meter cpuMeter(const HostInfo& info) {
    if (!info.cpuBusyPercent) return missingMeter();
    const double percent = *info.cpuBusyPercent;
    // std::round goes half away from zero: 12.5 shows 13.
    // Translators: a percentage of the processor's time.
    return {compose(_("%1 %%"), {std::to_string(static_cast<long long>(std::round(percent)))}),
            percent / 100.0};
}

}  // namespace

std::optional<std::string> HostInfoRows::uptimeText(double seconds) {
    // Rejecting non-finite, negative and very large values keeps the minute count well inside
    // int64 before the cast.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15) return std::nullopt;
    const auto minutes = static_cast<std::int64_t>(seconds / 60);
    // Example: 273900 seconds is 4565 minutes, which splits into 3 days (4565/1440), 4 hours (76 %
    // 24) and 5 minutes; only the first two are shown, giving "3d 4h".
    const std::int64_t parts[] = {minutes / 1440, minutes / 60 % 24, minutes % 60};
    const char* const units[] = {"d", "h", "m"};
    std::string text;
    int shown = 0;
    for (int i = 0; i < 3 && shown < 2; ++i) {
        // Zero parts are skipped rather than shown, so 2 days, 0 hours and 7 minutes reads "2d
        // 7m".
        if (parts[i] == 0) continue;
        if (shown++) text += ' ';
        text += std::to_string(parts[i]);
        text += units[i];
    }
    // Under one minute every part is zero and nothing was appended, hence the explicit "0m".
    return shown ? text : "0m";
}

HostInfoRows HostInfoRows::from(const HostInfo& info, const HostInfo::UpdateCheck& updates) {
    HostInfoRows rows;
    // What the host reports shows its bidirectional and control characters as stand-ins.
    rows.os = info.osName ? visibleLineText(*info.osName) : kMissing;
    // The text stays missing and the tone stays none unless the check produced a count.
    rows.updates = kMissing;
    if (updates.kind == HostInfo::UpdateCheck::Kind::count) {
        rows.updateTone = updates.pending == 0 ? UpdateTone::upToDate : UpdateTone::available;
        // Translators: a count of software updates.
        rows.updates = updates.pending == 0
                           ? _("Up to date")
                           : compose(ngettext("%1 available", "%1 available",
                                              static_cast<unsigned long>(updates.pending)),
                                     {std::to_string(updates.pending)});
    }
    rows.uptime = kMissing;
    // An absent uptime and one that uptimeText rejects both show as missing.
    if (info.uptimeSeconds) rows.uptime = uptimeText(*info.uptimeSeconds).value_or(kMissing);
    rows.disk = diskMeter(info);
    rows.memory = memoryMeter(info);
    rows.cpu = cpuMeter(info);
    // Copies at most kShownInterfaces entries; the copies, not the snapshot, are made visible
    // below.
    const std::size_t shown = std::min(info.interfaces.size(), kShownInterfaces);
    rows.interfaces.assign(info.interfaces.begin(), info.interfaces.begin() + shown);
    for (auto& interface : rows.interfaces) {
        interface.name = visibleLineText(interface.name);
        for (auto& address : interface.addresses) address = visibleLineText(address);
    }
    // Example: 9 interfaces show six rows plus "+ 3 more".
    if (info.interfaces.size() > kShownInterfaces)
        rows.moreInterfaces =
            compose(ngettext("+ %1 more", "+ %1 more", info.interfaces.size() - kShownInterfaces),
                    {std::to_string(info.interfaces.size() - kShownInterfaces)});
    // The note appears only when the host reported that /proc is absent.
    if (info.procMissing)
        rows.note =
            _("This host has no /proc, where Linux keeps its uptime, memory and CPU figures, so "
              "they can\u2019t be shown.");
    return rows;
}

}  // namespace quorvel
