#include "core/store/ModelContainer.h"

#include <system_error>

#include "base/Translation.h"
#include "core/store/SchemaV3.h"
#include "core/store/StoreError.h"
#include "platform/SqliteDatabase.h"

namespace quorvel {

namespace {

std::shared_ptr<SqliteDatabase> createStore(const std::filesystem::path& storeFile) {
    try {
        auto database =
            std::make_shared<SqliteDatabase>(storeFile, SqliteDatabase::OpenMode::createIfMissing);
        database->transaction([&] {
            database->execute(SchemaV3::tablesSql);
            database->prepare("INSERT INTO Metadata (key, value) VALUES ('schemaVersion', ?)")
                .bind(1, SchemaV3::versionIdentifier)
                .run();
        });
        return database;
    } catch (const SqliteError& error) {
        // Leave no empty file behind that a later start would take for a damaged store.
        std::error_code ignored;
        std::filesystem::remove(storeFile, ignored);
        throw StoreError(error.what());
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
    if (std::filesystem::exists(storeFile_, ignored)) {
        database_ = openExisting(storeFile_);
        migrationReport_ = QuorvelMigrationPlan::migrate(*database_, storedVersion(*database_));
    } else {
        database_ = createStore(storeFile_);
        migrationReport_.foundVersion = SchemaV3::versionIdentifier;
    }
    try {
        database_->execute("PRAGMA foreign_keys = ON");
        mainContext_ = std::make_unique<ModelContext>(database_);
    } catch (const SqliteError& error) {
        throw StoreError(error.what());
    }
}

ModelContainer::~ModelContainer() = default;

}  // namespace quorvel
