#include "core/store/ModelContainer.h"

#include <system_error>

#include "base/Translation.h"
#include "core/store/SchemaV3.h"
#include "core/store/StoreError.h"
#include "core/util/RandomUUID.h"
#include "platform/FolderLock.h"
#include "platform/SqliteDatabase.h"

namespace quorvel {

namespace {

// A store being created that must not outlive a failed start: the file and the journal
// SQLite keeps beside it.
class PartialStore {
  public:
    explicit PartialStore(std::filesystem::path file) : file_(std::move(file)) {}
    PartialStore(const PartialStore&) = delete;
    PartialStore& operator=(const PartialStore&) = delete;
    ~PartialStore() {
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            auto path = file_;
            path += suffix;
            std::filesystem::remove(path, ignored);
        }
    }
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

constexpr std::string_view kPartialMark = ".creating-";

// Built beside the store under a name of its own and moved into place only when complete:
// a start that fails or is stopped half-way leaves no store that a later start would take
// for a damaged one. A store another start made meanwhile is kept, and its own is dropped.
// The folder is held (shared) meanwhile, so that no other start takes the new file for one a
// killed start left behind.
void createStore(const std::filesystem::path& storeFile) {
    const FolderLock creating(storeFile.parent_path(), FolderLock::Mode::shared,
                              FolderLock::Wait::yes);
    PartialStore partial(std::filesystem::path(storeFile) +=
                         std::string(kPartialMark) + randomUUID());
    try {
        SqliteDatabase database(partial.file(), SqliteDatabase::OpenMode::createIfMissing);
        database.transaction([&] {
            database.execute(SchemaV3::tablesSql);
            database.prepare("INSERT INTO Metadata (key, value) VALUES ('schemaVersion', ?)")
                .bind(1, SchemaV3::versionIdentifier)
                .run();
        });
    } catch (const SqliteError& error) {
        throw StoreError(error.what());
    }
    std::error_code error;
    // A hard link, unlike a rename, never replaces a store that appeared meanwhile; a file
    // system without links gets the rename.
    std::filesystem::create_hard_link(partial.file(), storeFile, error);
    if (error && !std::filesystem::exists(storeFile)) {
        std::filesystem::rename(partial.file(), storeFile, error);
        if (error) throw StoreError(_("The store could not be created: ") + error.message());
    }
}

// What starts killed while they made a store left beside it (the file and its journal). Only
// while no start is making one: the folder can then be held alone.
void removePartialStores(const std::filesystem::path& storeFile) {
    const FolderLock alone(storeFile.parent_path(), FolderLock::Mode::exclusive,
                           FolderLock::Wait::no);
    if (!alone.held()) return;
    const auto prefix = storeFile.filename().string() + std::string(kPartialMark);
    std::error_code error;
    for (std::filesystem::directory_iterator it(storeFile.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->path().filename().string().starts_with(prefix) &&
            it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(it->path(), ignored);
    }
}

// Reads only: nothing may touch a file that turns out not to be ours.
std::string storedVersion(SqliteDatabase& database) {
    try {
        auto query = database.prepare("SELECT value FROM Metadata WHERE key = 'schemaVersion'");
        if (query.step()) return query.text(0);
    } catch (const SqliteError& error) {
        if (error.code() != 1 /* SQLITE_ERROR: no such table */) throw StoreError(error.what());
    }
    throw StoreError(_("The file is not a Quorvel data store."));
}

std::shared_ptr<SqliteDatabase> openExisting(const std::filesystem::path& storeFile) {
    try {
        auto database =
            std::make_shared<SqliteDatabase>(storeFile, SqliteDatabase::OpenMode::existing);
        if (database->isReadOnly()) throw StoreError(_("The store file cannot be written."));
        return database;
    } catch (const SqliteError& error) {
        throw StoreError(error.what());
    }
}

}  // namespace

ModelContainer::ModelContainer(const std::filesystem::path& storeFile) : storeFile_(storeFile) {
    std::error_code ignored;
    std::filesystem::create_directories(storeFile_.parent_path(), ignored);
    removePartialStores(storeFile_);
    if (!std::filesystem::exists(storeFile_, ignored)) createStore(storeFile_);
    database_ = openExisting(storeFile_);
    migrationReport_ = QuorvelMigrationPlan::migrate(*database_, storedVersion(*database_));
    try {
        database_->execute("PRAGMA foreign_keys = ON");
        mainContext_ = std::make_unique<ModelContext>(database_);
    } catch (const SqliteError& error) {
        throw StoreError(error.what());
    }
}

ModelContainer::~ModelContainer() = default;

}  // namespace quorvel
