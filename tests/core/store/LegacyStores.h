#pragma once

// Writers of stores in the earlier layouts, for tests and benchmarks (header-only, so the
// benchmarks can use them without the test support library).

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/store/SchemaV1.h"
#include "core/store/SchemaV2.h"
#include "core/store/Snippet.h"
#include "platform/SqliteDatabase.h"

namespace quorvel::test {

inline std::int64_t micros(Timestamp time) { return time.time_since_epoch().count(); }

inline void writeSnippetRows(SqliteDatabase& db, const std::vector<Snippet::Record>& snippets) {
    auto insert = db.prepare(
        "INSERT INTO Snippet (title, command, notes, createdAt, lastUsedAt) VALUES (?, ?, ?, ?, "
        "?)");
    for (const auto& s : snippets) {
        std::optional<std::int64_t> used;
        if (s.lastUsedAt) used = micros(*s.lastUsedAt);
        insert.bind(1, std::string_view(s.title)).bind(2, std::string_view(s.command));
        insert.bind(3, std::string_view(s.notes)).bind(4, micros(s.createdAt)).bind(5, used).run();
    }
}

inline void stamp(SqliteDatabase& db, std::string_view version) {
    db.prepare("INSERT INTO Metadata (key, value) VALUES ('schemaVersion', ?)")
        .bind(1, version)
        .run();
}

template <class Host>
void bindCommonHostFields(SqliteStatement& insert, const Host& h) {
    std::optional<std::int64_t> used;
    if (h.lastUsedAt) used = micros(*h.lastUsedAt);
    insert.bind(1, std::string_view(h.name)).bind(2, std::string_view(h.hostname));
    insert.bind(3, h.username).bind(4, h.port).bind(5, std::string_view(h.notes));
    insert.bind(6, micros(h.createdAt)).bind(7, used);
}

inline void writeV1Store(const std::filesystem::path& file,
                         const std::vector<SchemaV1::SSHHost>& hosts,
                         const std::vector<Snippet::Record>& snippets = {}) {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::createIfMissing);
    db.transaction([&] {
        db.execute(SchemaV1::tablesSql);
        stamp(db, SchemaV1::versionIdentifier);
        auto insert = db.prepare(
            "INSERT INTO SSHHost (name, hostname, username, port, notes, createdAt, lastUsedAt) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const auto& h : hosts) {
            bindCommonHostFields(insert, h);
            insert.run();
        }
        writeSnippetRows(db, snippets);
    });
}

inline void writeV2Store(const std::filesystem::path& file,
                         const std::vector<SchemaV2::SSHHost>& hosts,
                         const std::vector<Snippet::Record>& snippets = {}) {
    SqliteDatabase db(file, SqliteDatabase::OpenMode::createIfMissing);
    db.transaction([&] {
        db.execute(SchemaV2::tablesSql);
        stamp(db, SchemaV2::versionIdentifier);
        auto insert = db.prepare(
            "INSERT INTO SSHHost (name, hostname, username, port, notes, createdAt, lastUsedAt, "
            "groupName) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& h : hosts) {
            bindCommonHostFields(insert, h);
            insert.bind(8, std::string_view(h.group)).run();
        }
        writeSnippetRows(db, snippets);
    });
}

inline SchemaV2::SSHHost v2Host(std::string name, std::string group,
                                std::optional<std::string> user = {}, std::string hostname = "") {
    if (hostname.empty()) hostname = name + ".example.net";
    return {name,
            hostname,
            std::move(user),
            22,
            "",
            std::move(group),
            Timestamp(std::chrono::seconds(1'600'000'000)),
            std::nullopt};
}

}  // namespace quorvel::test
