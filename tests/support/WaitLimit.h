#pragma once

#include <chrono>

namespace quorvel::test {

// How long a test waits for what must come before it gives up. It only ends a failing run: on
// a machine loaded to several times its cores the program, its helpers (ssh, du, the shells)
// and the test servers answer slowly, and no passing run may come near it.
// At a load of six times the cores the test server moves 16 MB in about two minutes.
inline constexpr std::chrono::seconds kWaitLimit{300};

}  // namespace quorvel::test
