/*
 * Owns one sqlite3 handle opened in serialized mode and closes it on destruction; statements come
 * from prepare and share the handle.
 */
#include "platform/SqliteDatabase.h"

#include <sqlite3.h>

#include <string>

namespace quorvel {

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode == OpenMode::createIfMissing) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    // SQLite may return a handle even when opening fails. Its message is taken if there is one,
    // and then the handle is closed.
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, message);
    }
    // Extended codes are kept, which is why SqliteError::isBusy masks the low byte.
    sqlite3_extended_result_codes(db_, 1);
    setBusyTimeout(kBusyTimeout);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

void SqliteDatabase::execute(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) { return SqliteStatement(db_, sql); }

std::int64_t SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDatabase::changes() const { return sqlite3_changes(db_); }

void SqliteDatabase::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

bool SqliteDatabase::isReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

void SqliteDatabase::rollback() noexcept {
    // Issues ROLLBACK only when a transaction is open, since with autocommit on there is nothing
    // to undo; the result is ignored to keep this noexcept.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace quorvel
