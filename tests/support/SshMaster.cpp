/*
 * Runs ssh as the child of a forkpty, with a reader thread copying the terminal's output into
 * output_ under lock_. isRunning reaps the child at most once and remembers that in ended_, and
 * waitForSocket polls on it. The destructor hangs up, waits, and only then joins the reader, whose
 * read fails once the terminal's other side has gone.
 */
#include "support/SshMaster.h"

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvel::test {

std::string randomSessionId() {
    std::random_device device;
    std::ostringstream id;
    // Setting that top bit always gives eight hex digits: a device value of 0x1A becomes
    // 0x1000001A, printed "1000001A".
    id << std::hex << std::uppercase << (device() | 0x10000000u) << "-0000-4000-8000-000000000000";
    return id.str();
}

SshMaster::SshMaster(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {"/usr/bin/ssh"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the execve; both are built before
    // the fork.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    // The reader starts only after a successful fork; a throw above leaves no thread to join.
    reader_ = std::thread([this] { drain(); });
}

SshMaster::~SshMaster() {
    if (isRunning()) {
        ::kill(pid_, SIGHUP);
        // ssh now and then takes the hang-up while it can't act on it and stays; a stuck
        // teardown must not hang the whole test binary.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Joined only after ssh has been reaped or killed, so drain's read is bound to fail and
    // return.
    reader_.join();
    ::close(terminal_);
}

void SshMaster::drain() {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(terminal_, buffer, sizeof buffer);
        if (n > 0) {
            std::lock_guard guard(lock_);
            output_.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // EIO once ssh and everything on the terminal has gone
        }
    }
}

bool SshMaster::isRunning() {
    std::lock_guard guard(lock_);
    if (ended_) return false;
    int status = 0;
    // Once reaped, the pid can't be waited on again, so ended_ keeps the answer for later calls.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

bool SshMaster::waitForSocket(const std::string& path, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
        if (!isRunning()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string SshMaster::output() {
    std::lock_guard guard(lock_);
    return output_;
}

}  // namespace quorvel::test
