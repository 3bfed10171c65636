// Starts the test sshd, prints its process id, waits for a line on standard input and then
// ends without any clean-up, the way its argument names: segv, abort or kill.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/SshdFixture.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string way = argv[1];
    quorvel::test::SshdFixture server;
    std::cout << server.serverPid() << std::endl;
    std::string go;
    std::getline(std::cin, go);
    if (way == "segv") {
        // As a crash ends a process that has no handler (a sanitizer would catch it).
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
    }
    if (way == "abort") std::abort();
    if (way == "kill") ::raise(SIGKILL);
    return 3;
}
