#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/app/AppContext.h"
#include "core/store/StoreError.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// Everything the program shares sits on one defaults file and one store under the user's
// folders; writes from the settings and the pane width land side by side in that one file.
TEST(AppContext, StandardContextKeepsEverythingInTheUsersFolders) {
    test::TempDir dir;
    test::ScopedEnvironment variables;
    variables.set("XDG_CONFIG_HOME", (dir / "config").string());
    variables.set("XDG_DATA_HOME", (dir / "data").string());
    {
        auto context = AppContext::openStandard();
        EXPECT_EQ(context->store().storeFile(), dir / "data" / "Quorvel" / "Quorvel.store");
        EXPECT_TRUE(fs::exists(context->store().storeFile()));
        EXPECT_EQ(&context->settings().defaults()->path(), &context->defaults().path());
        context->settings().setAgentDefaultMode(AgentPermissionMode::ask);
        context->fileBrowserWidth().set(400);
    }
    const auto file = dir / "config" / "Quorvel" / "defaults.json";
    EXPECT_EQ(readJson(file), (json{{"agentDefaultMode", "ask"}, {"fileBrowserWidth", 400.0}}));

    // The next start reads them back.
    auto again = AppContext::openStandard();
    EXPECT_EQ(again->settings().agentDefaultMode(), AgentPermissionMode::ask);
    EXPECT_EQ(again->fileBrowserWidth().shown(), 400);
}

// The program ends before any window when its store will not open.
TEST(AppContext, AStoreThatWillNotOpenThrows) {
    test::TempDir dir;
    std::ofstream(dir / "Quorvel.store", std::ios::binary) << "not a database at all";
    auto defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
    EXPECT_THROW(AppContext(defaults, dir / "Quorvel.store"), StoreError);
}

}  // namespace
}  // namespace quorvel
