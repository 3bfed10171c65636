#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quorvel::test {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// Asks the kernel for a port that is free now; the server binds it a moment later.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    auto address = loopback(0);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // Binding port 0 lets the kernel choose a port, and getsockname reports it. Closing frees the
    // port, so another process could take it before the server binds.
    return ntohs(address.sin_port);
}

std::string loopbackBanner(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    auto address = loopback(port);
    std::string banner;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd p{fd, POLLIN, 0};
        char buffer[256];
        // Reading stops at a newline, at 1024 bytes, or after 2 s with nothing to read.
        while (banner.find('\n') == std::string::npos && banner.size() < 1024 &&
               ::poll(&p, 1, 2000) == 1) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            banner.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // "SSH-2.0-x\r\n" gives "SSH-2.0-x\r", keeping the \r. With no newline, npos keeps the whole
    // text.
    return banner.substr(0, banner.find('\n'));
}

}  // namespace quorvel::test
