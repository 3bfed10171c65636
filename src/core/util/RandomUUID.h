#pragma once

#include <string>

namespace quorvel {

// A new random (version 4) UUID in its standard lower-case text form.
std::string randomUUID();

}  // namespace quorvel
