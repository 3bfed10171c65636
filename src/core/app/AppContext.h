#pragma once

#include <filesystem>
#include <memory>

#include "core/files/FileBrowserWidth.h"
#include "core/files/FolderSizeCache.h"
#include "core/store/AppSettings.h"
#include "core/store/ModelContainer.h"
#include "platform/UserDefaults.h"

namespace quorvel {

// What the whole program shares, made once at start-up and handed down by reference: the
// user defaults and the settings kept in them, the store, the file browser's width and the
// folder sizes measured so far. The keyring is reached through the store functions, which
// keep no state of their own. Main thread only, except the defaults.
class AppContext {
  public:
    // Over the user's own files: the defaults at UserDefaults::standardPath() and the store at
    // defaultStoreLocation(). Throws StoreError when the store cannot be opened.
    static std::unique_ptr<AppContext> openStandard();

    // Opens the store file; throws StoreError.
    AppContext(std::shared_ptr<UserDefaults> defaults, const std::filesystem::path& storeFile);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    UserDefaults& defaults() { return *defaults_; }
    const std::shared_ptr<UserDefaults>& sharedDefaults() const { return defaults_; }
    AppSettings& settings() { return settings_; }
    ModelContainer& store() { return store_; }
    FileBrowserWidth& fileBrowserWidth() { return fileBrowserWidth_; }
    FolderSizeCache& folderSizes() { return folderSizes_; }

  private:
    std::shared_ptr<UserDefaults> defaults_;
    AppSettings settings_;
    ModelContainer store_;
    FileBrowserWidth fileBrowserWidth_;
    FolderSizeCache folderSizes_;
};

}  // namespace quorvel
