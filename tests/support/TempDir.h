#pragma once

#include <filesystem>

namespace quorvel::test {

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
  public:
    enum class Where {
        temporaryFolder,
        // /var/tmp: what the agent runs unasked on this computer sees it (read-only), while it
        // has a /tmp of its own.
        seenByTheSandbox,
    };
    explicit TempDir(Where where = Where::temporaryFolder);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return path_ / child;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace quorvel::test
