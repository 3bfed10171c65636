#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Standard alphabet, "=" padding, one line.
class Base64 {
  public:
    static std::string encoded(std::string_view bytes);
};

}  // namespace quorvel
