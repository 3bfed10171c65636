#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// The current stored layout: hosts, host groups (a host row names its group's row) and
// snippets. Its model types are SSHHost, HostGroup and Snippet.
struct SchemaV3 {
    static constexpr std::string_view versionIdentifier = "3.0.0";
    static constexpr std::array<std::string_view, 3> models = {"SSHHost", "HostGroup", "Snippet"};

    // From the version-2 layout: the group entity appears, the group text goes.
    static constexpr std::string_view upgradeFromV2Sql = R"sql(
CREATE TABLE HostGroup (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    createdAt INTEGER NOT NULL);
ALTER TABLE SSHHost ADD COLUMN groupId INTEGER REFERENCES HostGroup(id) ON DELETE SET NULL;
ALTER TABLE SSHHost DROP COLUMN groupName;
)sql";

    static constexpr std::string_view tablesSql = R"sql(
CREATE TABLE Metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
CREATE TABLE HostGroup (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    createdAt INTEGER NOT NULL);
CREATE TABLE SSHHost (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    hostname TEXT NOT NULL,
    username TEXT,
    port INTEGER NOT NULL,
    notes TEXT NOT NULL,
    createdAt INTEGER NOT NULL,
    lastUsedAt INTEGER,
    groupId INTEGER REFERENCES HostGroup(id) ON DELETE SET NULL);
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
