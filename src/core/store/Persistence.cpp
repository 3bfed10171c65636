#include "core/store/Persistence.h"

#include <cstdlib>
#include <mutex>

namespace quorvel {

std::filesystem::path defaultStoreLocation() {
    std::filesystem::path dataHome;
    // XDG base directories must be absolute; a relative XDG_DATA_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && std::filesystem::path(xdg).is_absolute()) {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dataHome = std::filesystem::path(home) / ".local" / "share";
    }
    return dataHome / "Quorvel" / "Quorvel.store";
}

std::unique_ptr<ModelContainer> makeModelContainer() {
    return makeModelContainer(defaultStoreLocation());
}

std::unique_ptr<ModelContainer> makeModelContainer(const std::filesystem::path& storeFile) {
    return std::make_unique<ModelContainer>(storeFile);
}

ModelContainer& sharedModelContainer() {
    // A failed first use throws and leaves the slot empty; the program stops then anyway.
    static std::mutex creation;
    static std::unique_ptr<ModelContainer> container;
    std::lock_guard lock(creation);
    if (!container) container = makeModelContainer();
    return *container;
}

}  // namespace quorvel
