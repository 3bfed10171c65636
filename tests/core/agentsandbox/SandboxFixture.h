#pragma once

#include <filesystem>

namespace quorvel::test {

// The working folder that the sandboxed commands run in: the files that the command rows name
// (f, x, a, b, a.txt, in, out, …), small archives (a.tar, a.tgz, f.gz), a.json, and around them a
// git repository whose configuration, attributes and hooks name a program for everything git can be
// told to run by a file, with a submodule that names its own. Each such program would run `touch`,
// which the trace shows as a program the command did not name. Its status shows a summary of
// the submodule, for which git starts a shell script with helpers of its own. The repository also
// has a file whose time changed since it was committed (a refresh of the index would write) and an
// alternate object store (whose refs a configured program would list).
void buildSandboxFixture(const std::filesystem::path& folder);

}  // namespace quorvel::test
