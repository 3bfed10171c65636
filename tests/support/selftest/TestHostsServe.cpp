// Starts the test hosts for trying the program by hand: the test sshd with its accounts of other
// login shells and the busybox account, and the Dropbear host. It lets in the public key given
// as its first argument, adds the hosts' keys to the known_hosts file given as its second,
// prints how to reach each host, and serves until its standard input ends.
//
//   build/tests/support/selftest/quorvel-test-hosts KEY.pub KNOWN_HOSTS
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/DropbearFixture.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"

namespace {

namespace fs = std::filesystem;

std::string hostKeyOf(const std::string& knownHostsLine) {
    std::istringstream words(knownHostsLine);
    std::string hosts, type, blob;
    words >> hosts >> type >> blob;
    return type + " " + blob;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quorvel-test-hosts KEY.pub KNOWN_HOSTS\n";
        return 2;
    }
    using quorvel::test::readFile;
    const std::string key = readFile(argv[1]);
    auto& sshd = quorvel::test::SshdFixture::shared();
    const auto& busybox = sshd.busyboxAccount();
    auto& dropbear = quorvel::test::DropbearFixture::shared();
    std::ofstream(sshd.root() / "authorized_keys", std::ios::app) << key;
    std::ofstream(dropbear.homeHere() / ".ssh" / "authorized_keys", std::ios::app) << key;

    // The fixture's own known_hosts names both servers; the first line is the test sshd's.
    std::istringstream lines(readFile(sshd.home() / ".ssh" / "known_hosts"));
    std::string sshdLine, dropbearLine;
    std::getline(lines, sshdLine);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("[127.0.0.1]:" + std::to_string(dropbear.port()) + " "))
            dropbearLine = line;
    std::ofstream(argv[2], std::ios::app)
        << "[127.0.0.1]:" << sshd.port() << " " << hostKeyOf(sshdLine) << "\n"
        << dropbearLine << "\n";

    std::cout << "ssh://" << sshd.user() << "@127.0.0.1:" << sshd.port() << "\n";
    for (const char* shell : {"zsh", "fish", "tcsh", "mksh", "bash"})
        if (const auto account = sshd.shellAccount(shell))
            std::cout << "ssh://" << account->user << "@127.0.0.1:" << sshd.port() << "  home "
                      << account->homeHere.string() << "\n";
    std::cout << "ssh://" << busybox.user << "@127.0.0.1:" << sshd.port() << "  busybox tree "
              << sshd.busyboxTree().root().string() << "\n"
              << "ssh://root@127.0.0.1:" << dropbear.port() << "  dropbear tree "
              << dropbear.tree().root().string() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
