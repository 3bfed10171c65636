#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_map>

#include "core/files/DirectoryLister.h"
#include "core/util/SharedText.h"

namespace quorvel {

// Lists folders of this computer's file system.
class LocalDirectoryLister : public DirectoryLister {
  public:
    std::unique_ptr<DirectoryLister> clone() const override;
    DirectoryListing list(const std::string& path, const CancellationToken& token) const override;

    // The absolute path a listing of path shows: a leading "~", "~/" or "~user" expanded,
    // made absolute, "." and ".." removed; links are not resolved.
    static std::string resolvedPath(const std::string& path);
    // The entry of one item, described by its own attributes (a final link not followed).
    static FileEntry makeEntry(const std::string& name, const std::string& directoryPath);
    // The owner and group names one listing has looked up so far: the account database is
    // read once per account, not twice per item.
    struct AccountNames {
        std::unordered_map<uid_t, SharedText> owners;
        std::unordered_map<gid_t, SharedText> groups;
    };
    // The same, sharing the folder, the texts that repeat and the account names with the
    // listing's other entries.
    static FileEntry makeEntry(const std::string& name, const SharedText& directoryPath,
                               SharedTextPool& texts, AccountNames& accounts);
    // The nine characters of ls for the permission and special bits of mode.
    static std::string permissionString(mode_t mode);
};

}  // namespace quorvel
