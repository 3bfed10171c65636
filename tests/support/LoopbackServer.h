#pragma once

#include <string>

namespace quorvel::test {

// A loopback port that is free now, where nothing listens (until someone binds it).
int freeLoopbackPort();

// The first line a server on the loopback port sends (an SSH server's banner); empty when
// nothing answers within two seconds.
std::string loopbackBanner(int port);

}  // namespace quorvel::test
