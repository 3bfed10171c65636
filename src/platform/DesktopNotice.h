#pragma once

#include <string>

namespace quorvel {

// A message of the desktop's notifications, for news that outlives the window it concerns.
// Nothing happens without a running application (as in tests).
class DesktopNotice {
  public:
    static void send(const std::string& title, const std::string& body);
};

}  // namespace quorvel
