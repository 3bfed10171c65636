#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ProgramFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Installed under any prefix, the program finds the help and the run keeper that the
// installation put there; in the build tree, the keeper beside it.
TEST(ProgramFiles, TheHelpAndTheKeeperAreWhereTheInstallationPutsThem) {
    test::TempDir prefix;
    const auto build = fs::path(QUORVEL_BINARY).parent_path();
    const std::string command =
        "cmake --install '" + build.string() + "' --prefix '" + prefix.path().string() + "'";
    gchar* output = nullptr;
    gint status = -1;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &output, nullptr, &status, nullptr));
    g_free(output);
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));

    const auto executable = prefix / "bin" / "quorvel";
    ASSERT_TRUE(fs::exists(executable));
    const auto help = ProgramFiles::helpFile(executable);
    EXPECT_EQ(help.filename(), "README.md");
    EXPECT_TRUE(fs::is_regular_file(help)) << help;
    const auto keeper = ProgramFiles::runKeeper(executable);
    EXPECT_EQ(keeper.filename(), "quorvel-run-keeper");
    EXPECT_EQ(::access(keeper.c_str(), X_OK), 0) << keeper;
    EXPECT_EQ(ProgramFiles::runKeeper(QUORVEL_BINARY), build / "quorvel-run-keeper");
}

}  // namespace
}  // namespace quorvel
