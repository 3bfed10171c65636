/*
 * Builds the shared program context from a defaults file and a store path.
 */
#include "core/app/AppContext.h"

#include <utility>

#include "core/store/Persistence.h"

namespace quorvel {

std::unique_ptr<AppContext> AppContext::openStandard() {
    return std::make_unique<AppContext>(
        std::make_shared<UserDefaults>(UserDefaults::standardPath()), defaultStoreLocation());
}

// Members initialise in declaration order, so defaults_ is already set when settings_ and
// fileBrowserWidth_ receive it.
AppContext::AppContext(std::shared_ptr<UserDefaults> defaults,
                       const std::filesystem::path& storeFile)
    : defaults_(std::move(defaults)),
      settings_(defaults_),
      store_(storeFile),
      fileBrowserWidth_(defaults_) {}

}  // namespace quorvel
