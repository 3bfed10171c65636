#include "support/GoAhead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace quorvel::test {

GoAhead::GoAhead(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
    // Reading and writing: the open does not wait for a reader, and the pipe keeps what is sent.
    pipe_ = FileDescriptor(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
    if (!pipe_.isOpen())
        throw std::system_error(errno, std::generic_category(), "open " + path_.string());
}

GoAhead::~GoAhead() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void GoAhead::send() { [[maybe_unused]] const auto written = ::write(pipe_.get(), "\n", 1); }

}  // namespace quorvel::test
