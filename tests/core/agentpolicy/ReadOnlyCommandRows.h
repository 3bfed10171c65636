#pragma once

#include <string>
#include <vector>

namespace quorvel::test {

// Command lines that the classifier must accept. The sandbox test runs each of them and checks
// that it really only reads, so the tests share these lists.
std::vector<std::string> readOnlyCommandRows();
// Everyday readings that the program table lists the forms of.
std::vector<std::string> everydayReadingRows();
// Variables before a command that change nothing the program does beyond its output.
std::vector<std::string> harmlessAssignmentRows();

}  // namespace quorvel::test
