/*
 * Checks where PrivateTempFolder puts its root, depending on XDG_RUNTIME_DIR. The root should sit
 * inside that folder with owner-only permissions, and fall back to the user cache folder when the
 * candidate is a link or writable by others. The second test checks that subfolders get distinct
 * paths, that removeAll deletes them with their contents, and that it leaves the root in place.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/files/PrivateTempFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

fs::path cacheFallback() { return fs::path(g_get_user_cache_dir()) / "Quorvel"; }

TEST(PrivateTempFolder, LivesInTheRuntimeFolderOnlyWhenItIsPrivate) {
    test::TempDir runtime;
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path().string());
    ASSERT_EQ(PrivateTempFolder::root(), runtime / "Quorvel");
    EXPECT_EQ(fs::status(runtime / "Quorvel").permissions() & fs::perms::all, fs::perms::owner_all);

    // A link or a folder others may write to is never used; the cache folder takes over.
    test::TempDir linked;
    test::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), linked / "Quorvel");
    environment.set("XDG_RUNTIME_DIR", linked.path().string());
    EXPECT_EQ(PrivateTempFolder::root(), cacheFallback());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    test::TempDir open;
    fs::create_directory(open / "Quorvel");
    ::chmod((open / "Quorvel").c_str(), 0777);
    environment.set("XDG_RUNTIME_DIR", open.path().string());
    EXPECT_EQ(PrivateTempFolder::root(), cacheFallback());
}

TEST(PrivateTempFolder, SubfoldersAreOwnAndGoTogether) {
    test::TempDir runtime;
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path().string());
    const auto first = PrivateTempFolder::makeSubfolder("drag");
    const auto second = PrivateTempFolder::makeSubfolder("drag");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_all);
    // A file inside makes the subfolder non-empty, so removeAll has to delete contents too.
    std::ofstream(*first / "copy") << "x";
    PrivateTempFolder::removeAll();
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_FALSE(fs::exists(*second));
    // Only the subfolders go; the root itself stays.
    EXPECT_TRUE(fs::exists(runtime / "Quorvel"));
}

}  // namespace
}  // namespace quorvel
