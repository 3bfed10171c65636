#include "core/files/PrivateTempFolder.h"

#include <glib.h>
#include <stdlib.h>

#include <mutex>
#include <vector>

#include "core/ssh/ConnectionSharing.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

struct Made {
    std::mutex mutex;
    std::vector<fs::path> folders;
    void removeAll() {
        std::lock_guard lock(mutex);
        for (const auto& folder : folders) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        folders.clear();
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

}  // namespace

std::optional<fs::path> PrivateTempFolder::root() {
    if (auto folder = checked(g_getenv("XDG_RUNTIME_DIR"))) return folder;
    return checked(g_get_user_cache_dir());
}

std::optional<fs::path> PrivateTempFolder::makeSubfolder(const std::string& prefix) {
    const auto base = root();
    if (!base) return std::nullopt;
    std::string pattern = (*base / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    auto& list = made();
    std::lock_guard lock(list.mutex);
    list.folders.emplace_back(pattern);
    return list.folders.back();
}

void PrivateTempFolder::removeAll() { made().removeAll(); }

}  // namespace quorvel
