// Runs with DBUS_SESSION_BUS_ADDRESS pointing at no bus: the sheet says why the keychain
// can't be used, and never that a save worked.
#include <gtest/gtest.h>

#include "CredentialFillFixture.h"
#include "core/hosttools/CredentialFillModel.h"

namespace quorvel {
namespace {

TEST(CredentialFillWithoutKeychain, ShowsTheKeychainsMessageAndNeverSaved) {
    test::RecordingTerminalEngine* view = nullptr;
    const auto tab = test::recordingTab(nullptr, &view);
    CredentialFillModel model(*tab);
    model.loadStored();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return model.keychainMessage().has_value(); }));
    EXPECT_FALSE(model.keychainMessage()->empty());
    EXPECT_TRUE(model.stored().empty());

    model.setUsername("me");
    model.setPassword("pw");
    model.save();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return model.saveStatus().has_value(); }));
    EXPECT_NE(model.saveStatus(), "Saved.");
    EXPECT_FALSE(model.saveStatus()->empty());
}

}  // namespace
}  // namespace quorvel
