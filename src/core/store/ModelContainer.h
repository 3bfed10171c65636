#pragma once

#include <filesystem>
#include <memory>

#include "core/store/ModelContext.h"
#include "core/store/QuorvelMigrationPlan.h"

namespace quorvel {

class SqliteDatabase;

// One opened store file and its main context.
class ModelContainer {
  public:
    // Opens the store file, creating it (and its folder) at the current version when missing,
    // and upgrades an earlier version. Throws StoreError; a file that cannot be opened or
    // upgraded is left byte for byte unchanged.
    explicit ModelContainer(const std::filesystem::path& storeFile);
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;
    ~ModelContainer();

    ModelContext& mainContext() { return *mainContext_; }
    const std::filesystem::path& storeFile() const { return storeFile_; }
    const MigrationReport& migrationReport() const { return migrationReport_; }

  private:
    std::filesystem::path storeFile_;
    std::shared_ptr<SqliteDatabase> database_;
    MigrationReport migrationReport_;
    std::unique_ptr<ModelContext> mainContext_;
};

}  // namespace quorvel
