#include <gtest/gtest.h>

#include "core/assistant/ClaudeAPI.h"

namespace quorvel {
namespace {

// The stand-in "[API key]" holds some keys itself; each occurrence in the service's message
// is replaced once and the stand-in is never searched again.
TEST(ClaudeAPITest, FailureMessageRedactsTheKeyInOnePass) {
    struct Case {
        const char* key;
        const char* message;
        const char* shown;
    } cases[] = {
        {"e", "bad key e here", "bad k[API key]y [API key] h[API key]r[API key]"},
        {" ", "a b", "a[API key]b"},
        {"API", "API key API", "[API key] key [API key]"},
        {"key", "keykey", "[API key][API key]"},
        {"[API key]", "got [API key]", "got [API key]"},
        {"sk-ant-123", "no key here", "no key here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClaudeAPI::failureMessage(
                      std::string(R"({"error":{"message":")") + c.message + R"("}})", c.key),
                  c.shown)
            << c.key;
        EXPECT_EQ(ClaudeAPI::failureMessage(c.message, c.key), c.shown) << c.key;
    }
}

}  // namespace
}  // namespace quorvel
