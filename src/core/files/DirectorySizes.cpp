/*
 * Measures folder sizes with du, on this computer or a host, for the browser's size column and
 * sorting. inspect decides for each listed folder whether its size comes from an exclusion, the
 * shared FolderSizeCache, or a queued run. pump starts queued runs while the cache hands out
 * slots, and finishRun parses du's output, stores it and pumps again. Sizes live in sizes_.
 * setSize and dropSize only mark changed_, and notifyIfChanged emits one signal for a whole batch
 * of changes.
 */
#include "core/files/DirectorySizes.h"

#include <glibmm/main.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "HostScripts.h"
#include "core/files/FileSorting.h"
#include "core/ssh/HostScript.h"
#include "core/util/ByteCountFormat.h"

namespace quorvel {

namespace {

// An en dash, shown for a size that is missing or can't be measured.
constexpr const char* kMissingValue = "\u2013";

// Line breaks as Unicode counts them: LF, VT, FF, CR, NEL, LS, PS.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    // cut keeps the text before a break only when it is non-empty, then skips the break's width in
    // bytes: 1 for the ASCII breaks, 2 for NEL and 3 for LS and PS in UTF-8. Example: "a\r\nb"
    // yields "a" and "b"; CR and LF each cut, and the empty piece between them is dropped.
    auto cut = [&](std::size_t end, std::size_t width) {
        if (end > start) lines.push_back(text.substr(start, end - start));
        i = end + width;
        start = i;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            cut(i, 1);
        } else if (text.substr(i, 2) == "\xC2\x85") {
            cut(i, 2);
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
            cut(i, 3);
        } else {
            ++i;
        }
    }
    // Keeps whatever follows the last break.
    cut(text.size(), 0);
    return lines;
}

}  // namespace

std::string DirectorySize::label() const {
    switch (state_) {
        case State::pending:
            return "\u2026";
        case State::unavailable:
            return kMissingValue;
        case State::measured:
            break;
    }
    return (complete_ ? "" : "\u2265 ") + ByteCountFormat::file(bytes_);
}

DirectorySizes::DirectorySizes(std::unique_ptr<HostToolRunner> runner, FolderSizeCache& cache,
                               std::string target)
    : runner_(std::move(runner)), target_(std::move(target)), cache_(cache) {
    // A du slot freed elsewhere may let queued folders start; while a delayed start is held, its
    // timer pumps instead.
    slotFreed_ = cache_.signal_slot_freed().connect([this] {
        if (held_.connected()) return;
        pump();
        notifyIfChanged();
    });
}

DirectorySizes::~DirectorySizes() = default;

std::optional<DirectorySize> DirectorySizes::size(const std::string& path) const {
    const auto found = sizes_.find(path);
    if (found == sizes_.end()) return std::nullopt;
    return found->second;
}

bool DirectorySizes::isExcluded(const std::string& path) {
    // Kernel pseudo file systems, never measured.
    return path == "/proc" || path == "/sys" || path == "/dev";
}

void DirectorySizes::inspect(const std::vector<FileEntry>& entries) {
    std::vector<FileEntry> folders;
    for (const auto& entry : entries)
        if (entry.kind.isDirectory()) folders.push_back(entry);
    folders = FileSorting::sortedRows(std::move(folders), {});
    std::set<std::string> wanted;
    for (const auto& folder : folders) wanted.insert(folder.id());

    // Runs for folders no longer listed are stopped, except the inspected folder's run, which the
    // user still looks at.
    for (auto run = running_.begin(); run != running_.end();) {
        if (wanted.count(run->first) || run->first == inspected_) {
            ++run;
            continue;
        }
        dropSize(run->first);
        run = running_.erase(run);  // destroying the task cancels it
    }
    // Queued folders no longer listed lose their pending size.
    std::erase_if(queue_, [&](const std::string& path) {
        if (wanted.count(path)) return false;
        dropSize(path);
        return true;
    });
    // A folder whose earlier run came back unavailable is known, not pending and not measured, so
    // it is not queued again here; forget clears it first.
    for (const auto& folder : folders) {
        const auto path = folder.id();
        folders_.insert_or_assign(path, folder);
        const auto known = size(path);
        // A pending size means a run is already queued or running for this folder.
        if (known && known->isPending()) continue;
        if (isExcluded(path)) {
            setSize(path, DirectorySize::unavailable());
        } else if (auto cached = cache_.size(target_, folder)) {
            setSize(path, *cached);
        } else if (!known || known->isMeasured()) {
            // Never measured, or the folder changed since.
            queueFolder(folder);
        }
    }
    // folders_ keeps the entry of each listed, inspected or running folder, because pump and
    // finishRun need the entry to read and fill the cache.
    std::erase_if(folders_, [&](const auto& item) {
        return !wanted.count(item.first) && item.first != inspected_ && !running_.count(item.first);
    });
    pumpAfterDelay();
    notifyIfChanged();
}

void DirectorySizes::pumpAfterDelay() {
    // With no delay, or nothing queued, pumping happens now and any held start is dropped;
    // otherwise a low-priority timer pumps later.
    if (startDelay_.count() <= 0 || queue_.empty()) {
        held_.disconnect();
        pump();
        return;
    }
    held_ = Glib::signal_timeout().connect(
        [this] {
            held_.disconnect();
            pump();
            notifyIfChanged();
            return false;
        },
        static_cast<unsigned>(startDelay_.count()), Glib::PRIORITY_LOW);
}

void DirectorySizes::queueFolder(const FileEntry& folder) {
    setSize(folder.id(), DirectorySize::pending());
    queue_.push_back(folder.id());
}

void DirectorySizes::setInspected(const std::optional<FileEntry>& entry) {
    if (!entry || !entry->kind.isDirectory()) {
        inspected_.reset();
        return;
    }
    const auto path = entry->id();
    inspected_ = path;
    folders_.insert_or_assign(path, *entry);
    // The inspected folder is measured at once, jumping the queue, unless it runs already or
    // already has a final size.
    if (running_.count(path)) return;
    const auto known = size(path);
    if (known && !known->isPending()) return;
    if (auto cached = cache_.size(target_, *entry)) {
        std::erase(queue_, path);
        setSize(path, *cached);
    } else if (isExcluded(path)) {
        setSize(path, DirectorySize::unavailable());
    } else {
        std::erase(queue_, path);
        startRun(path);
    }
    notifyIfChanged();
}

void DirectorySizes::forget(const std::vector<FileEntry>& entries) {
    // The queue is emptied, and each listed folder not being measured loses its size and its
    // cached size, so that inspect queues it afresh.
    queue_.clear();
    for (const auto& entry : entries) {
        if (!entry.kind.isDirectory() || running_.count(entry.id())) continue;
        dropSize(entry.id());
        cache_.forget(target_, entry.id());
    }
    inspect(entries);
    // Asked for: no reason to wait.
    held_.disconnect();
    pump();
    notifyIfChanged();
}

void DirectorySizes::cancelAll() {
    held_.disconnect();
    for (const auto& [path, run] : running_) dropSize(path);
    running_.clear();
    for (const auto& path : queue_) dropSize(path);
    queue_.clear();
    notifyIfChanged();
}

std::string DirectorySizes::sizeText(const FileEntry& entry) const {
    if (!entry.kind.isDirectory())
        return entry.size ? ByteCountFormat::file(*entry.size) : kMissingValue;
    const auto known = size(entry.id());
    return known ? known->label() : kMissingValue;
}

std::int64_t DirectorySizes::sortKey(const FileEntry& entry) const {
    if (!entry.kind.isDirectory()) return entry.size.value_or(-1);
    const auto known = size(entry.id());
    return known && known->isMeasured() ? known->bytes() : -1;
}

std::string DirectorySizes::duCommand(const std::string& path, bool duEndsWithNul) {
    // The NUL setting is passed only after the cache noted that du on this target ended its output
    // with NUL.
    if (duEndsWithNul)
        return hostScript(hostscripts::kDirectorySizes,
                          {{"quorvel_folder", path}, {"quorvel_du_nul", "1"}});
    return hostScript(hostscripts::kDirectorySizes, {{"quorvel_folder", path}});
}

DirectorySize DirectorySizes::parseDuOutput(const std::optional<CommandOutcome>& outcome) {
    // A failed run (no outcome) or a timeout gives unavailable.
    if (!outcome || outcome->timedOut) return DirectorySize::unavailable();
    std::string_view last;
    const std::string_view output = outcome->standardOutput;
    if (output.find('\0') != std::string_view::npos) {
        // The last NUL-ended record; anything a login printed before it ends with a line.
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\0', start)) != std::string_view::npos;
             start = end + 1)
            if (end > start) last = output.substr(start, end - start);
        // Example: the output "motd\n4096\t/srv\0" gives the record "motd\n4096\t/srv", and
        // cutting after the last newline before the tab leaves "4096\t/srv".
        const auto tab = std::min(last.find('\t'), last.size());
        const auto lineStart = last.substr(0, tab).find_last_of('\n');
        if (lineStart != std::string_view::npos) last.remove_prefix(lineStart + 1);
    } else {
        const auto lines = nonEmptyLines(output);
        if (lines.empty()) return DirectorySize::unavailable();
        last = lines.back();
    }
    // du starts with kibibytes, so the leading digits are parsed and multiplied by 1024:
    // "4096\t/srv" gives 4194304 bytes. No digits, a parse error or a count too large in bytes for
    // int64 give unavailable. A non-zero exit keeps the size but marks it incomplete.
    const auto digits = std::min(last.find_first_not_of("0123456789"), last.size());
    std::int64_t kibibytes = 0;
    const auto [end, error] = std::from_chars(last.data(), last.data() + digits, kibibytes);
    if (digits == 0 || error != std::errc() || kibibytes > INT64_MAX / 1024)
        return DirectorySize::unavailable();
    return DirectorySize::measured(kibibytes * 1024, outcome->status == 0);
}

void DirectorySizes::pump() {
    // A folder another tab measures now waits for that size rather than a second du.
    for (auto next = queue_.begin(); next != queue_.end();) {
        const auto folder = folders_.find(*next);
        if (folder != folders_.end()) {
            if (auto cached = cache_.size(target_, folder->second)) {
                setSize(*next, *cached);
                next = queue_.erase(next);
                continue;
            }
        }
        // Without a free slot nothing more can start, so the loop ends, leaving the rest of the
        // queue as it is.
        if (!cache_.hasFreeSlot()) break;
        if (cache_.isMeasuring(target_, *next)) {
            ++next;
            continue;
        }
        const auto path = *next;
        next = queue_.erase(next);
        startRun(path);
    }
}

void DirectorySizes::startRun(const std::string& path) {
    setSize(path, DirectorySize::pending());
    // Each run gets a fresh id, so that finishRun ignores a late callback from an earlier run for
    // the same path.
    const auto id = nextRunId_++;
    // The task is kept in running_, so it is cancelled before this object goes away.
    Task task = runner_->runAsync(
        duCommand(path, cache_.duEndsWithNul(target_)), std::nullopt, kRunTimeout,
        [this, path, id](CommandOutcome outcome) { finishRun(path, id, std::move(outcome)); },
        [this, path, id](std::exception_ptr) { finishRun(path, id, std::nullopt); });
    running_.insert_or_assign(path, Run{id, std::move(task), cache_.takeSlot(target_, path)});
}

void DirectorySizes::finishRun(const std::string& path, std::uint64_t id,
                               std::optional<CommandOutcome> outcome) {
    const auto run = running_.find(path);
    // Callbacks from runs that are no longer current change nothing.
    if (run == running_.end() || run->second.id != id) return;
    run->second.task.release();
    running_.erase(run);
    // Saves the next runs there asking du whether it can.
    if (outcome && outcome->standardOutput.find('\0') != std::string::npos)
        cache_.noteDuEndsWithNul(target_);
    const auto measured = parseDuOutput(outcome);
    setSize(path, measured);
    // Only measured sizes of folders still held in folders_ go to the cache; an unavailable result
    // stays local.
    if (const auto folder = folders_.find(path); folder != folders_.end() && measured.isMeasured())
        cache_.store(target_, folder->second, measured);
    pump();
    notifyIfChanged();
}

void DirectorySizes::setSize(const std::string& path, DirectorySize size) {
    const auto found = sizes_.find(path);
    // An equal size leaves changed_ alone, so repeated results emit no signal.
    if (found != sizes_.end() && found->second == size) return;
    sizes_.insert_or_assign(path, size);
    changed_ = true;
}

void DirectorySizes::dropSize(const std::string& path) {
    if (sizes_.erase(path)) changed_ = true;
}

void DirectorySizes::notifyIfChanged() {
    if (!changed_) return;
    changed_ = false;
    sizesChanged_.emit();
}

}  // namespace quorvel
