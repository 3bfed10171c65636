#pragma once

#include <filesystem>
#include <memory>

#include "core/store/ModelContainer.h"

namespace quorvel {

// Quorvel/Quorvel.store in the user's data folder (UserFolders::dataHome).
std::filesystem::path defaultStoreLocation();

// Opens the store at storeFile. Throws StoreError.
std::unique_ptr<ModelContainer> makeModelContainer(const std::filesystem::path& storeFile);

}  // namespace quorvel
