// The build hands each host script over as its file has it, but for whole-line comments, and
// leaves none out.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "HostScripts.h"
#include "support/SampleFiles.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// kRoot is the parent of the test source folder; the paths in hostscripts::kAll and the "src" walk
// below are both taken relative to it.
const fs::path kRoot = fs::path(QUORVEL_TEST_SOURCE_DIR).parent_path();

// Drops each line whose first character other than space or tab is '#', keeps blank lines, and
// ends every kept line with "\n". For example, "#!/bin/sh\n  # note\necho a" gives "echo a\n".
std::string withoutCommentLines(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#') continue;
        kept += line + "\n";
    }
    return kept;
}

TEST(EmbeddedScripts, EachIsItsFileWithoutCommentLines) {
    std::set<std::string> embedded;
    for (const auto& file : hostscripts::kAll) {
        SCOPED_TRACE(file.path);
        embedded.insert(std::string(file.path));
        EXPECT_EQ(file.text, withoutCommentLines(test::readFile(kRoot / file.path)));
        EXPECT_FALSE(file.text.empty());
    }
    // Each .sh under src must match exactly one embedded path, so relative(...).string() must have
    // the same form as file.path.
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "src")) {
        if (entry.path().extension() != ".sh") continue;
        EXPECT_EQ(embedded.count(fs::relative(entry.path(), kRoot).string()), 1u) << entry.path();
    }
}

}  // namespace
}  // namespace quorvel
