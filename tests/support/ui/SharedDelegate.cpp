/*
 * On first call builds the one AppDelegate, non-unique, registers and activates its application,
 * and has atEndOfRun release it; later calls return the same object.
 */
#include "support/ui/SharedDelegate.h"

#include <memory>

#include "support/EndOfRun.h"
#include "support/TestContext.h"
#include "ui/app/AppDelegate.h"

namespace quorvel::test {

AppDelegate& sharedDelegate() {
    static std::unique_ptr<AppDelegate> delegate = [] {
        auto d = std::make_unique<AppDelegate>(sharedContext(), /*nonUnique=*/true);
        d->application()->register_application();
        d->application()->activate();
        atEndOfRun([] { delegate.reset(); });
        return d;
    }();
    return *delegate;
}

}  // namespace quorvel::test
