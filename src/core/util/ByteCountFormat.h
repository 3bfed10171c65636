#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Byte counts as a file manager shows them: decimal units (kB, MB, …) with one fraction
// digit in the user's locale, and zero spelled out. The locale comes from LC_ALL or LANG,
// never from the process's LC_NUMERIC, so a toolkit's setlocale changes nothing here.
class ByteCountFormat {
  public:
    static std::string file(std::int64_t bytes);
    // Memory sizes: the same, in binary multiples of 1024 (KiB, MiB, …).
    static std::string memory(std::int64_t bytes);
};

}  // namespace quorvel
