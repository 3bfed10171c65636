// The main of every test binary: the usual GoogleTest start, with the program's connection
// sockets moved to a folder of this run's own, so that tests never touch the sockets of a
// Quorvel the developer has running, nor those of a test binary running beside them. Background
// work runs on a pool of the run's own, ended before main returns as in the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/WorkerPool.h"
#include "core/ssh/ConnectionSharing.h"
#include "support/EndOfRun.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Under /tmp itself, not TMPDIR: socket paths must stay short.
    std::string muxFolder = "/tmp/quorvel-mux-test-XXXXXX";
    if (!::mkdtemp(muxFolder.data())) return 1;
    ::setenv(quorvel::ConnectionSharing::kDirectoryVariable, muxFolder.c_str(), 1);
    int status = 0;
    {
        // Still there while the shared application's windows close after the last test.
        quorvel::WorkerPool workers;
        workers.makeCurrent();
        status = RUN_ALL_TESTS();
        quorvel::test::finishRun();
    }
    std::error_code ignored;
    std::filesystem::remove_all(muxFolder, ignored);
    return status;
}
