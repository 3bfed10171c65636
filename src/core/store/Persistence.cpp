#include "core/store/Persistence.h"

#include <mutex>

#include "platform/UserFolders.h"

namespace quorvel {

std::filesystem::path defaultStoreLocation() {
    return UserFolders::dataHome() / "Quorvel" / "Quorvel.store";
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
