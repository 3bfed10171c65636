/*
 * Builds the default store path under the user's data folder and opens a ModelContainer on a given
 * store file.
 */
#include "core/store/Persistence.h"

#include "platform/UserFolders.h"

namespace quorvel {

std::filesystem::path defaultStoreLocation() {
    return UserFolders::dataHome() / "Quorvel" / "Quorvel.store";
}

std::unique_ptr<ModelContainer> makeModelContainer(const std::filesystem::path& storeFile) {
    return std::make_unique<ModelContainer>(storeFile);
}

}  // namespace quorvel
