/*
 * Makes a uniquely named folder with mkdtemp from a pattern under /var/tmp or the system temporary
 * directory, and removes it with all its contents on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quorvel::test {

TempDir::TempDir(Where where) {
    const std::filesystem::path parent = where == Where::seenByTheSandbox
                                             ? std::filesystem::path("/var/tmp")
                                             : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "quorvel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quorvel::test
