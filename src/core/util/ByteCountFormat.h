#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Byte counts as a file manager shows them: decimal units (kB, MB, …) with one fraction
// digit, and zero spelled out; the numbers are written as the user's LC_NUMERIC says.
class ByteCountFormat {
  public:
    static std::string file(std::int64_t bytes);
    // Memory sizes: the same, in binary multiples of 1024 (KiB, MiB, …).
    static std::string memory(std::int64_t bytes);
};

}  // namespace quorvel
