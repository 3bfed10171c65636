/*
 * Upgrades a store file to schema version 3, from version 1 or 2, inside one transaction. migrate
 * checks the found version against the known schemas, runs the 1-to-2 SQL when needed, then
 * brackets the 2-to-3 SQL: willMigrateV2toV3 reads each host's group text before it, and
 * didMigrateV2toV3 afterwards makes one group per distinct normalised name and links the hosts.
 * hostMigrationKey builds one text key from a host's name, hostname, username and port, for a
 * version-2 record or a live host.
 */
#include "core/store/QuorvelMigrationPlan.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>

#include "base/Translation.h"
#include "core/store/SSHHost.h"
#include "core/store/SchemaV1.h"
#include "core/store/SchemaV3.h"
#include "core/store/StoreError.h"
#include "core/store/Timestamp.h"
#include "platform/SqliteDatabase.h"

namespace quorvel {

namespace {

// Separates the key fields, so name "ab" with hostname "c" and name "a" with hostname "bc" give
// different keys, as long as no field holds this character.
constexpr char kUnitSeparator = '\x1f';

// Group names are compared exactly, but texts that differ only in their Unicode
// normalisation name the same group.
std::string normalized(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> nfc(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC), &g_free);
    // g_utf8_normalize yields null for invalid UTF-8, and the raw text is then used as the name.
    return nfc ? std::string(nfc.get()) : text;
}

std::string stageName(std::string_view from, std::string_view to) {
    return std::string(from) + " -> " + std::string(to);
}

void stampVersion(SqliteDatabase& database, std::string_view version) {
    // OR REPLACE overwrites a conflicting schemaVersion row instead of failing.
    database.prepare("INSERT OR REPLACE INTO Metadata (key, value) VALUES ('schemaVersion', ?)")
        .bind(1, version)
        .run();
}

}  // namespace

std::string hostMigrationKey(std::string_view name, std::string_view hostname,
                             const std::optional<std::string>& username, std::int64_t port) {
    std::string key;
    key.append(name).push_back(kUnitSeparator);
    key.append(hostname).push_back(kUnitSeparator);
    // A missing username becomes empty text, so it gives the same key as an empty username.
    key.append(username.value_or("")).push_back(kUnitSeparator);
    key.append(std::to_string(port));
    return key;
}

std::string hostMigrationKey(const SchemaV2::SSHHost& host) {
    return hostMigrationKey(host.name, host.hostname, host.username, host.port);
}

std::string hostMigrationKey(const SSHHost& host) {
    return hostMigrationKey(host.name(), host.hostname(), host.username(), host.port());
}

MigrationReport QuorvelMigrationPlan::migrate(SqliteDatabase& database,
                                              const std::string& foundVersion) {
    MigrationReport report{foundVersion, {}, 0, false};
    auto found = std::find(std::begin(schemas), std::end(schemas), foundVersion);
    if (found == std::end(schemas)) {
        throw StoreError(compose(_("The store has schema version “%1”, which this version of "
                                   "Quorvel cannot open."),
                                 {foundVersion}));
    }
    // A version-3 store runs nothing and gets a report with no stages.
    if (*found == SchemaV3::versionIdentifier) return report;
    try {
        database.transaction([&] {
            if (*found == SchemaV1::versionIdentifier) {
                database.execute(SchemaV2::upgradeFromV1Sql);
                report.stagesRun.push_back(
                    stageName(SchemaV1::versionIdentifier, SchemaV2::versionIdentifier));
            }
            // A version-1 store falls through to here after its first stage, so both older
            // versions take the 2-to-3 stage.
            GroupCarry carry = willMigrateV2toV3(database);
            database.execute(SchemaV3::upgradeFromV2Sql);
            report.groupsCreated = didMigrateV2toV3(database, carry);
            report.savedInStage2 = !carry.empty();
            report.stagesRun.push_back(
                stageName(SchemaV2::versionIdentifier, SchemaV3::versionIdentifier));
            // The version is stamped inside the same transaction as the stages.
            stampVersion(database, SchemaV3::versionIdentifier);
        });
    } catch (const SqliteError& error) {
        throw StoreError(compose(_("The store could not be upgraded: %1"), {error.what()}));
    }
    return report;
}

QuorvelMigrationPlan::GroupCarry QuorvelMigrationPlan::willMigrateV2toV3(SqliteDatabase& database) {
    GroupCarry carry;
    // A group text of blanks is not empty and is kept unchanged.
    auto rows =
        database.prepare("SELECT id, groupName FROM SSHHost WHERE groupName <> '' ORDER BY id");
    while (rows.step()) carry.emplace_back(rows.int64(0), rows.text(1));
    return carry;
}

std::size_t QuorvelMigrationPlan::didMigrateV2toV3(SqliteDatabase& database,
                                                   const GroupCarry& carry) {
    // Without any group text, no statement is prepared and no group is made.
    if (carry.empty()) return 0;
    auto insertGroup = database.prepare("INSERT INTO HostGroup (name, createdAt) VALUES (?, ?)");
    auto assignGroup = database.prepare("UPDATE SSHHost SET groupId = ? WHERE id = ?");
    // Every group made in this migration shares one creation time.
    const auto createdAt = currentTimestamp().time_since_epoch().count();
    std::map<std::string, std::int64_t> groupsMade;  // by normalised name
    for (const auto& [hostRow, groupName] : carry) {
        // The 0 is a placeholder for a new name. Hosts 3 and 7 whose group texts differ only in
        // normalisation share one group, which keeps host 3's spelling because the carry is
        // ordered by row.
        auto [entry, isNew] = groupsMade.try_emplace(normalized(groupName), 0);
        if (isNew) {
            insertGroup.bind(1, std::string_view(groupName)).bind(2, createdAt).run();
            entry->second = database.lastInsertRowId();
        }
        assignGroup.bind(1, entry->second).bind(2, hostRow).run();
    }
    // Each distinct normalised name made exactly one group.
    return groupsMade.size();
}

}  // namespace quorvel
