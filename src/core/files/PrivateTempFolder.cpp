#include "core/files/PrivateTempFolder.h"

#include <glib.h>
#include <glibmm/ustring.h>
#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/MainExecutor.h"
#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "core/files/UnsentEdits.h"
#include "core/ssh/ConnectionSharing.h"
#include "platform/DesktopNotice.h"
#include "platform/FolderLock.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRunPrefix = "run-";
// Earlier versions made these right in the root, unlocked; no run of this one does.
constexpr std::string_view kEarlierPrefixes[] = {"preview-", "edit-"};
constexpr std::string_view kEditPrefix = "edit-";
constexpr std::string_view kHostNote = ".host";
// The snapshot an upload sends beside its copy (ExternalEdits).
constexpr std::string_view kUploadSnapshotPrefix = ".quorvel-upload-";

// This process's folder in one root: what it makes there goes inside, and the lock tells
// other runs that it is still in use.
struct Run {
    fs::path folder;
    FolderLock lock;
};

struct Made {
    std::mutex mutex;
    std::vector<Run> runs;
    std::vector<fs::path> folders;
    void removeAll() {
        std::lock_guard lock(mutex);
        std::error_code ignored;
        for (const auto& folder : folders) fs::remove_all(folder, ignored);
        for (const auto& run : runs) fs::remove_all(run.folder, ignored);
        folders.clear();
        runs.clear();
    }
    ~Made() { removeAll(); }
};

Made& made() {
    static Made list;
    return list;
}

std::optional<fs::path> checked(const char* base) {
    if (!base || !*base || !fs::path(base).is_absolute()) return std::nullopt;
    std::error_code error;
    if (!fs::is_directory(base, error)) return std::nullopt;
    if (auto folder =
            ConnectionSharing::checkedSocketDirectory((fs::path(base) / "Quorvel").string()))
        return fs::path(*folder);
    return std::nullopt;
}

// This run's folder in root, made and locked on first use. Called with the list locked.
std::optional<fs::path> runFolder(Made& list, const fs::path& root) {
    for (const auto& run : list.runs)
        if (run.folder.parent_path() == root && run.lock.folderExists()) return run.folder;
    // A start clearing leftovers may take a folder between its making and its locking; then
    // another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = (root / (std::string(kRunPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return std::nullopt;
        FolderLock lock(pattern, FolderLock::Mode::exclusive, FolderLock::Wait::no);
        if (lock.heldElsewhere() || (lock.held() && !lock.folderExists())) continue;
        // Where no lock can be taken, the folder is used unlocked: no run clears it either.
        list.runs.push_back({pattern, std::move(lock)});
        return list.runs.back().folder;
    }
    return std::nullopt;
}

bool isRunFolderName(std::string_view name) {
    if (name.starts_with(kRunPrefix) && name.size() > kRunPrefix.size()) return true;
    for (auto prefix : kEarlierPrefixes)
        if (name.starts_with(prefix) && name.size() > prefix.size()) return true;
    return false;
}

std::string hostNotedFor(const fs::path& editFolder) {
    auto note = editFolder;
    note += kHostNote;
    std::ifstream in(note);
    std::string host;
    std::getline(in, host);
    return host;
}

// The copies in one edit folder: its files, less the snapshot of an upload under way.
std::vector<fs::path> copiesIn(const fs::path& editFolder) {
    std::vector<fs::path> copies;
    std::error_code error;
    for (fs::directory_iterator it(editFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() != fs::file_type::regular) continue;
        const auto name = it->path().filename().string();
        if (name.starts_with(kUploadSnapshotPrefix) &&
            fs::exists(editFolder / name.substr(kUploadSnapshotPrefix.size()), ignored))
            continue;
        copies.push_back(it->path());
    }
    return copies;
}

// Hands the copies of every edit folder in folder (or folder itself, as earlier versions
// made it) to Unsent Edits. False when one could not be kept: then nothing is removed.
bool keepEditCopies(const fs::path& folder, std::vector<fs::path>& kept) {
    std::vector<fs::path> editFolders;
    if (folder.filename().string().starts_with(kEditPrefix)) {
        editFolders.push_back(folder);
    } else {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code ignored;
            if (it->path().filename().string().starts_with(kEditPrefix) &&
                it->symlink_status(ignored).type() == fs::file_type::directory)
                editFolders.push_back(it->path());
        }
    }
    std::optional<fs::path> unsent;
    for (const auto& editFolder : editFolders) {
        const auto host = hostNotedFor(editFolder);
        for (const auto& copy : copiesIn(editFolder)) {
            if (!unsent) unsent = UnsentEdits::folder();
            if (!unsent) return false;
            try {
                kept.push_back(UnsentEdits::keep(copy, copy.filename().string(), host, *unsent));
            } catch (const std::exception&) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<fs::path> PrivateTempFolder::root() {
    if (auto folder = checked(g_getenv("XDG_RUNTIME_DIR"))) return folder;
    return checked(g_get_user_cache_dir());
}

std::optional<fs::path> PrivateTempFolder::makeSubfolder(const std::string& prefix,
                                                         const std::string& host) {
    const auto base = root();
    if (!base) return std::nullopt;
    auto& list = made();
    std::lock_guard lock(list.mutex);
    const auto run = runFolder(list, *base);
    if (!run) return std::nullopt;
    std::string pattern = (*run / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    if (!host.empty()) {
        auto note = fs::path(pattern);
        note += kHostNote;
        std::ofstream(note) << host << '\n';
    }
    list.folders.emplace_back(pattern);
    return list.folders.back();
}

void PrivateTempFolder::removeAll() { made().removeAll(); }

std::vector<fs::path> PrivateTempFolder::removeLeftovers() {
    std::vector<fs::path> kept;
    const auto base = root();
    if (!base) return kept;
    std::error_code error;
    for (fs::directory_iterator it(*base, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!isRunFolderName(it->path().filename().string()) ||
            it->symlink_status(ignored).type() != fs::file_type::directory)
            continue;
        // Held while it is cleared: no other start clears it twice, and a run that still
        // lives holds it itself.
        const FolderLock alone(it->path(), FolderLock::Mode::exclusive, FolderLock::Wait::no);
        if (!alone.held() || !alone.folderExists()) continue;
        if (keepEditCopies(it->path(), kept)) fs::remove_all(it->path(), ignored);
    }
    return kept;
}

void PrivateTempFolder::removeLeftoversInBackground() {
    WorkerPool::current().post([] {
        const auto kept = removeLeftovers();
        if (kept.empty()) return;
        MainExecutor::post([count = kept.size(), folder = kept.front().parent_path().string()] {
            DesktopNotice::send(
                ngettext("An edited file was kept", "Edited files were kept", count),
                compose(
                    ngettext("Quorvel ended while you were editing a file from a host, so its "
                             "last changes may not have reached the host. The copy is in %1.",
                             "Quorvel ended while you were editing files from hosts, so their "
                             "last changes may not have reached the hosts. The copies are in %1.",
                             count),
                    {folder}));
        });
    });
}

}  // namespace quorvel
