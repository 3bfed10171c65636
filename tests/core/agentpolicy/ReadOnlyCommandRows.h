#pragma once

#include <string>
#include <vector>

namespace quorvel::test {

// Command lines that the classifier must accept. The sandbox test runs each of them and checks
// that it really only reads, so both tests share this one list.
std::vector<std::string> readOnlyCommandRows();

}  // namespace quorvel::test
