#pragma once

#include <exception>
#include <string>

#include "base/Translation.h"

namespace quorvel {

// The text the user reads for a failure: the error's own message, which every error of the
// program and of the platform carries; the fallback only for something thrown without one.
inline std::string errorDescription(std::exception_ptr error,
                                    const char* fallback = _("Unknown error")) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return fallback;
    }
}

}  // namespace quorvel
