#include "support/TestContext.h"

#include <memory>

#include "support/EndOfRun.h"

namespace quorvel::test {

TestContext::TestContext()
    : context_(std::make_shared<UserDefaults>(dir_ / "defaults.json"), dir_ / "Quorvel.store") {}

AppContext& sharedContext() {
    static std::unique_ptr<TestContext> context = [] {
        // Registered before the application that uses it, so it goes after it.
        atEndOfRun([] { context.reset(); });
        return std::make_unique<TestContext>();
    }();
    return **context;
}

}  // namespace quorvel::test
