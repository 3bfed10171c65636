#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/Timestamp.h"

namespace quorvel {

// The second stored layout: a host's group is the group's name as text, "" for none.
struct SchemaV2 {
    static constexpr std::string_view versionIdentifier = "2.0.0";
    static constexpr std::array<std::string_view, 2> models = {"SSHHost", "Snippet"};

    struct SSHHost {
        std::string name;
        std::string hostname;
        std::optional<std::string> username;
        std::int64_t port = 22;
        std::string notes;
        std::string group;
        Timestamp createdAt;
        std::optional<Timestamp> lastUsedAt;
    };

    // The version-1 layout plus the group text, which older rows get as "".
    static constexpr std::string_view upgradeFromV1Sql =
        "ALTER TABLE SSHHost ADD COLUMN groupName TEXT NOT NULL DEFAULT ''";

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
    lastUsedAt INTEGER,
    groupName TEXT NOT NULL DEFAULT '');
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
