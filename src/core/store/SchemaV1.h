/*
 * Describes the version-1.0.0 store layout: the SQL that creates its tables and the host row shape
 * read from them, with no group column.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/Timestamp.h"

namespace quorvel {

// The first stored layout: hosts without groups, and snippets.
struct SchemaV1 {
    static constexpr std::string_view versionIdentifier = "1.0.0";
    // Two models; the version-3 layout adds HostGroup to this list.
    static constexpr std::array<std::string_view, 2> models = {"SSHHost", "Snippet"};

    struct SSHHost {
        std::string name;
        std::string hostname;
        // Absent maps to a NULL username column.
        std::optional<std::string> username;
        // 22 when a row is built without a port; the column itself has no default.
        std::int64_t port = 22;
        std::string notes;
        Timestamp createdAt;
        std::optional<Timestamp> lastUsedAt;
    };

    // Dates are microseconds since 1970 (UTC).
    static constexpr std::string_view tablesSql = R"sql(
CREATE TABLE Metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
CREATE TABLE SSHHost (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    hostname TEXT NOT NULL,
    username TEXT,
    port INTEGER NOT NULL,
    notes TEXT NOT NULL,
    createdAt INTEGER NOT NULL,
    lastUsedAt INTEGER);
CREATE TABLE Snippet (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    command TEXT NOT NULL,
    notes TEXT NOT NULL,
    createdAt INTEGER NOT NULL,
    lastUsedAt INTEGER);
)sql";
};

}  // namespace quorvel
