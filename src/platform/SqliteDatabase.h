#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/SqliteError.h"
#include "platform/SqliteStatement.h"

struct sqlite3;

namespace quorvel {

// One SQLite connection. Opening never writes to the file; a file that is not a database
// fails on its first read. A file locked by another connection is waited for a few seconds
// before a statement fails as busy.
class SqliteDatabase {
  public:
    enum class OpenMode { existing, createIfMissing };
    // Another process (a second instance, a backup tool) may hold the file for a moment;
    // waiting this long before giving up keeps a brief lock from failing a write.
    static constexpr std::chrono::milliseconds kBusyTimeout{3000};

    SqliteDatabase(const std::filesystem::path& path, OpenMode mode);
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Runs one or more statements that return no rows.
    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);
    std::int64_t lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // How long a statement waits for a file locked elsewhere before it fails as busy.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    // True when SQLite could only open the file for reading.
    bool isReadOnly() const;

    // Runs fn inside BEGIN IMMEDIATE … COMMIT; rolls back and rethrows when fn or the commit
    // throws, so the file is left as it was.
    template <class F>
    void transaction(F&& fn) {
        execute("BEGIN IMMEDIATE");
        try {
            fn();
            execute("COMMIT");
        } catch (...) {
            rollback();
            throw;
        }
    }

    sqlite3* handle() const { return db_; }

  private:
    void rollback() noexcept;

    sqlite3* db_ = nullptr;
};

}  // namespace quorvel
