/*
 * Sleeps on a boot-time timerfd while polling an eventfd beside it, so that wake() from another
 * thread ends the wait early. Once written, the eventfd's counter is never read back, so it stays
 * readable. That is why a wake() that comes before sleepFor still makes sleepFor return false at
 * once.
 */
#include "platform/ContinuousSleep.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quorvel {

namespace {

FileDescriptor checked(int fd, const char* what) {
    if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
    return FileDescriptor(fd);
}

}  // namespace

// Both descriptors are close-on-exec. If eventfd fails, the timer already made is closed by its
// own FileDescriptor as the constructor throws.
ContinuousSleep::ContinuousSleep()
    : timer_(checked(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC), "timerfd_create")),
      wakeUp_(checked(::eventfd(0, EFD_CLOEXEC), "eventfd")) {}

bool ContinuousSleep::sleepFor(std::chrono::nanoseconds duration) {
    // A zero expiry would disarm the timer instead of firing it at once.
    const auto nanoseconds = std::max<std::int64_t>(duration.count(), 1);
    itimerspec expiry{};
    // Splits the count into seconds and remainder: 1'500'000'000 ns gives 1 s and 500'000'000 ns.
    expiry.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    expiry.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (::timerfd_settime(timer_.get(), 0, &expiry, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    pollfd fds[2] = {{timer_.get(), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // The wake-up is checked first, so when both are ready at once the sleep reports being cut
        // short.
        if (fds[1].revents) return false;
        if (fds[0].revents) return true;
    }
}

void ContinuousSleep::wake() {
    const std::uint64_t one = 1;
    // The written count is ignored; any nonzero counter makes the eventfd readable.
    [[maybe_unused]] auto written = ::write(wakeUp_.get(), &one, sizeof one);
}

}  // namespace quorvel
