#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/SchemaV2.h"

namespace quorvel {

class SqliteDatabase;
class SSHHost;

// What one opening did to bring the store to the current version.
struct MigrationReport {
    std::string foundVersion;
    std::vector<std::string> stagesRun;  // "1.0.0 -> 2.0.0", "2.0.0 -> 3.0.0"
    std::size_t groupsCreated = 0;
    bool savedInStage2 = false;
};

// The identifying text of a host across the version-2 to version-3 change: name, hostname,
// user name (or "") and port in decimal, joined by U+001F. Taken as stored.
std::string hostMigrationKey(std::string_view name, std::string_view hostname,
                             const std::optional<std::string>& username, std::int64_t port);
std::string hostMigrationKey(const SchemaV2::SSHHost& host);
std::string hostMigrationKey(const SSHHost& host);

// Brings a store of version 1.0.0 or 2.0.0 to 3.0.0: stage 1 (1 -> 2) adds the group text,
// stage 2 (2 -> 3) turns it into host groups.
class QuorvelMigrationPlan {
  public:
    static constexpr std::string_view schemas[] = {"1.0.0", "2.0.0", "3.0.0"};

    // Each version-2 host row with a non-empty group text, in store order. The row survives
    // the schema change, so the group text is carried by row.
    using GroupCarry = std::vector<std::pair<std::int64_t, std::string>>;

    // Runs the stages that foundVersion needs and stamps the current version, all in one
    // transaction. Throws StoreError; on failure the file is left exactly as it was.
    static MigrationReport migrate(SqliteDatabase& database, const std::string& foundVersion);

    static GroupCarry willMigrateV2toV3(SqliteDatabase& database);
    // Makes one group per distinct name and gives every carried host its group. Returns the
    // number of groups made; writes nothing when the carry is empty.
    static std::size_t didMigrateV2toV3(SqliteDatabase& database, const GroupCarry& carry);
};

}  // namespace quorvel
