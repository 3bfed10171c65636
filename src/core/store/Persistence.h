#pragma once

#include <filesystem>
#include <memory>

#include "core/store/ModelContainer.h"

namespace quorvel {

// Quorvel/Quorvel.store in the user's data folder (UserFolders::dataHome).
std::filesystem::path defaultStoreLocation();

// Opens the store at the default location (or at storeFile). Throws StoreError.
std::unique_ptr<ModelContainer> makeModelContainer();
std::unique_ptr<ModelContainer> makeModelContainer(const std::filesystem::path& storeFile);

// The one container of the process, made by makeModelContainer on first use (exactly once,
// also when two threads arrive together). Throws StoreError when the store cannot be opened.
ModelContainer& sharedModelContainer();

}  // namespace quorvel
