#pragma once

// One ssh master on the tests' throw-away sshd for a whole benchmark run, as a tab holds it.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"

namespace quorvel::bench {

struct BenchMaster {
    std::string socket;
    std::unique_ptr<test::SshMaster> master;

    // A socket of the bench's own; prefix names it, so that two benchmarks never share one.
    static std::string socketNamed(const std::string& prefix) {
        return ConnectionSharing::socketDirectoryPath() + "/" + prefix +
               std::to_string(::getpid() % 1000) + ".sock";
    }

    explicit BenchMaster(std::string socketPath) : socket(std::move(socketPath)) {
        auto& server = test::SshdFixture::shared();
        if (!ConnectionSharing::muxSocketDirectory())
            throw std::runtime_error("socket folder unusable");
        ::unlink(socket.c_str());
        auto arguments = ConnectionSharing::sshMasterOptions(socket);
        auto host = SSHArguments::forHost(server.user(), server.host(), server.port());
        arguments.insert(arguments.end(), host.begin(), host.end());
        master = std::make_unique<test::SshMaster>(arguments);
        if (!master->waitForSocket(socket, std::chrono::seconds(30)))
            throw std::runtime_error("master did not start: " + master->output());
    }
    ~BenchMaster() {
        master.reset();
        ::unlink(socket.c_str());
    }
    BenchMaster(const BenchMaster&) = delete;
    BenchMaster& operator=(const BenchMaster&) = delete;
};

}  // namespace quorvel::bench
