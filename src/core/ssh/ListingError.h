#pragma once

#include <glibmm/ustring.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "base/Translation.h"

namespace quorvel {

// A failure the file browser shows as it stands: what() is the user-facing text.
class ListingError : public std::runtime_error {
  public:
    explicit ListingError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }

    // A host that did not answer within limit: "The host did not answer within N seconds."
    static ListingError noAnswerWithin(std::chrono::milliseconds limit) {
        const auto seconds =
            static_cast<unsigned long>(std::chrono::ceil<std::chrono::seconds>(limit).count());
        return ListingError(compose(ngettext("The host did not answer within %1 second.",
                                             "The host did not answer within %1 seconds.", seconds),
                                    {std::to_string(seconds)}));
    }
};

}  // namespace quorvel
